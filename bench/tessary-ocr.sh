#!/usr/bin/env bash
# How well and at what cost `tessary --ocr` reads the slides of a talk.
#
#   bench/tessary-ocr.sh [--runs N] [KIND...]
#
# Generates (once, cached in bench/work/tessary-ocr/) talks of 12 slides of
# 20 s each at 1280x720, every slide a title and four bullets of known words
# drawn with the DejaVu fonts on a coloured background, in three kinds:
#   clean       screen recording, x264 crf 18
#   compressed  the same at crf 35
#   filmed      sensor noise, brightness flicker (4 Hz, +/-4 %) and a slight
#               blur, as a camera pointed at a projection, crf 28; run with
#               --compare robust, as the README says for filmed talks (the
#               mean comparison takes the whole talk for moving picture)
# For each kind it runs `tessary --ocr eng --json` and scores the `text` of
# every slide against the drawn words: word accuracy = 1 - (word-level edit
# distance / drawn words), over the whole talk. Then N rounds (default 3)
# alternate `tessary` with and without `--ocr eng` on the talk and time
# them with /usr/bin/time (processor time: user + system of tessary with its
# ffmpeg child, and wall time). The cost of --ocr is the median difference,
# per slide and per hour of talk (at the talk's own rate of a slide every
# 20 s, 180 slides an hour). The load average is printed before and after:
# the machine may be shared, so compare figures taken together.
#
# TESSARY=/path/to/tessary overrides the program (default: build/ from
# scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tessary=${TESSARY:-$root/build/slide-extractor/tessary}
work=$root/bench/work/tessary-ocr
runs=3
kinds=()
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        -*) echo "usage: $0 [--runs N] [clean|compressed|filmed...]" >&2; exit 2 ;;
        *) kinds+=("$1"); shift ;;
    esac
done
[ ${#kinds[@]} -gt 0 ] || kinds=(clean compressed filmed)
[ -x "$tessary" ] || { echo "tessary not found at $tessary: run scripts/setup.sh first (or set TESSARY)" >&2; exit 1; }
font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
bold=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
for f in "$font" "$bold"; do
    [ -r "$f" ] || { echo "missing font $f (Debian package fonts-dejavu-core)" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"

# The slides' words: a title and four bullets each, plain words, digits and
# hyphens (no characters that drawtext would read as syntax).
cat > slides.txt <<'TXT'
Searching recorded talks
Slides carry most of the words
Transcripts carry the rest of them
People look for a talk by its topic
An archive grows by forty talks a month
Three programs in one suite
Pictures from the video become slides
Parts of the recording end in pauses
Subtitles come from timecoded transcripts
All three run on the same clock
How slides are found
Frames are sampled once a second
Each frame is compared with the one before
Many changes in a short time are video
A still picture is a slide again
Reading the text of a slide
Tesseract reads the words of every slide
The title is the tallest line at the top
Words keep their places in the deck
A search in the viewer finds them
Filmed talks are harder
Sensor noise covers thin letters
Lights flicker at the mains frequency
Compression blurs small print
Large letters survive all three
Measuring word accuracy
Every drawn word is known in advance
Missing words count as errors
Extra words count as errors too
Accuracy is one minus the error rate
The cost of reading
Recognition runs beside the sampling
One worker thread reads the slides
Slides wait in a queue of four at most
The cost is counted per slide
Chapters for the player
One chapter per line of the timeline
Titles come from the slides themselves
Moving pictures are named Video 1
Browsers show them in the menu
A handout for reading
Under each slide the words said over it
Long stretches continue on the next page
Every cue appears exactly once
The order follows the talk
What comes next
Other languages need their data packages
German text reads with deu
Several languages join with a plus sign
Questions are welcome at the end
Thank you for listening
Slides and transcripts belong together
Search the archive by any word
Read a talk instead of watching it
Share the deck with the chapters
Contact us at the conference desk
Summary of the talk
Slides become searchable documents
Spoken words sit beside each slide
Chapters make long videos easy to browse
TXT
slides=12
colours=(0xffffff 0xfff3d6 0xdff0ff 0xe8f5e9 0xfce4ec 0xf3e5f5 0xffffff 0xfff3d6 0xdff0ff 0xe8f5e9 0xfce4ec 0xf3e5f5)

# The drawtext chain of slide K (from 0), shown from its start for 20 s.
slide_filter() {
    local k=$1 start=$(( $1 * 20 )) line=0 text y
    local end=$(( start + 20 ))
    while IFS= read -r text; do
        if [ $line -eq 0 ]; then
            printf ",drawtext=fontfile=%s:text='%s':fontsize=56:fontcolor=0x102040:x=70:y=50:enable='between(t,%d,%d-0.001)'" \
                "$bold" "$text" "$start" "$end"
        else
            y=$(( 170 + line * 90 ))
            printf ",drawbox=x=90:y=%d:w=14:h=14:color=0x2050a0:t=fill:enable='between(t,%d,%d-0.001)'" \
                $(( y + 14 )) "$start" "$end"
            printf ",drawtext=fontfile=%s:text='%s':fontsize=38:fontcolor=black:x=130:y=%d:enable='between(t,%d,%d-0.001)'" \
                "$font" "$text" "$y" "$start" "$end"
        fi
        line=$(( line + 1 ))
    done < <(sed -n "$(( k * 5 + 1 )),$(( k * 5 + 5 ))p" slides.txt)
}

make_talk() {
    local kind=$1 background="" k filters=""
    [ -s "$kind.mp4" ] && return
    for k in $(seq 0 $(( slides - 1 ))); do
        background+="color=c=${colours[$k]}:s=1280x720:r=25:d=20[b$k];"
        filters+="$(slide_filter "$k")"
    done
    local inputs="" concat=""
    for k in $(seq 0 $(( slides - 1 ))); do concat+="[b$k]"; done
    local graph="${background}${concat}concat=n=$slides:v=1:a=0${filters}"
    local crf=18
    case $kind in
        compressed) crf=35 ;;
        filmed)
            crf=28
            graph+=",gblur=sigma=0.7,eq=brightness='0.04*sin(2*PI*4*t)':eval=frame,noise=alls=14:allf=t"
            ;;
    esac
    echo "generating $kind.mp4"
    ffmpeg -nostdin -v error -y -f lavfi -i "nullsrc=s=16x16:d=1" -filter_complex "$graph,format=yuv420p[v]" \
        -map "[v]" -c:v libx264 -preset veryfast -crf $crf "$kind.mp4"
}

score() {
    /usr/bin/python3 - "$1" slides.txt <<'PY'
import json, sys
document = json.load(open(sys.argv[1], encoding="utf-8"))
lines = open(sys.argv[2], encoding="utf-8").read().split("\n")
read = [s.get("text", "") for s in document["sections"] if s["kind"] == "slide"]
def distance(a, b):
    row = list(range(len(b) + 1))
    for i, x in enumerate(a, 1):
        previous, row[0] = row[0], i
        for j, y in enumerate(b, 1):
            previous, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, previous + (x != y))
    return row[-1]
errors = words = titles = 0
for k in range(12):
    drawn = " ".join(lines[k * 5:k * 5 + 5]).split()
    got = read[k].split() if k < len(read) else []
    errors += distance(drawn, got)
    words += len(drawn)
    title = [s.get("title", "") for s in document["sections"] if s["kind"] == "slide"]
    titles += k < len(title) and title[k] == lines[k * 5]
print(f"slides {len(read)}/12  words {words}  errors {errors}  word accuracy {100 * (1 - errors / words):.2f} %  titles right {titles}/12")
PY
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

echo "load before: $(uptime)"
for kind in "${kinds[@]}"; do
    make_talk "$kind"
    compare=()
    [ "$kind" = filmed ] && compare=(--compare robust)
    rm -rf "out-$kind"
    "$tessary" --input "$kind.mp4" --out "out-$kind" "${compare[@]}" --ocr eng --json > "$kind.json"
    echo "== $kind: $(score "$kind.json")"
    : > "times-$kind.txt"
    for round in $(seq 1 "$runs"); do
        for mode in plain ocr; do
            rm -rf "t-$kind"
            extra=("${compare[@]}")
            [ $mode = ocr ] && extra+=(--ocr eng)
            /usr/bin/time -f "%e %U %S" -o one.txt "$tessary" --input "$kind.mp4" --out "t-$kind" "${extra[@]}" >/dev/null
            read -r wall user system < one.txt
            echo "$mode $wall $(echo "$user + $system" | bc)" >> "times-$kind.txt"
        done
    done
    plain_cpu=$(awk '$1 == "plain" {print $3}' "times-$kind.txt" | median)
    ocr_cpu=$(awk '$1 == "ocr" {print $3}' "times-$kind.txt" | median)
    plain_wall=$(awk '$1 == "plain" {print $2}' "times-$kind.txt" | median)
    ocr_wall=$(awk '$1 == "ocr" {print $2}' "times-$kind.txt" | median)
    awk -v p="$plain_cpu" -v o="$ocr_cpu" -v pw="$plain_wall" -v ow="$ocr_wall" -v n="$slides" -v kind="$kind" 'BEGIN {
        printf "   processor time: %.2f s without --ocr, %.2f s with (+%.1f %%); wall %.2f s and %.2f s\n", p, o, 100 * (o - p) / p, pw, ow
        printf "   --ocr costs %.3f s of processor time per slide, %.1f s per hour of talk at a slide every 20 s (%.1f s at one a minute)\n", (o - p) / n, (o - p) / n * 180, (o - p) / n * 60
    }'
done
echo "load after: $(uptime)"
