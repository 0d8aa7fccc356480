#!/usr/bin/env bash
# How well tessary finds the slide changes of realistic talks, and what the
# robust comparison costs.
#
#   bench/tessary-quality.sh [--runs N]      (default: 3 timed rounds)
#   bench/tessary-quality.sh --defaults-only [--mean-against TESSARY]
#
# The talks come from bench/tessary-talks.sh (made once, cached in
# bench/work/tessary-quality/). For each talk tessary runs
#   - at its defaults (no option at all: --compare auto chooses the
#     comparison),
#   - at its defaults plus the talk's own options (--ignore for an inset; the
#     same run as the defaults for a talk without options),
#   - with --compare robust at its default threshold plus the talk's options,
# and each timeline is scored against the known change times: a detected
# change (the start of every timeline line after the first) matches a known
# one within 1.5 seconds, each used once; precision = matched / detected,
# recall = matched / known.
#
# The talks of a hand-held camera, cross-fades and a caption band come with
# three seeds each (shake-N, fade-N, caption-N); their spread is summed up
# at the end. A talk's options are in NAME.args (--ignore in pixels for the
# insets, in percent for the captions); the robust column also runs with no
# option at all for the insets, shakes and fades.
#
# The inset-N talks (moving pictures of other sizes and corners, a clock) have
# no option: robust mode finds what moves all the time by itself. Nor have the
# presenter-N, demo-N, clip-N, letterbox-N and zoom-N talks. The demo and clip
# talks have NAME.videos ("START END" of their moving picture): the timeline
# at the defaults must have one video line for it, starting and ending within
# 2 seconds of it, and no other ("video ok" or "video WRONG" after the line).
# The lowest precision and recall at the defaults of each kind of talk (over
# its seeds) is summed up at the end.
#
# Then, on the camera-strong and the clean talk, bench/tessary-cost.sh times
# rounds of three commands in turn: tessary robust, tessary at its defaults,
# and ffmpeg's PNG sampling run (the command tessary started before its
# frames came through a pipe); medians are reported with the ratios.
#
# Seeds 4 and 5 of each kind were drawn after the rules were made on seeds 1
# to 3 and never tuned on: their spread is summed up apart.
#
# --defaults-only scores the defaults column alone and times nothing.
# --mean-against OTHER runs both programs with --compare mean on every talk
# and reports whether their timelines are byte for byte the same and their
# slides of the same pixels (OTHER: an earlier build, such as that of the
# main branch).
#
# TESSARY=/path/to/tessary overrides the program (default: build/ from
# scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tessary=${TESSARY:-$root/build/slide-extractor/tessary}
work=$root/bench/work/tessary-quality
runs=3
defaults_only=0
mean_against=
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --defaults-only) defaults_only=1; shift ;;
        --mean-against) mean_against=$(realpath "$2"); shift 2 ;;
        *) echo "usage: $0 [--runs N] [--defaults-only] [--mean-against TESSARY]" >&2; exit 2 ;;
    esac
done
if [ ! -x "$tessary" ]; then
    echo "tessary not found at $tessary: run scripts/setup.sh first (or set TESSARY)" >&2
    exit 1
fi
"$root/bench/tessary-talks.sh" "$work"
cd "$work"

talks=(clean camera-mild camera-strong inset-small inset-large reveals-pointer compressed
    shake-1 shake-2 shake-3 fade-1 fade-2 fade-3 caption-1 caption-2 caption-3 inset-1 inset-2 inset-3
    presenter-1 presenter-2 presenter-3 demo-1 demo-2 demo-3 clip-1 clip-2 clip-3
    letterbox-1 letterbox-2 letterbox-3 zoom-1 zoom-2 zoom-3
    shake-4 shake-5 fade-4 fade-5 caption-4 caption-5 inset-4 inset-5 presenter-4 presenter-5
    demo-4 demo-5 clip-4 clip-5 letterbox-4 letterbox-5 zoom-4 zoom-5)
kinds=(shake fade caption inset presenter demo clip letterbox zoom)

# Prints "matched detected known" for a timeline on stdin and a changes file.
score() {
    awk -v changes="$1" '
        BEGIN { while ((getline line < changes) > 0) known[++k] = line + 0 }
        {
            split($1, hms, ":")
            if (NR > 1) found[++d] = hms[1] * 3600 + hms[2] * 60 + hms[3]
        }
        END {
            matched = 0
            for (i = 1; i <= k; ++i)
                for (j = 1; j <= d; ++j)
                    if (!used[j] && found[j] - known[i] <= 1.5 && known[i] - found[j] <= 1.5) {
                        used[j] = 1; ++matched; break
                    }
            print matched, d, k
        }'
}

# "ok" when a timeline on stdin has exactly one video line per "START END"
# of the videos file, each starting and ending within 2 seconds of it (its
# end is where the next line starts, or the end of the talk), "WRONG"
# otherwise.
videos_ok() {
    awk -v videos="$1" -v talk_end=90 '
        BEGIN { while ((getline line < videos) > 0) { split(line, v, " "); from[++k] = v[1]; to[k] = v[2] } }
        {
            split($1, hms, ":")
            start[NR] = hms[1] * 3600 + hms[2] * 60 + hms[3]
            video[NR] = ($NF ~ /^video[0-9]+$/)
        }
        END {
            lines = NR; start[lines + 1] = talk_end; found = 0; ok = 1
            for (i = 1; i <= lines; ++i) {
                if (!video[i]) continue
                ++found; matched = 0
                for (j = 1; j <= k; ++j)
                    if (start[i] - from[j] <= 2 && from[j] - start[i] <= 2 &&
                        start[i + 1] - to[j] <= 2 && to[j] - start[i + 1] <= 2) matched = 1
                if (!matched) ok = 0
            }
            print (ok && found == k) ? "ok" : "WRONG"
        }'
}

# "same" when tessary and $mean_against, both with --compare mean, give the
# same timeline byte for byte and slides of the same pixels on a talk,
# "DIFFERENT" otherwise. The pixels are compared, not the PNG files' bytes,
# which differ between builds that write them through another encoder.
same_as_other() {
    local talk=$1 program file
    for program in "$tessary" "$mean_against"; do
        rm -rf out-mean
        "$program" --input "$talk.mp4" --out out-mean --compare mean > "out-mean.timeline" 2>/dev/null
        {
            cat out-mean.timeline
            find out-mean -type f | sort | while read -r file; do
                printf '%s ' "$file"
                ffmpeg -nostdin -v error -i "$file" -pix_fmt rgba -f md5 -
            done
        } > "$talk.mean-$([ "$program" = "$tessary" ] && echo this || echo other).txt"
    done
    rm -rf out-mean out-mean.timeline
    cmp -s "$talk.mean-this.txt" "$talk.mean-other.txt" && echo same || echo DIFFERENT
}

pr() { # matched detected known -> "P R"
    awk -v m="$1" -v d="$2" -v k="$3" 'BEGIN {
        printf "%5.3f %5.3f", (d ? m / d : 1), (k ? m / k : 1) }'
}

run_tessary() { # talk out-dir options...
    local talk=$1 out=$2; shift 2
    rm -rf "$out"
    "$tessary" --input "$talk.mp4" --out "$out" "$@" 2>/dev/null
}

{
    echo "tessary quality benchmark, $(date -u +%Y-%m-%dT%H:%MZ), $(nproc) cores"
    echo "change times matched within 1.5 s; P = precision, R = recall, n = changes found / known"
    printf '%-16s %-22s %-22s %-22s %-22s\n' talk "defaults" "defaults + talk opts" "robust + talk opts" \
        "robust, no option"
} | tee results-quality.txt
for talk in "${talks[@]}"; do
    read -r -a extra < "$talk.args" || extra=()
    line=$(printf '%-16s' "$talk")
    modes=(plain plain-args robust robust-bare)
    [ "$defaults_only" = 1 ] && modes=(plain)
    for mode in "${modes[@]}"; do
        case $mode in
            plain) opts=() ;;
            plain-args) opts=("${extra[@]}") ;;
            robust) opts=(--compare robust "${extra[@]}") ;;
            robust-bare) opts=(--compare robust) ;;
        esac
        if [ ${#extra[@]} -eq 0 ] && [ "$mode" = plain-args ]; then
            cp "$talk.plain.timeline" "$talk.$mode.timeline"
        elif [ ${#extra[@]} -eq 0 ] && [ "$mode" = robust-bare ]; then
            cp "$talk.robust.timeline" "$talk.$mode.timeline"
        else
            run_tessary "$talk" "out-$mode" "${opts[@]}" > "$talk.$mode.timeline"
        fi
        read -r m d k < <(score "$talk.changes" < "$talk.$mode.timeline")
        line+=$(printf ' P %s R %s n %3d/%-3d' "$(pr "$m" "$d" "$k" | cut -d' ' -f1)" \
            "$(pr "$m" "$d" "$k" | cut -d' ' -f2)" "$d" "$k")
    done
    [ -s "$talk.videos" ] && line+=" video $(videos_ok "$talk.videos" < "$talk.plain.timeline")"
    [ -n "$mean_against" ] && line+=" mean $(same_as_other "$talk")"
    echo "$line" | tee -a results-quality.txt
done
{
    for seeds in 1-3 4-5; do
        echo "Spread over seeds $seeds at the defaults (lowest precision and recall of each kind):"
        for kind in "${kinds[@]}"; do
            lowest=$(grep -E "^$kind-[$seeds] " results-quality.txt | awk '{
                    p = $3; r = $5   # the first group: the defaults
                    if (NR == 1 || p < lp) lp = p
                    if (NR == 1 || r < lr) lr = r
                } END { if (NR) printf "P %s R %s", lp, lr }')
            if [ -n "$lowest" ]; then printf '  %-10s %s\n' "$kind" "$lowest"; fi
        done
    done
} | tee -a results-quality.txt
[ "$defaults_only" = 1 ] && exit 0

# ------------------------------------------------------------------- timing
"$root/bench/tessary-cost.sh" --runs "$runs" --sampling camera-strong clean | tee -a results-quality.txt
