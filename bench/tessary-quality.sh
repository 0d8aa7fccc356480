#!/usr/bin/env bash
# How well tessary finds the slide changes of realistic talks, and what the
# robust comparison costs.
#
#   bench/tessary-quality.sh [--runs N]      (default: 3 timed rounds)
#
# The talks come from bench/tessary-talks.sh (made once, cached in
# bench/work/tessary-quality/). For each talk tessary runs
#   - at its defaults (mean comparison, no other option),
#   - at its defaults plus the talk's own options (--ignore for an inset),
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
# no option: robust mode finds what moves all the time by itself.
#
# Then, on the camera-strong and the clean talk, bench/tessary-cost.sh times
# rounds of three commands in turn: tessary robust, tessary at its defaults,
# and ffmpeg's PNG sampling run (the command tessary started before its
# frames came through a pipe); medians are reported with the ratios.
#
# TESSARY=/path/to/tessary overrides the program (default: build/ from
# scripts/setup.sh).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
tessary=${TESSARY:-$root/build/slide-extractor/tessary}
work=$root/bench/work/tessary-quality
runs=3
while [ $# -gt 0 ]; do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        *) echo "usage: $0 [--runs N]" >&2; exit 2 ;;
    esac
done
if [ ! -x "$tessary" ]; then
    echo "tessary not found at $tessary: run scripts/setup.sh first (or set TESSARY)" >&2
    exit 1
fi
"$root/bench/tessary-talks.sh" "$work"
cd "$work"

talks=(clean camera-mild camera-strong inset-small inset-large reveals-pointer compressed
    shake-1 shake-2 shake-3 fade-1 fade-2 fade-3 caption-1 caption-2 caption-3 inset-1 inset-2 inset-3)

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
    for mode in plain plain-args robust robust-bare; do
        case $mode in
            plain) opts=() ;;
            plain-args) opts=("${extra[@]}") ;;
            robust) opts=(--compare robust "${extra[@]}") ;;
            robust-bare) opts=(--compare robust) ;;
        esac
        run_tessary "$talk" "out-$mode" "${opts[@]}" > "$talk.$mode.timeline"
        read -r m d k < <(score "$talk.changes" < "$talk.$mode.timeline")
        line+=$(printf ' P %s R %s n %3d/%-3d' "$(pr "$m" "$d" "$k" | cut -d' ' -f1)" \
            "$(pr "$m" "$d" "$k" | cut -d' ' -f2)" "$d" "$k")
    done
    echo "$line" | tee -a results-quality.txt
done
{
    echo "Spread over the seeds, robust + talk options (lowest precision and recall of the three):"
    for kind in shake fade caption inset; do
        lowest=$(grep -E "^$kind-[0-9]" results-quality.txt | awk '{
                p = $15; r = $17   # the third group: robust + talk options
                if (NR == 1 || p < lp) lp = p
                if (NR == 1 || r < lr) lr = r
            } END { printf "P %s R %s", lp, lr }')
        printf '  %-8s %s\n' "$kind" "$lowest"
    done
} | tee -a results-quality.txt

# ------------------------------------------------------------------- timing
"$root/bench/tessary-cost.sh" --runs "$runs" --sampling camera-strong clean | tee -a results-quality.txt
