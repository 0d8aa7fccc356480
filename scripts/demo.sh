#!/usr/bin/env bash
# The main job on a sample talk: sets the project up if needed, generates a
# small talk (slides with a stretch of moving picture, a recording of tones
# with pauses, a transcript with timecodes) and runs every program on it.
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
made=(talk.mp4 recording.wav recording.mp3 talk.txt slides slides.pdf slides.png recording_parts talk.vtt
    handout.pdf chapters.vtt talk.json)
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

bin=$root/build
tessary=$bin/slide-extractor/tessary
quorrin=$bin/audio-splitter/quorrin
lindrow=$bin/transcript-converter/lindrow
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

echo "== Generating the sample talk in $talk"
# A slide of 8 s, a slide of 16 s, 10 s of moving picture, then a third
# slide of 20 s; each slide a title and bullets drawn with a font.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
# slide COLOUR TEXTCOLOUR SECONDS TITLE BULLET...: the lavfi source of a slide.
slide() {
    local colour=$1 ink=$2 seconds=$3 title=$4 y=120 bullet
    shift 4
    printf "color=c=%s:s=640x360:r=25:d=%s,drawtext=fontfile=%s:text='%s':fontsize=34:fontcolor=%s:x=32:y=28" \
        "$colour" "$seconds" "$bold" "$title" "$ink"
    for bullet in "$@"; do
        printf ",drawtext=fontfile=%s:text='- %s':fontsize=24:fontcolor=%s:x=48:y=%d" "$font" "$bullet" "$ink" "$y"
        y=$((y + 48))
    done
}
"${ff[@]}" \
    -f lavfi -i "$(slide 0x1f3a93 white 8 'Searching recorded talks' 'Slides carry most of the words' \
        'Transcripts carry the rest' 'Chapters help people find their way')" \
    -f lavfi -i "$(slide 0xfff3d6 black 16 'Three programs in one suite' 'tessary finds the slides' \
        'quorrin cuts the recording at pauses' 'lindrow writes the subtitles')" \
    -f lavfi -i "testsrc2=s=640x360:r=25:d=10" \
    -f lavfi -i "$(slide 0x2e7d32 white 20 'Questions welcome' 'Thank you for listening')" \
    -filter_complex "[0][1][2][3]concat=n=4:v=1:a=0,format=yuv420p[v]" -map "[v]" \
    -c:v libx264 -preset veryfast talk.mp4
# 70 s of a 440 Hz tone, broken by pauses of 0.6 s to 2 s.
"${ff[@]}" -f lavfi \
    -i "aevalsrc=0.4*sin(2*PI*440*t)*gt(mod(t\,9)\,0.6+mod(floor(t/9)\,3)*0.7):s=16000:d=70" \
    -ac 1 recording.wav
"${ff[@]}" -i recording.wav -b:a 64k recording.mp3
cat > talk.txt <<'TXT'
Sample talk, recorded for the demonstration
00:00:00:00 - 00:00:07:24
Good morning, and welcome.
Today: slides & pictures.
00:00:08:00 - 00:00:23:24
Here are the bars.
00:00:24:00 - 00:00:33:24
Now a moving picture, where x < y.
00:00:34:00 - 00:00:53:24
Thank you. Q&A follows.
TXT
ls -l talk.mp4 recording.wav recording.mp3 talk.txt

echo
echo "== tessary: slides and moving picture (1 frame a second; more than 5 changes within 15 s are moving picture),"
echo "   with the slides as a PDF and a contact sheet of the timeline"
echo "\$ tessary --input talk.mp4 --out slides --pdf slides.pdf --contact-sheet slides.png"
"$tessary" --input talk.mp4 --out slides --pdf slides.pdf --contact-sheet slides.png
ls -l slides slides.pdf slides.png

echo
echo "== quorrin: the recording cut into parts of at most 20 s +/- 5 s, in pauses"
echo "\$ quorrin --input recording.wav --max 20s --tolerance 5s"
"$quorrin" --input recording.wav --max 20s --tolerance 5s
ls -l recording_parts

echo
echo "== lindrow: the transcript as WebVTT"
echo "\$ lindrow --input talk.txt --output talk.vtt"
"$lindrow" --input talk.txt --output talk.vtt
cat talk.vtt

echo
echo "== tessary again, reading the slides' text and putting what was said beside them: a searchable"
echo "   handout (each slide with the words said over it), WebVTT chapters and the JSON timeline"
echo "\$ tessary --input talk.mp4 --out slides --ocr eng --transcript talk.vtt --pdf handout.pdf --chapters chapters.vtt --json > talk.json"
"$tessary" --input talk.mp4 --out slides --ocr eng --transcript talk.vtt --pdf handout.pdf --chapters chapters.vtt \
    --json > talk.json
ls -l handout.pdf chapters.vtt talk.json
cat chapters.vtt
echo "\$ pdftotext -l 1 handout.pdf -     # the first page's words: the slide's, then what was said"
pdftotext -l 1 handout.pdf -
