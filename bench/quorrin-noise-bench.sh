#!/usr/bin/env bash
# Cut quality of quorrin on speech with background noise.
#
# Makes (once, cached in bench/work/quorrin-noise/) a speech recording with
# espeak-ng: phrases of one to three clauses with short gaps inside them
# (under 0.3 s, never a pause) and known pauses of 0.3 to 2 s between them,
# the speech at -20 dBFS RMS, about 5 minutes, 44100 frames per second, mono;
# then the same recording with pink noise mixed in at each noise level
# (measured RMS of the noise itself). Splits every file with quorrin and
# scores the cuts: inside a known pause, inside a short gap of a phrase, or
# inside sounding speech, and how far the cuts in pauses lie from the pause
# middle.
#
# Usage: bench/quorrin-noise-bench.sh [BUILD_DIR] [-- QUORRIN_OPTIONS...]
#   BUILD_DIR holds quorrin (default: build/audio-splitter). QUORRIN_OPTIONS
#   are added to every quorrin run, e.g. `-- --quiet-level -40dB` or
#   `-- --quiet-level auto`.
# Environment:
#   MAX_S, TOL_S   --max and --tolerance in seconds (default 30 and 10: many cuts)
#   LEVELS         noise levels in dBFS RMS (default "-70 -60 -55 -50 -40 -35 -30")
#   SECONDS_LONG   length of the recording (default 300)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/audio-splitter}
[ $# -gt 0 ] && shift
[ "${1:-}" = -- ] && shift
extra=("$@")
quorrin=$build/quorrin
maxS=${MAX_S:-30}
tolS=${TOL_S:-10}
levels=${LEVELS:--70 -60 -55 -50 -40 -35 -30}
seconds=${SECONDS_LONG:-300}
work=$root/bench/work/quorrin-noise
tool=$root/bench/quorrin-noise.py

for program in espeak-ng ffmpeg python3; do
    command -v "$program" >/dev/null || {
        echo "missing: $program (Debian: apt-get install $program)" >&2
        exit 1
    }
done
if [ "${QUORRIN:-1}" != 0 ] && [ ! -x "$quorrin" ]; then
    echo "missing: $quorrin (build it first)" >&2
    exit 1
fi

stamp=$work/made-$seconds-$(echo "$levels" | tr ' ' '_')
if [ ! -e "$stamp" ]; then
    rm -rf "$work"
    mkdir -p "$work"
    python3 "$tool" make "$work" --seconds "$seconds" --levels "$levels"
    touch "$stamp"
fi

files=(clean)
for level in $levels; do files+=("noise$level"); done

results=$work/results.txt
{
    echo "# $(date -u '+%F %T') max ${maxS}s tolerance ${tolS}s, quorrin options: ${extra[*]:-(none)}"
    python3 "$tool" header
} | tee -a "$results"

for name in "${files[@]}"; do
    out=$work/parts-$name
    rm -rf "$out"
    "$quorrin" --input "$work/$name.wav" --out "$out" --max "${maxS}s" --tolerance "${tolS}s" \
        "${extra[@]}" >"$work/listing.txt" || {
        echo "quorrin failed on $name.wav with options: ${extra[*]:-(none)}" >&2
        exit 1
    }
    python3 "$tool" score "$work" "$work/listing.txt" --label "quorrin $name ${extra[*]}" \
        --max "$maxS" --tolerance "$tolS" | tee -a "$results"
    rm -rf "$out"
done
echo "results in $results" >&2
