#!/usr/bin/env python3
"""Stands in for a speech service in the demo: answers each part of a talk
with its transcript, as a service that is sent the parts one by one would.

  scripts/demo-answers.py PARTS.json TALK.vtt

PARTS.json is quorrin's --json listing, TALK.vtt the talk's whole transcript
(lindrow's output). For each part it writes, beside the part and named after
it (talk_parts/part_001.mp3 gives talk_parts/part_001.vtt), a WebVTT file
with the cues of TALK.vtt that start within the part, timed from the part's
start. scripts/demo.sh and the test of the README's examples run it.
"""

import json
import os
import re
import sys

TIME = re.compile(r"(?:(\d+):)?(\d\d):(\d\d)\.(\d\d\d)")


def seconds(text):
    match = TIME.fullmatch(text.strip())
    if not match:
        raise SystemExit(f"demo-answers.py: not a WebVTT time: {text}")
    hours, minutes, whole, millis = match.groups()
    return int(hours or 0) * 3600 + int(minutes) * 60 + int(whole) + int(millis) / 1000


def timestamp(value):
    millis = round(value * 1000)
    return "%02d:%02d:%02d.%03d" % (millis // 3600000, millis // 60000 % 60, millis // 1000 % 60, millis % 1000)


def main():
    if len(sys.argv) != 3:
        raise SystemExit("usage: scripts/demo-answers.py PARTS.json TALK.vtt")
    with open(sys.argv[1], encoding="utf-8") as file:
        parts = json.load(file)["parts"]
    with open(sys.argv[2], encoding="utf-8") as file:
        blocks = file.read().strip().split("\n\n")[1:]
    cues = []
    for block in blocks:
        timing, *text = block.split("\n")
        start, end = (seconds(side) for side in timing.split("-->"))
        cues.append((start, end, text))
    for part in parts:
        lines = ["WEBVTT", ""]
        for start, end, text in cues:
            if part["start"] <= start < part["end"]:
                lines += [f"{timestamp(start - part['start'])} --> {timestamp(end - part['start'])}", *text, ""]
        with open(os.path.splitext(part["path"])[0] + ".vtt", "w", encoding="utf-8") as answer:
            answer.write("\n".join(lines))


if __name__ == "__main__":
    main()
