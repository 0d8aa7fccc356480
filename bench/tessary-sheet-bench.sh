#!/usr/bin/env bash
# Measures how the contact sheet's memory and time grow with the length of
# the timeline.
#
#   bench/tessary-sheet-bench.sh [RUNS]      (default: 3 runs)
#
# Makes (once, cached in bench/work/tessary-sheet/) videos whose every
# second is a new picture: 1,000 and 10,000 seconds of 64x36 pictures, and
# 1,000 seconds at 1280x720, and runs tessary on each with --video-changes
# 1000000 --video-window 1, so that every sampled frame is a line of the
# timeline (a slide). It times in turn, round after round, the plain run and
# the run with --contact-sheet, and reports the median wall time, the median
# peak resident memory (GNU time) and the sheet's size in pixels, with the
# load average. LINES="1000 10000" and SIZES="64x36 1280x720" choose the
# videos (every size with every length; 1280x720 only up to 1000 lines by
# default, as SHEET_BIG_LINES says).
#
# TESSARY=/path/to/tessary overrides the program (default: build/ from
# scripts/setup.sh); TESSARY_BEFORE=/path/to/tessary adds the same runs of
# another build (an earlier commit) in the same rounds.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tessary=${TESSARY:-$root/build/slide-extractor/tessary}
before=${TESSARY_BEFORE:-}
work=$root/bench/work/tessary-sheet
runs=${1:-3}
lines_list=${LINES:-"1000 10000"}
big_lines=${SHEET_BIG_LINES:-1000}
mkdir -p "$work"
cd "$work"

video_of() { # size lines
    local name="talk-$1-$2.mkv"
    if [ ! -f "$name" ]; then
        ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i "testsrc2=s=$1:r=1:d=$2" \
            -pix_fmt yuv420p -c:v libx264 -preset veryfast -g 1 "$name"
    fi
    echo "$name"
}

cases=()
for lines in $lines_list; do
    cases+=("64x36 $lines")
done
for lines in $big_lines; do
    cases+=("1280x720 $lines")
done

programs=(after)
[ -n "$before" ] && programs=(before after)
program_path() { if [ "$1" = before ]; then echo "$before"; else echo "$tessary"; fi; }

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "tessary contact sheet by timeline length, $runs runs each, load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %7s %-7s %-6s %10s %16s %s\n' size lines program run "median s" "median peak MiB" sheet
for entry in "${cases[@]}"; do
    read -r size lines <<< "$entry"
    video=$(video_of "$size" "$lines")
    for program in "${programs[@]}"; do
        for variant in plain sheet; do : > "times.$program.$variant"; done
    done
    for ((round = 1; round <= runs; round++)); do
        for program in "${programs[@]}"; do
            for variant in plain sheet; do
                rm -rf slides sheet.png
                options=()
                [ "$variant" = sheet ] && options=(--contact-sheet sheet.png)
                if /usr/bin/time -f '%e %M' -o measure "$(program_path "$program")" --input "$video" --out slides \
                    --video-changes 1000000 --video-window 1 "${options[@]}" > /dev/null 2> errors; then
                    cat measure >> "times.$program.$variant"
                else
                    echo "$(tail -1 measure | cut -d' ' -f1) $(tail -1 measure | cut -d' ' -f2) failed" \
                        >> "times.$program.$variant"
                    sed 's/^/    /' errors >&2
                fi
                if [ "$variant" = sheet ] && [ -f sheet.png ]; then
                    python3 -c "import struct,sys; d=open('sheet.png','rb').read(24); print('%dx%d' % struct.unpack('>II', d[16:24]))" \
                        > "pixels.$program"
                fi
            done
        done
    done
    for program in "${programs[@]}"; do
        for variant in plain sheet; do
            seconds=$(cut -d' ' -f1 "times.$program.$variant" | median)
            kib=$(cut -d' ' -f2 "times.$program.$variant" | median)
            failed=$(grep -c failed "times.$program.$variant" || true)
            pixels=""
            [ "$variant" = sheet ] && pixels=$(cat "pixels.$program" 2> /dev/null || echo "none")
            [ "$failed" -gt 0 ] && pixels="$pixels ($failed of $runs runs failed)"
            printf '%-10s %7s %-7s %-6s %10s %16s %s\n' "$size" "$lines" "$program" "$variant" "$seconds" \
                "$(awk -v k="$kib" 'BEGIN { printf "%.1f", k / 1024 }')" "$pixels"
        done
        rm -f "pixels.$program"
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
