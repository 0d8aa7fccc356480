#!/usr/bin/env bash
# Measures tessary on generated talk videos against ffmpeg alone.
#
#   bench/tessary-bench.sh [--runs N] [--no-hour] [--against-decode]     (default: 5 runs)
#
# Makes (once, cached in bench/work/tessary/) a 10-minute and a 60-minute talk
# at 1280x720 and 25 frames per second: still slides that change every 40 s,
# with a minute of moving picture in every 10 minutes. Then, on each talk, it
# times in turn, round after round,
#   - the whole tessary run at its defaults,
#   - ffmpeg's PNG sampling run, which wrote every frame as a file (the old
#     design's floor): ffmpeg -i TALK -vf fps=1 DIR/frame_%06d.png,
#   - a plain decode into a pipe, read by a counting sink:
#     ffmpeg -i TALK -vf fps=1 -f rawvideo -pix_fmt rgb24 - | wc -c,
#   - the very ffmpeg command tessary starts, into the same sink,
# and reports medians and their ratios, with the load average. It also
# reports peak resident memory for both talks, and the most frame files
# present at once in the output folder while tessary runs (sampled every
# 20 ms; there should never be any).
#
# On a shared machine absolute times move a lot: the commands take turns so
# that other work weighs on each alike, and the ratios are what to read.
#
# With --against-decode it instead times, round after round, the whole
# tessary run at its defaults and ffmpeg's own decoding of the talk into
# nothing (ffmpeg -i TALK -vf fps=1 -f null -) on the two talks and on the
# same talks as a camera films them (noise, a slight blur; made once as
# talk-10m-filmed.mp4 and talk-60m-filmed.mp4), and reports the comparison
# --compare auto chose on each with the ratio of processor times (targets:
# 1.15 when it chose mean, 1.35 when it chose robust). The same rounds time
# the very ffmpeg command tessary starts, into a sink that only counts the
# bytes: what the frames cost before tessary does anything with them.
# --talks "talk-10m talk-60m" picks some of the four talks (--no-hour
# leaves out the 60-minute ones). Results go to results-decode.txt.
#
# TESSARY=/path/to/tessary overrides the program (default: build/ from
# scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tessary=${TESSARY:-$root/build/slide-extractor/tessary}
work=$root/bench/work/tessary
runs=5
hour=1
against_decode=0
decode_talks=
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --no-hour) hour=0; shift ;;
        --against-decode) against_decode=1; shift ;;
        --talks) decode_talks=$2; shift 2 ;;
        *) echo "usage: $0 [--runs N] [--no-hour] [--against-decode [--talks LIST]]" >&2; exit 2 ;;
    esac
done

if [ ! -x "$tessary" ]; then
    echo "tessary not found at $tessary: run scripts/setup.sh first (or set TESSARY)" >&2
    exit 1
fi
mkdir -p "$work"
cd "$work"

# ---------------------------------------------------------------- the talks
if [ ! -s talk-10m.mp4 ]; then
    echo "Generating the 10-minute talk..."
    # Colour bars whose hue turns every 40 s stand for slides; testsrc2 is the
    # moving stretch (minute 5 to 6).
    ffmpeg -nostdin -v error -y \
        -f lavfi -i "smptehdbars=s=1280x720:r=25:d=300,hue=H='floor(t/40)*0.9'" \
        -f lavfi -i "testsrc2=s=1280x720:r=25:d=60" \
        -f lavfi -i "smptehdbars=s=1280x720:r=25:d=240,hue=H='floor((t+360)/40)*0.9'" \
        -filter_complex "[0][1][2]concat=n=3:v=1:a=0,format=yuv420p" \
        -c:v libx264 -preset ultrafast -g 250 talk-10m.tmp.mp4
    mv talk-10m.tmp.mp4 talk-10m.mp4
fi
if [ "$hour" = 1 ] && [ ! -s talk-60m.mp4 ]; then
    echo "Generating the 60-minute talk..."
    for _ in 1 2 3 4 5 6; do echo "file 'talk-10m.mp4'"; done > talk-60m.txt
    ffmpeg -nostdin -v error -y -f concat -safe 0 -i talk-60m.txt -c copy talk-60m.tmp.mp4
    mv talk-60m.tmp.mp4 talk-60m.mp4
fi
# The same talks as a camera films them (sensor noise, a slight blur), for
# --against-decode: --compare auto picks the robust comparison on them.
if [ "$against_decode" = 1 ] && [ ! -s talk-10m-filmed.mp4 ]; then
    echo "Generating the filmed 10-minute talk..."
    ffmpeg -nostdin -v error -y -i talk-10m.mp4 -vf "gblur=sigma=0.8,noise=alls=8:allf=t" \
        -c:v libx264 -preset ultrafast -g 250 talk-10m-filmed.tmp.mp4
    mv talk-10m-filmed.tmp.mp4 talk-10m-filmed.mp4
fi
if [ "$against_decode" = 1 ] && [ "$hour" = 1 ] && [ ! -s talk-60m-filmed.mp4 ]; then
    echo "Generating the filmed 60-minute talk..."
    for _ in 1 2 3 4 5 6; do echo "file 'talk-10m-filmed.mp4'"; done > talk-60m-filmed.txt
    ffmpeg -nostdin -v error -y -f concat -safe 0 -i talk-60m-filmed.txt -c copy talk-60m-filmed.tmp.mp4
    mv talk-60m-filmed.tmp.mp4 talk-60m-filmed.mp4
fi

# ------------------------------------------------------------------ helpers
# Peak resident memory in KB of a command and everything it waits for
# (tessary and its ffmpeg child), from GNU time.
peak_rss() {
    /usr/bin/time -v -o rss.txt "$@" >/dev/null 2>&1
    awk -F': ' '/Maximum resident set size/ {print $2}' rss.txt
}

# Peak resident memory in KB of the process itself (not its children), from
# the kernel's high-water mark, sampled while it runs.
own_peak_rss() {
    "$@" >/dev/null 2>&1 &
    local pid=$! peak=0 value
    while kill -0 "$pid" 2>/dev/null; do
        value=$(awk '/^VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
        [ -n "$value" ] && peak=$value
        sleep 0.05
    done
    wait "$pid"
    echo "$peak"
}

# The most files other than slide_*.png present at once in folder while the
# command runs, and, separately, the most frame_*.png files.
most_files_at_once() {
    local folder=$1; shift
    "$@" >/dev/null 2>&1 &
    local pid=$! others=0 frames=0 n
    while kill -0 "$pid" 2>/dev/null; do
        # The folder may be removed and made again under the listing.
        n=$({ find "$folder" -mindepth 1 -maxdepth 1 ! -name 'slide_*.png' 2>/dev/null || true; } | wc -l)
        [ "$n" -gt "$others" ] && others=$n
        n=$({ find "$folder" -mindepth 1 -maxdepth 1 -name 'frame_*.png' 2>/dev/null || true; } | wc -l)
        [ "$n" -gt "$frames" ] && frames=$n
        sleep 0.02
    done
    wait "$pid"
    echo "$frames $others"
}

calc() { awk "BEGIN { print ($1) }"; }

tessary_cmd() { rm -rf "$work/out-tessary"; "$tessary" --input "$1" --out "$work/out-tessary"; }
png_cmd() {
    rm -rf "$work/out-png"; mkdir -p "$work/out-png"
    ffmpeg -nostdin -i "$1" -vf fps=1 "$work/out-png/frame_%06d.png"
}
raw_cmd() { ffmpeg -nostdin -i "$1" -vf fps=1 -f rawvideo -pix_fmt rgb24 - | wc -c; }
pam_cmd() {
    ffmpeg -hide_banner -nostats -loglevel error -nostdin -i "$1" -vf fps=1 -f image2pipe -c:v pam - | wc -c
}
export -f tessary_cmd png_cmd raw_cmd pam_cmd
export tessary work
names=(tessary png raw pam)

# Median of the values of one command and field (2: wall, 3: CPU) in a file.
median() {
    awk -v n="$2" -v f="$3" '$1 == n {print $f}' "$1" | sort -g |
        awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# Times the commands in turn on one talk; "name wall cpu" lines in file.
time_rounds() {
    local video=$1 file=$2
    : > "$file"
    for round in $(seq "$runs"); do
        for name in "${names[@]}"; do
            /usr/bin/time -f "%e %U %S" -o one.txt bash -c "${name}_cmd \"\$1\"" bench "$video" >/dev/null 2>&1
            read -r wall user system < <(tail -n 1 one.txt)
            echo "$name $wall $(calc "$user + $system")" >> "$file"
            echo "  round $round: $name ${wall} s (CPU $(calc "$user + $system") s), load $(cut -d' ' -f1 /proc/loadavg)"
        done
    done
}

# --against-decode: the whole tessary run at its defaults against ffmpeg's
# own decoding of the same talk into nothing, on the clean and the filmed
# talks (the comparison --compare auto chose is read from a --json run).
if [ "$against_decode" = 1 ]; then
    null_cmd() { ffmpeg -nostdin -v error -i "$1" -vf fps=1 -f null -; }
    export -f null_cmd
    names=(tessary null pam)
    videos=(talk-10m talk-10m-filmed)
    [ "$hour" = 1 ] && videos+=(talk-60m talk-60m-filmed)
    [ -n "$decode_talks" ] && read -r -a videos <<< "$decode_talks"
    {
        echo "tessary against ffmpeg's decoding into nothing, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores"
        echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); medians of $runs alternating rounds, CPU = user + system"
    } | tee results-decode.txt
    for video in "${videos[@]}"; do
        chosen=$("$tessary" --input "$work/$video.mp4" --out "$work/out-json" --json 2>/dev/null |
            awk -F'"' '$2 == "compare" {print $4}')
        rm -rf "$work/out-json"
        time_rounds "$work/$video.mp4" "timing-$video-decode.txt" >/dev/null
        t=timing-$video-decode.txt
        printf '%-16s %-6s tessary %7.2f s wall %7.2f s CPU; ffmpeg -f null %7.2f s wall %7.2f s CPU; CPU ratio %.3f (target <= %s)\n' \
            "$video" "$chosen" "$(median "$t" tessary 2)" "$(median "$t" tessary 3)" "$(median "$t" null 2)" \
            "$(median "$t" null 3)" "$(calc "$(median "$t" tessary 3) / $(median "$t" null 3)")" \
            "$([ "$chosen" = robust ] && echo 1.35 || echo 1.15)" | tee -a results-decode.txt
        printf '%-16s        tessary'"'"'s ffmpeg command into a sink %7.2f s CPU: %.3f of the decoding into nothing\n' \
            "$video" "$(median "$t" pam 3)" "$(calc "$(median "$t" pam 3) / $(median "$t" null 3)")" |
            tee -a results-decode.txt
    done
    echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a results-decode.txt
    exit 0
fi

load_before=$(cut -d' ' -f1-3 /proc/loadavg)
talks=(10)
[ "$hour" = 1 ] && talks+=(60)
for minutes in "${talks[@]}"; do
    echo "Timing on the $minutes-minute talk ($runs rounds of ${names[*]}, in turn)..."
    time_rounds "$work/talk-${minutes}m.mp4" "timing-${minutes}m.txt"
    find "$work/out-tessary" -name 'slide_*.png' | wc -l > "slides-${minutes}m.txt"
done
load_after=$(cut -d' ' -f1-3 /proc/loadavg)

echo "Measuring memory and the files present while tessary runs..."
rss10=$(peak_rss bash -c 'tessary_cmd "$1"' bench "$work/talk-10m.mp4")
own10=$(own_peak_rss "$tessary" --input "$work/talk-10m.mp4" --out "$work/out-own")
rm -rf "$work/out-own"
rss_png10=$(peak_rss bash -c 'png_cmd "$1"' bench "$work/talk-10m.mp4")
read -r frames10 others10 < <(most_files_at_once "$work/out-files" \
    "$tessary" --input "$work/talk-10m.mp4" --out "$work/out-files")
rm -rf "$work/out-files"
read -r png_frames10 _ < <(most_files_at_once "$work/out-png" bash -c 'png_cmd "$1"' bench "$work/talk-10m.mp4")
if [ "$hour" = 1 ]; then
    rss60=$(peak_rss bash -c 'tessary_cmd "$1"' bench "$work/talk-60m.mp4")
    own60=$(own_peak_rss "$tessary" --input "$work/talk-60m.mp4" --out "$work/out-own")
    rm -rf "$work/out-own"
fi

# ------------------------------------------------------------------ summary
{
    echo "tessary benchmark, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores"
    echo "load average before the timing: $load_before; after: $load_after"
    printf '1280x720, 25 fps, one sampled frame per second\n'
    for minutes in "${talks[@]}"; do
        t=timing-${minutes}m.txt
        printf '%s-minute talk (%s slides), medians of %s rounds   wall       CPU\n' "$minutes" \
            "$(cat "slides-${minutes}m.txt")" "$runs"
        printf '  tessary (defaults)                  %8.2f s %8.2f s\n' "$(median "$t" tessary 2)" "$(median "$t" tessary 3)"
        printf '  ffmpeg PNG sampling run             %8.2f s %8.2f s\n' "$(median "$t" png 2)" "$(median "$t" png 3)"
        printf '  ffmpeg rgb24 decode into a pipe     %8.2f s %8.2f s\n' "$(median "$t" raw 2)" "$(median "$t" raw 3)"
        printf '  tessary'"'"'s ffmpeg command into a pipe %8.2f s %8.2f s\n' "$(median "$t" pam 2)" "$(median "$t" pam 3)"
        printf '  tessary / PNG sampling run          %8.3f   %8.3f    (target <= 0.75)\n' \
            "$(calc "$(median "$t" tessary 2) / $(median "$t" png 2)")" \
            "$(calc "$(median "$t" tessary 3) / $(median "$t" png 3)")"
        printf '  rgb24 decode / PNG sampling run     %8.3f   %8.3f\n' \
            "$(calc "$(median "$t" raw 2) / $(median "$t" png 2)")" \
            "$(calc "$(median "$t" raw 3) / $(median "$t" png 3)")"
        printf '  tessary / rgb24 decode              %8.3f   %8.3f\n' \
            "$(calc "$(median "$t" tessary 2) / $(median "$t" raw 2)")" \
            "$(calc "$(median "$t" tessary 3) / $(median "$t" raw 3)")"
    done
    printf 'Peak resident memory (tessary with its ffmpeg child, GNU time)\n'
    printf '  10 minutes                    %8.1f MB\n' "$(calc "$rss10 / 1024")"
    if [ "$hour" = 1 ]; then
        printf '  60 minutes                    %8.1f MB   (60/10: %.3f, target within 10%%)\n' \
            "$(calc "$rss60 / 1024")" "$(calc "$rss60 / $rss10")"
    fi
    printf '  ffmpeg PNG sampling run, 10 min %6.1f MB\n' "$(calc "$rss_png10 / 1024")"
    printf 'Peak resident memory of tessary itself (without the child)\n'
    printf '  10 minutes                    %8.1f MB\n' "$(calc "$own10 / 1024")"
    if [ "$hour" = 1 ]; then
        printf '  60 minutes                    %8.1f MB\n' "$(calc "$own60 / 1024")"
    fi
    printf 'Most files present at once in the output folder, 10 minutes (sampled every 20 ms)\n'
    printf '  tessary: %s frame files, %s files other than slides (target 0)\n' "$frames10" "$others10"
    printf '  ffmpeg PNG sampling run: %s frame files\n' "$png_frames10"
} | tee results.txt
