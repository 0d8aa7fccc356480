#!/usr/bin/env bash
# Measures tessary on a generated talk video against ffmpeg alone.
#
#   bench/tessary-bench.sh [--runs N] [--no-hour]     (default: 5 runs)
#
# Makes (once, cached in bench/work/tessary/) a 10-minute and a 60-minute talk
# at 1280x720 and 25 frames per second: still slides that change every 40 s,
# with a minute of moving picture in every 10 minutes. Then it times, on the
# 10-minute talk,
#   - the whole tessary run at its defaults,
#   - the very ffmpeg command tessary starts, run alone,
#   - ffmpeg's own scene-change selection, for comparison,
# and reports peak resident memory for the 10- and 60-minute talks. The
# machine should be otherwise idle; run it twice if the figures look noisy.
#
# TESSARY=/path/to/tessary overrides the program (default: build/ from
# scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tessary=${TESSARY:-$root/build/slide-extractor/tessary}
work=$root/bench/work/tessary
runs=5
hour=1
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --no-hour) hour=0; shift ;;
        *) echo "usage: $0 [--runs N] [--no-hour]" >&2; exit 2 ;;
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

calc() { awk "BEGIN { print ($1) }"; }

video10=$work/talk-10m.mp4
video60=$work/talk-60m.mp4
tessary_cmd() { rm -rf "$work/out-tessary"; "$tessary" --input "$1" --out "$work/out-tessary"; }
sampling_cmd() {
    rm -rf "$work/out-ffmpeg"; mkdir -p "$work/out-ffmpeg"
    ffmpeg -i "$1" -vf fps=1 "$work/out-ffmpeg/frame_%06d.png"
}
scene_cmd() {
    rm -rf "$work/out-scene"; mkdir -p "$work/out-scene"
    ffmpeg -i "$1" -vf "select='gt(scene,0.01)'" -vsync vfr "$work/out-scene/%06d.png"
}
export -f tessary_cmd sampling_cmd scene_cmd
export tessary work

# ------------------------------------------------------------------- timing
# The three commands take turns, run after run, so that whatever else the
# machine is doing weighs on each of them alike (hyperfine would run all the
# runs of one command before the next).
echo "Timing on the 10-minute talk ($runs rounds of the three commands, in turn)..."
: > timing.txt
for round in $(seq "$runs"); do
    for name in tessary sampling scene; do
        /usr/bin/time -f "%e" -o one.txt bash -c "${name}_cmd \"\$1\"" bench "$video10" >/dev/null 2>&1
        echo "$name $(tail -n 1 one.txt)" >> timing.txt
        echo "  round $round: $name $(tail -n 1 one.txt) s"
    done
done
# Median and fastest run of one command.
median() { awk -v n="$1" '$1 == n {print $2}' timing.txt | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
fastest() { awk -v n="$1" '$1 == n {print $2}' timing.txt | sort -g | head -n 1; }
t_tessary=$(median tessary)
t_sampling=$(median sampling)
t_scene=$(median scene)
f_tessary=$(fastest tessary)
f_sampling=$(fastest sampling)
f_scene=$(fastest scene)
slides=$(ls "$work/out-tessary" | wc -l)

# ------------------------------------------------------------------- memory
echo "Measuring memory..."
rss10=$(peak_rss bash -c 'tessary_cmd "$1"' bench "$video10")
own10=$(own_peak_rss "$tessary" --input "$video10" --out "$work/out-own")
rm -rf "$work/out-own"
rss_sampling10=$(peak_rss bash -c 'sampling_cmd "$1"' bench "$video10")
if [ "$hour" = 1 ]; then
    rss60=$(peak_rss bash -c 'tessary_cmd "$1"' bench "$video60")
    own60=$(own_peak_rss "$tessary" --input "$video60" --out "$work/out-own")
    rm -rf "$work/out-own"
fi

# ------------------------------------------------------------------ summary
{
    echo "tessary benchmark, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
    printf '10-minute talk, 1280x720, 25 fps, 600 sampled frames, %s slide files\n' "$slides"
    printf '                                  median   fastest  (of %s runs)\n' "$runs"
    printf '  tessary (defaults)            %8.2f s %8.2f s\n' "$t_tessary" "$f_tessary"
    printf '  ffmpeg sampling alone         %8.2f s %8.2f s\n' "$t_sampling" "$f_sampling"
    printf '  ffmpeg scene selection        %8.2f s %8.2f s\n' "$t_scene" "$f_scene"
    printf '  tessary / sampling alone      %8.3f   %8.3f    (target <= 1.25)\n' \
        "$(calc "$t_tessary / $t_sampling")" "$(calc "$f_tessary / $f_sampling")"
    printf 'Peak resident memory (tessary with its ffmpeg child, GNU time)\n'
    printf '  10 minutes                    %8.1f MB\n' "$(calc "$rss10 / 1024")"
    if [ "$hour" = 1 ]; then
        printf '  60 minutes                    %8.1f MB   (60/10: %.3f, target within 10%%)\n' \
            "$(calc "$rss60 / 1024")" "$(calc "$rss60 / $rss10")"
    fi
    printf '  ffmpeg sampling alone, 10 min %8.1f MB\n' "$(calc "$rss_sampling10 / 1024")"
    printf 'Peak resident memory of tessary itself (without the child)\n'
    printf '  10 minutes                    %8.1f MB\n' "$(calc "$own10 / 1024")"
    if [ "$hour" = 1 ]; then
        printf '  60 minutes                    %8.1f MB\n' "$(calc "$own60 / 1024")"
    fi
} | tee results.txt
