#!/usr/bin/env bash
# Makes the sample talk of the demo in FOLDER (which must exist):
#
#   talk.mp4   54 s at 640x360: a slide of 8 s, a slide of 16 s, 10 s of
#              moving picture, a slide of 20 s, each slide a title and bullets
#              drawn with a font; its soundtrack a voice (espeak-ng) saying a
#              sentence or two over each, with pauses between them
#   talk.txt   the transcript of what is said, timed in HH:MM:SS:FF at 25
#              frames per second from the length of each spoken sentence
#
#   scripts/demo-talk.sh FOLDER
#
# Needs ffmpeg, espeak-ng and the DejaVu fonts (scripts/setup.sh installs
# them); scripts/demo.sh and the test of the README's examples run it.
set -euo pipefail
if [ $# -ne 1 ] || [ ! -d "$1" ]; then
    echo "usage: scripts/demo-talk.sh FOLDER (an existing folder)" >&2
    exit 2
fi
cd "$1"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
ff=(ffmpeg -nostdin -hide_banner -loglevel error -y)

# slide COLOUR TEXTCOLOUR SECONDS TITLE BULLET...: the lavfi source of a slide.
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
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

# What is said, and when it begins (in seconds): each sentence over the
# slide or the clip it speaks of, one to two seconds of silence between them.
starts=(0.5 4 8.5 12 15.5 19.5 24.5 29 34.5 38)
sentences=(
    "Good morning, and welcome."
    "Today we search recorded talks."
    "Three programs make one suite."
    "The first one finds the slides."
    "The second cuts the recording at pauses."
    "The third one writes the subtitles."
    "Here is a short clip of moving pictures."
    "It changes all the time."
    "Thank you for listening."
    "Questions are welcome."
)

# timecode SECONDS: HH:MM:SS:FF at 25 frames per second, frames dropped.
timecode() {
    awk -v t="$1" 'BEGIN { f = int(t * 25 + 1e-9); printf "%02d:%02d:%02d:%02d", f / 90000, f / 1500 % 60, f / 25 % 60, f % 25 }'
}

inputs=()
filters=""
labels=""
{
    echo "Sample talk, recorded for the demonstration"
    for i in "${!sentences[@]}"; do
        espeak-ng -v en-us -s 150 -w "$work/said$i.wav" "${sentences[$i]}"
        seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/said$i.wav")
        end=$(awk -v s="${starts[$i]}" -v d="$seconds" 'BEGIN { print s + d }')
        echo "$(timecode "${starts[$i]}") - $(timecode "$end")"
        echo "${sentences[$i]}"
        inputs+=(-i "$work/said$i.wav")
        delay=$(awk -v s="${starts[$i]}" 'BEGIN { printf "%d", s * 1000 }')
        filters+="[$i]adelay=$delay:all=1[a$i];"
        labels+="[a$i]"
    done
} > talk.txt
"${ff[@]}" "${inputs[@]}" \
    -filter_complex "${filters}${labels}amix=inputs=${#sentences[@]}:normalize=0:duration=longest,apad=whole_dur=54" \
    -ac 1 -ar 22050 "$work/speech.wav"

"${ff[@]}" \
    -f lavfi -i "$(slide 0x1f3a93 white 8 'Searching recorded talks' 'Slides carry most of the words' \
        'Transcripts carry the rest' 'Chapters help people find their way')" \
    -f lavfi -i "$(slide 0xfff3d6 black 16 'Three programs in one suite' 'tessary finds the slides' \
        'quorrin cuts the recording at pauses' 'lindrow writes the subtitles')" \
    -f lavfi -i "testsrc2=s=640x360:r=25:d=10" \
    -f lavfi -i "$(slide 0x2e7d32 white 20 'Questions welcome' 'Thank you for listening')" \
    -i "$work/speech.wav" \
    -filter_complex "[0][1][2][3]concat=n=4:v=1:a=0,format=yuv420p[v]" -map "[v]" -map 4:a \
    -c:v libx264 -preset veryfast -c:a aac -b:a 64k -shortest talk.mp4
