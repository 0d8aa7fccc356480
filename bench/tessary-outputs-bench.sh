#!/usr/bin/env bash
# Measures what --pdf, --contact-sheet and --json add to a tessary run.
#
#   bench/tessary-outputs-bench.sh [RUNS]      (default: 5 runs)
#
# Makes (once, cached in bench/work/tessary-outputs/) a 60-second video at
# 1280x720 whose every second is a different picture, and runs tessary on it
# with --video-changes 1000 --video-window 1, so every sampled frame is a
# slide: 60 slides, the most pictures per second of talk the PDF and the
# sheet can meet. It times in turn, round after round,
#   - the plain run,
#   - the run with --pdf,
#   - the run with --contact-sheet,
#   - the run with --json,
#   - the run with all three,
# and reports the median wall time and the median peak resident memory of
# each (GNU time), with the load average, and the PDF's and the sheet's size.
#
# On a shared machine absolute times move a lot: the runs take turns so that
# other work weighs on each alike, and the differences are what to read.
#
# TESSARY=/path/to/tessary overrides the program (default: build/ from
# scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tessary=${TESSARY:-$root/build/slide-extractor/tessary}
work=$root/bench/work/tessary-outputs
runs=${1:-5}
mkdir -p "$work"
cd "$work"

if [ ! -f slides60.mp4 ]; then
    ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=1280x720:r=5:d=60" \
        -pix_fmt yuv420p -c:v libx264 -preset veryfast slides60.mp4
fi

variants=(plain pdf sheet json all)
options_of() {
    case $1 in
        plain) ;;
        pdf) echo "--pdf deck.pdf" ;;
        sheet) echo "--contact-sheet sheet.png" ;;
        json) echo "--json" ;;
        all) echo "--pdf deck.pdf --contact-sheet sheet.png --json" ;;
    esac
}

for variant in "${variants[@]}"; do : > "times.$variant"; done
for ((round = 1; round <= runs; round++)); do
    for variant in "${variants[@]}"; do
        rm -rf slides deck.pdf sheet.png
        # shellcheck disable=SC2046
        /usr/bin/time -f '%e %M' -o measure "$tessary" --input slides60.mp4 --out slides \
            --video-changes 1000 --video-window 1 $(options_of "$variant") > /dev/null
        cat measure >> "times.$variant"
    done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "tessary, 60 slides of 1280x720 from slides60.mp4, $runs runs each, load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %12s %16s\n' variant "median s" "median peak MiB"
for variant in "${variants[@]}"; do
    seconds=$(cut -d' ' -f1 "times.$variant" | median)
    kib=$(cut -d' ' -f2 "times.$variant" | median)
    printf '%-8s %12s %16s\n' "$variant" "$seconds" "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')"
done
"$tessary" --input slides60.mp4 --out slides --video-changes 1000 --video-window 1 --pdf deck.pdf \
    --contact-sheet sheet.png > /dev/null
echo "PDF: $(stat -c %s deck.pdf) bytes, slides: $(du -cb slides/*.png | tail -1 | cut -f1) bytes;" \
    "contact sheet: $(stat -c %s sheet.png) bytes"
