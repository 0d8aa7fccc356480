#!/usr/bin/env bash
# What tessary's robust comparison costs against the mean comparison (asked
# for by name: the defaults choose one of the two by themselves), on whole
# runs over the same talks.
#
#   bench/tessary-cost.sh [--runs N] [--sampling] [--baseline PATH] [--also "OPTIONS"] [TALK...]
#
# TALKs are names of bench/tessary-talks.sh (made once, cached in
# bench/work/tessary-quality/); default: shake-1 camera-strong clean. For each
# talk, N rounds (default 5) run in turn `tessary --compare robust` and
# `tessary --compare mean` (and ffmpeg's PNG sampling run with --sampling,
# the command tessary started before its frames came through a pipe; and the
# same two tessary runs with the tessary at PATH with --baseline, such as a
# build from before a change; and `tessary OPTIONS` with --also, such as
# --also "--fps 2", reported against the mean run). Each run is timed by /usr/bin/time: wall time
# and processor time (user + system, tessary with its ffmpeg child). Medians
# are printed with the ratio robust / mean of each; the machine may be
# shared, so the processor-time ratio is the figure to trust. The load
# average is printed before and after.
#
# TESSARY=/path/to/tessary overrides the program (default: build/ from
# scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tessary=${TESSARY:-$root/build/slide-extractor/tessary}
work=$root/bench/work/tessary-quality
runs=5
sampling=0
baseline=
also=
talks=()
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --sampling) sampling=1; shift ;;
        --baseline) baseline=$2; shift 2 ;;
        --also) also=$2; shift 2 ;;
        -*) echo "usage: $0 [--runs N] [--sampling] [--baseline PATH] [--also OPTIONS] [TALK...]" >&2; exit 2 ;;
        *) talks+=("$1"); shift ;;
    esac
done
[ ${#talks[@]} -gt 0 ] || talks=(shake-1 camera-strong clean)
for program in "$tessary" ${baseline:+"$baseline"}; do
    if [ ! -x "$program" ]; then
        echo "tessary not found at $program: run scripts/setup.sh first (or set TESSARY)" >&2
        exit 1
    fi
done
for talk in "${talks[@]}"; do
    [ -s "$work/$talk.mp4" ] || { "$root/bench/tessary-talks.sh" "$work" >/dev/null; break; }
done
cd "$work"

# One timed run: NAME PROGRAM [tessary options...]; appends "NAME wall" and
# "NAME-cpu user+system" to timing.txt.
timed() {
    local name=$1 program=$2; shift 2
    rm -rf "t-$name"
    if [ "$program" = ffmpeg ]; then
        mkdir -p "t-$name"
        /usr/bin/time -f "%e %U %S" -o one.txt ffmpeg -nostdin -v error -i "$video" -vf fps=1 \
            "t-$name/frame_%06d.png" >/dev/null 2>&1
    else
        /usr/bin/time -f "%e %U %S" -o one.txt "$program" --input "$video" --out "t-$name" "$@" >/dev/null 2>&1
    fi
    read -r wall user system < <(tail -n 1 one.txt)
    echo "$name $wall" >> timing.txt
    echo "$name-cpu $(awk "BEGIN { print $user + $system }")" >> timing.txt
}
median() {
    awk -v n="$1" '$1 == n {print $2}' timing.txt | sort -g |
        awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}
ratio() { awk "BEGIN { printf \"%.3f\", $1 / $2 }"; }
report() { # label robust-name mean-name
    local t_r t_m c_r c_m
    t_r=$(median "$2"); t_m=$(median "$3"); c_r=$(median "$2-cpu"); c_m=$(median "$3-cpu")
    printf '  %-10s robust %7.2f s wall, %7.2f s CPU; mean %7.2f s wall, %7.2f s CPU; ratio wall %s, CPU %s\n' \
        "$1" "$t_r" "$c_r" "$t_m" "$c_m" "$(ratio "$t_r" "$t_m")" "$(ratio "$c_r" "$c_m")"
}

echo "tessary cost benchmark, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)," \
    "median of $runs alternating rounds (target: robust CPU <= 1.3 x mean)" | tee results-cost.txt
for talk in "${talks[@]}"; do
    video=$work/$talk.mp4
    : > timing.txt
    for round in $(seq "$runs"); do
        timed robust "$tessary" --compare robust
        timed mean "$tessary" --compare mean
        if [ -n "$baseline" ]; then
            timed base-robust "$baseline" --compare robust
            timed base-mean "$baseline" --compare mean
        fi
        [ "$sampling" = 1 ] && timed sampling ffmpeg
        # shellcheck disable=SC2086 # the options are words of their own
        [ -n "$also" ] && timed also "$tessary" $also
    done
    {
        echo "$talk:"
        report "this" robust mean
        [ -n "$baseline" ] && report "baseline" base-robust base-mean
        [ "$sampling" = 1 ] && printf '  ffmpeg PNG sampling run %7.2f s wall, %7.2f s CPU\n' "$(median sampling)" \
            "$(median sampling-cpu)"
        [ -n "$also" ] && printf '  tessary %s %7.2f s wall, %7.2f s CPU; against the mean run: wall %s, CPU %s\n' \
            "$also" "$(median also)" "$(median also-cpu)" "$(ratio "$(median also)" "$(median mean)")" \
            "$(ratio "$(median also-cpu)" "$(median mean-cpu)")"
        true
    } | tee -a results-cost.txt
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)" | tee -a results-cost.txt
