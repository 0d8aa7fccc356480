#!/usr/bin/env bash
# The main job on a sample talk: sets the project up if needed, makes one
# talk (scripts/demo-talk.sh: slides with a title and bullets, a clip, a
# voice saying a sentence or two over each, and the transcript of what is
# said) and takes it through every program, as README.md's "One talk, end to
# end" shows it:
#
#   tessary   the slides, a deck and a contact sheet
#   ffmpeg    the soundtrack, for quorrin
#   quorrin   the soundtrack cut at pauses into parts for a speech service
#   lindrow   the transcript as WebVTT subtitles
#   tessary   again, with the slides' text and what was said: a searchable
#             handout, chapters and the timeline as JSON
#   then the speech service's transcripts of the parts (stood in for by
#   scripts/demo-answers.py) joined into one subtitle file by their start
#
#   scripts/demo.sh [FOLDER]      (default: sample-talk/ in the project)
#
# FOLDER must be new, empty, or one the demo made before: a rerun removes only
# what the demo made there itself (the names listed in FOLDER/.talk-demo).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
echo "== Setting up: installing missing packages and building (the first run takes a few minutes)"
"$root/scripts/setup.sh"
echo "== Setup done"

talk=${1:-$root/sample-talk}
mkdir -p "$talk"
talk=$(cd "$talk" && pwd)
cd "$talk"

# What the demo makes in the folder, and so what a rerun may remove.
made=(talk.mp4 talk.txt slides slides.pdf slides.png talk.wav talk_parts parts.json talk.vtt handout.pdf
    chapters.vtt talk.json joined.vtt)
marker=.talk-demo
if [ -f "$marker" ]; then
    while IFS= read -r name; do
        case $name in
            ''|.|..|*/*) continue ;;
        esac
        rm -rf -- "./$name"
    done < "$marker"
elif [ -n "$(ls -A)" ]; then
    echo "demo.sh: $talk holds files the demo did not make; name a new or empty folder" >&2
    exit 1
fi
printf '%s\n' "${made[@]}" > "$marker"

# The programs of this build, by their names, as the README's commands call them.
bin=$root/build
export PATH="$bin/slide-extractor:$bin/audio-splitter:$bin/transcript-converter:$PATH"
# show COMMAND: prints the command as the README does, then runs it.
show() {
    echo "\$ $1"
    eval "$1"
}

echo "== Making the sample talk in $talk (54 s: three slides, a clip, a voice; its transcript)"
"$root/scripts/demo-talk.sh" "$talk"
ls -l talk.mp4 talk.txt

echo
echo "== tessary: the slides and the moving picture, a deck and a contact sheet"
show "tessary --input talk.mp4 --out slides --pdf slides.pdf --contact-sheet slides.png"
ls -l slides slides.pdf slides.png

echo
echo "== The soundtrack, for quorrin, which reads WAV and MP3"
show "ffmpeg -v error -y -i talk.mp4 -vn -ac 1 talk.wav"

echo
echo "== quorrin: parts for a speech service, cut at pauses, as MP3; then the same as JSON"
show "quorrin --input talk.wav --max 20s --tolerance 5s --format mp3"
show "quorrin --input talk.wav --max 20s --tolerance 5s --format mp3 --json > parts.json"

echo
echo "== lindrow: the transcript as WebVTT subtitles"
show "lindrow --input talk.txt --output talk.vtt"
show "head -n 4 talk.vtt"

echo
echo "== tessary again, with the slides' text and what was said: a searchable handout, chapters, JSON"
show "tessary --input talk.mp4 --out slides --ocr eng --transcript talk.vtt --pdf handout.pdf --chapters chapters.vtt --json > talk.json"
show "cat chapters.vtt"
show "pdftotext -l 1 handout.pdf - | head -n 7"

echo
echo "== A speech service answers each part with its transcript, timed from the part's start"
echo "   (scripts/demo-answers.py stands in for it, with the cues of talk.vtt): joined by the parts' starts"
"$root/scripts/demo-answers.py" parts.json talk.vtt
ls talk_parts
# The README's recipe, as printed there.
recipe=$(awk '/^<!-- recipe: join-transcripts -->$/ { found = 1; next }
    found && /^```sh$/ { inside = 1; next }
    inside && /^```$/ { exit }
    inside { print }' "$root/README.md")
printf '%s\n' "$recipe"
bash -c "$recipe"
show "diff talk.vtt joined.vtt && echo identical"
