#!/usr/bin/env python3
"""Noisy-speech material and cut scoring for the quorrin noise benchmark.

  quorrin-noise.py make WORKDIR [--seconds S] [--seed N] [--levels "-70 -60 ..."]
      Speaks phrases with espeak-ng, joins them with pauses of known length
      (0.3 to 2 s) and short gaps inside phrases (under 0.3 s), brings the
      speech to -20 dBFS RMS, and writes WORKDIR/clean.wav, WORKDIR/truth.json
      and, with ffmpeg, WORKDIR/noise-<L>.wav: the same speech with pink noise
      mixed in at L dBFS RMS (the RMS of the noise actually mixed in is
      measured and stored in truth.json). 44100 frames per second, mono,
      16-bit.

  quorrin-noise.py score WORKDIR LISTING [--label TEXT] [--max S --tolerance S]
      Reads a listing of parts (quorrin's standard output: path, tab,
      start - end) and scores its cuts against truth.json: cuts inside known
      pauses, inside the short gaps of a phrase, inside sounding speech, and
      the distance of the cuts in pauses from the pause middle. Prints one row.

Only the Python standard library is used; espeak-ng and ffmpeg run as
programs.
"""

import argparse
import array
import json
import math
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
import wave

SPEECH_RATE = 22050          # espeak-ng's own rate; the mix is resampled
OUT_RATE = 44100
SPEECH_RMS_DB = -20.0        # level of the speech while it sounds
SOUND_DB = -50.0             # a 10 ms window of the clean speech above this sounds

CLAUSES = [
    "today we look at how the signal moves through the system",
    "the first part of the talk is about measurement",
    "every sensor has a little noise of its own",
    "so we take many samples and average them",
    "this gives us a much steadier value",
    "but averaging also hides the fast changes",
    "which is why the window length matters so much",
    "let me show you what happens on the next slide",
    "here the blue line is the raw reading",
    "and the red line is the filtered one",
    "you can see the delay that the filter adds",
    "a shorter window follows the signal more closely",
    "a longer window is quieter but it lags behind",
    "there is no single right answer for every case",
    "it depends on what you want to learn from the data",
    "now think about a recording of a lecture like this one",
    "the room has a fan and the projector hums",
    "the microphone picks up all of that as well",
    "between sentences the level never drops to zero",
    "a program that waits for true silence will wait forever",
    "so it has to learn what quiet means in this room",
    "one way is to look at the quietest moments",
    "and to call anything near them a pause",
    "the question is how near is near enough",
    "if the margin is too small the noise breaks every pause",
    "if it is too large the soft sounds of speech count as quiet",
    "we will come back to this trade off at the end",
    "first a few words about the history of the method",
    "the idea goes back to early telephone systems",
    "engineers wanted to stop sending anything while nobody spoke",
    "that saved a lot of capacity on long lines",
    "the same trick is used in mobile phones today",
    "let us now turn to the practical part",
    "please open the notebook that you downloaded",
    "the first cell loads the recording",
    "the second cell computes the level of each window",
    "run both cells and tell me what you see",
    "most of you should get a histogram with two hills",
    "the left hill is the room and the right hill is the voice",
    "the valley between them is where the threshold belongs",
]


def speak(text, voice, speed, pitch, path):
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-p", str(pitch), "-w", path, text],
                   check=True)
    with wave.open(path, "rb") as w:
        if w.getframerate() != SPEECH_RATE or w.getnchannels() != 1 or w.getsampwidth() != 2:
            sys.exit("espeak-ng wrote an unexpected format")
        samples = array.array("h", w.readframes(w.getnframes()))
    if sys.byteorder != "little":
        samples.byteswap()
    # Trim the silence espeak-ng puts around what it says.
    first = next(i for i, x in enumerate(samples) if abs(x) > 100)
    last = len(samples) - next(i for i, x in enumerate(reversed(samples)) if abs(x) > 100)
    return [float(x) / 32768.0 for x in samples[first:last]]


def make(args):
    if subprocess.run(["sh", "-c", "command -v espeak-ng"], capture_output=True).returncode != 0:
        sys.exit("espeak-ng is needed to make the material: apt-get install espeak-ng")
    os.makedirs(args.workdir, exist_ok=True)
    rng = random.Random(args.seed)
    signal = [0.0] * SPEECH_RATE          # one second of lead-in
    phrases = []                          # [start, end] seconds of each phrase
    tmp = tempfile.mkdtemp(prefix="quorrin-noise-")
    clip = os.path.join(tmp, "clip.wav")
    while len(signal) < args.seconds * SPEECH_RATE:
        voice = rng.choice(["en", "en-us"])
        speed = rng.randint(145, 180)
        pitch = rng.randint(35, 65)
        start = len(signal)
        for k in range(rng.randint(1, 3)):
            if k > 0:
                # A breath or a hesitation inside the phrase: never a pause.
                signal.extend([0.0] * int(rng.uniform(0.05, 0.25) * SPEECH_RATE))
            signal.extend(speak(rng.choice(CLAUSES), voice, speed, pitch, clip))
        phrases.append([start, len(signal)])
        # Pauses between phrases: mostly short, some long.
        pause = rng.choice([rng.uniform(0.3, 0.6), rng.uniform(0.5, 1.0), rng.uniform(0.8, 2.0)])
        signal.extend([0.0] * int(pause * SPEECH_RATE))
    signal.extend([0.0] * SPEECH_RATE)
    os.remove(clip)
    os.rmdir(tmp)

    # Speech at a fixed RMS while it sounds, without clipping.
    window = SPEECH_RATE // 100
    powers = [sum(x * x for x in signal[i:i + window]) / window
              for i in range(0, len(signal) - window + 1, window)]
    floor = 10 ** (SOUND_DB / 10)
    sounding = [p for p in powers if p > floor * 1e-3]
    rms = math.sqrt(sum(sounding) / len(sounding))
    peak = max(abs(x) for x in signal)
    gain = min(10 ** (SPEECH_RMS_DB / 20) / rms, 0.89 / peak)
    signal = [x * gain for x in signal]
    powers = [p * gain * gain for p in powers]

    # Sounding stretches of the clean speech, 10 ms resolution.
    sound = []
    for k, p in enumerate(powers):
        if p > floor:
            if sound and sound[-1][1] == k:
                sound[-1][1] = k + 1
            else:
                sound.append([k, k + 1])
    pcm = array.array("h", (max(-32768, min(32767, int(round(x * 32768)))) for x in signal))
    if sys.byteorder != "little":
        pcm.byteswap()
    clean = os.path.join(args.workdir, "clean-22050.wav")
    with wave.open(clean, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(SPEECH_RATE)
        w.writeframes(pcm.tobytes())

    seconds = len(signal) / SPEECH_RATE
    truth = {
        "seconds": seconds,
        "speechRmsDb": SPEECH_RMS_DB,
        "phrases": [[a / SPEECH_RATE, b / SPEECH_RATE] for a, b in phrases],
        "pauses": [[0.0, phrases[0][0] / SPEECH_RATE]]
        + [[phrases[i][1] / SPEECH_RATE, phrases[i + 1][0] / SPEECH_RATE] for i in range(len(phrases) - 1)]
        + [[phrases[-1][1] / SPEECH_RATE, seconds]],
        "sound": [[a / 100.0, b / 100.0] for a, b in sound],
        "noise": {},
    }
    inner = truth["pauses"][1:-1]
    lengths = [b - a for a, b in inner]
    print(f"{seconds:.1f} s, {len(phrases)} phrases, {len(inner)} pauses of "
          f"{min(lengths):.2f}-{max(lengths):.2f} s (median {statistics.median(lengths):.2f} s)",
          file=sys.stderr)

    ff = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y"]
    subprocess.run(ff + ["-i", clean, "-af", "aresample=%d" % OUT_RATE, "-c:a", "pcm_s16le",
                         os.path.join(args.workdir, "clean.wav")], check=True)
    for level in args.levels.split():
        target = float(level)
        noise = os.path.join(args.workdir, "pink.wav")
        # Pink noise at a known amplitude, measured, then scaled to the target.
        source = f"anoisesrc=color=pink:amplitude=0.1:sample_rate={OUT_RATE}:duration={seconds}:seed=7"
        measured = rmsDb(["-f", "lavfi", "-i", source])
        gain = target - measured
        subprocess.run(ff + ["-f", "lavfi", "-i", source, "-af", f"volume={gain:.4f}dB",
                             "-c:a", "pcm_f32le", noise], check=True)
        actual = rmsDb(["-i", noise])
        out = os.path.join(args.workdir, f"noise{level}.wav")
        subprocess.run(ff + ["-i", clean, "-i", noise, "-filter_complex",
                             f"[0]aresample={OUT_RATE}[s];[s][1]amix=inputs=2:normalize=0:duration=first",
                             "-c:a", "pcm_s16le", out], check=True)
        os.remove(noise)
        truth["noise"][level] = actual
        print(f"{out}: pink noise at {actual:.2f} dBFS RMS", file=sys.stderr)
    with open(os.path.join(args.workdir, "truth.json"), "w") as f:
        json.dump(truth, f)


def rmsDb(inputArgs):
    """RMS level in dBFS of an ffmpeg input (astats, whole stream)."""
    run = subprocess.run(["ffmpeg", "-hide_banner", "-loglevel", "info"] + inputArgs
                         + ["-af", "astats=measure_overall=RMS_level:measure_perchannel=none",
                            "-f", "null", "-"], capture_output=True, text=True, check=True)
    found = re.findall(r"RMS level dB:\s*(-?[0-9.]+|-inf)", run.stderr)
    if not found:
        sys.exit("could not measure the noise level:\n" + run.stderr)
    return float(found[-1])


UNITS = {"h": 3600.0, "m": 60.0, "s": 1.0, "ms": 1e-3, "us": 1e-6, "ns": 1e-9}


def parseTime(text):
    total = 0.0
    for number, unit in re.findall(r"([0-9.]+)(ms|us|ns|h|m|s)", text):
        total += float(number) * UNITS[unit]
    return total


def inside(intervals, t):
    """The interval holding t (binary search), or None."""
    lo, hi = 0, len(intervals)
    while lo < hi:
        mid = (lo + hi) // 2
        if intervals[mid][1] <= t:
            lo = mid + 1
        else:
            hi = mid
    if lo < len(intervals) and intervals[lo][0] <= t < intervals[lo][1]:
        return intervals[lo]
    return None


def score(args):
    with open(os.path.join(args.workdir, "truth.json")) as f:
        truth = json.load(f)
    parts = []
    with open(args.listing) as f:
        for line in f:
            if "\t" not in line:
                continue
            start, end = line.rstrip("\n").split("\t", 1)[1].split(" - ")
            parts.append((parseTime(start), parseTime(end)))
    cuts = [end for _, end in parts[:-1]]
    lengths = [end - start for start, end in parts]
    pauses, sound = truth["pauses"], truth["sound"]
    inPause, inGap, inWord, distances = 0, 0, 0, []
    for t in cuts:
        pause = inside(pauses, t)
        if pause:
            inPause += 1
            distances.append(abs(t - (pause[0] + pause[1]) / 2))
        elif inside(sound, t):
            inWord += 1
        else:
            inGap += 1
    forced = 0
    if args.max is not None:
        limit = args.max + args.tolerance
        forced = sum(1 for n in lengths[:-1] if abs(n - limit) < 0.002)
    median = statistics.median(distances) * 1000 if distances else float("nan")
    worst = max(distances) * 1000 if distances else float("nan")
    print(f"{args.label:<34} {len(cuts):5d} {inPause:6d} {inGap:5d} {inWord:5d} {forced:6d} "
          f"{median:8.0f} {worst:8.0f} {min(lengths[:-1] or [0]):7.1f} {statistics.median(lengths):7.1f}")


def header(args):
    print(f"{'run':<34} {'cuts':>5} {'pause':>6} {'gap':>5} {'word':>5} {'forced':>6} "
          f"{'med_ms':>8} {'max_ms':>8} {'min_s':>7} {'med_s':>7}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    m = sub.add_parser("make")
    m.add_argument("workdir")
    m.add_argument("--seconds", type=float, default=300)
    m.add_argument("--seed", type=int, default=10)
    m.add_argument("--levels", default="-70 -60 -50 -40 -35 -30")
    s = sub.add_parser("score")
    s.add_argument("workdir")
    s.add_argument("listing")
    s.add_argument("--label", default="")
    s.add_argument("--max", type=float)
    s.add_argument("--tolerance", type=float, default=0.0)
    sub.add_parser("header")
    args = parser.parse_args()
    {"make": make, "score": score, "header": header}[args.command](args)


if __name__ == "__main__":
    main()
