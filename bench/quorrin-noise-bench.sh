#!/usr/bin/env bash
# Cut quality of quorrin on speech with background noise.
#
# Makes (once per material, cached in bench/work/quorrin-noise/) a speech
# recording with espeak-ng: phrases of one to three clauses with short gaps
# inside them (under 0.3 s, never a pause) and known pauses of 0.3 to 2 s
# between them, the speech at -20 dBFS RMS, about 5 minutes, 44100 frames per
# second, mono; then the same recording with pink noise mixed in at each
# noise level (measured RMS of the noise itself), with pink noise rising
# 10 dB over the recording, with a quiet music bed, and in a room with a fan
# hum and clicks and door slams in the pauses. A material is a seed and the
# voices its phrases are spoken with. Splits every file with quorrin in every
# configuration and scores the cuts: inside a known pause, inside a short gap
# of a phrase, inside sounding speech, near a transient, how far the cuts in
# pauses lie from the pause middle, and the shortest part; then sums up each
# recording and configuration over the materials with the spread between
# them.
#
# Usage: bench/quorrin-noise-bench.sh [BUILD_DIR] [-- QUORRIN_OPTIONS...]
#   BUILD_DIR holds quorrin (default: build/audio-splitter). QUORRIN_OPTIONS,
#   when given, are the only configuration, e.g. `-- --quiet-level auto`.
# Environment:
#   MAX_S, TOL_S   --max and --tolerance in seconds (default 30 and 10: many cuts)
#   CONFIGS        configurations separated by "|", "none" for no option
#                  (default "none|--quiet-level -40dB|--quiet-level auto")
#   MATERIALS      seed:voices,... entries separated by spaces (default
#                  "10:en,en-us 2:en+f3,en-us+f4 3:en-gb-x-rp,en-029+f2,en-gb-scotland+m3
#                  4:en-us,en+m3")
#   LEVELS         pink noise levels in dBFS RMS (default "-70 -60 -55 -50 -40 -35 -30")
#   RISE           noise rising from, to, in dBFS RMS (default "-40 -30"; empty: none)
#   MUSIC          music bed level in dBFS RMS (default -35; empty: none)
#   ROOM           room noise level with hum and transients (default -50; empty: none)
#   SECONDS_LONG   length of each recording (default 300)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/audio-splitter}
[ $# -gt 0 ] && shift
[ "${1:-}" = -- ] && shift
quorrin=$build/quorrin
maxS=${MAX_S:-30}
tolS=${TOL_S:-10}
configs=${CONFIGS:-none|--quiet-level -40dB|--quiet-level auto}
[ $# -gt 0 ] && configs="$*"
materials=${MATERIALS:-10:en,en-us 2:en+f3,en-us+f4 3:en-gb-x-rp,en-029+f2,en-gb-scotland+m3 4:en-us,en+m3}
levels=${LEVELS:--70 -60 -55 -50 -40 -35 -30}
rise=${RISE--40 -30}
music=${MUSIC--35}
room=${ROOM--50}
seconds=${SECONDS_LONG:-300}
work=$root/bench/work/quorrin-noise
tool=$root/bench/quorrin-noise.py

for program in espeak-ng ffmpeg python3; do
    command -v "$program" >/dev/null || {
        echo "missing: $program (Debian: apt-get install $program)" >&2
        exit 1
    }
done
if [ ! -x "$quorrin" ]; then
    echo "missing: $quorrin (build it first)" >&2
    exit 1
fi
mkdir -p "$work"

materialDir() { # seed:voices -> folder of its recordings, made on first use
    local seed=${1%%:*} voices=${1#*:}
    local dir=$work/$seed-$(echo "$voices" | tr ',+' '__')-$seconds
    local stamp=$dir/made-$(echo "$levels|$rise|$music|$room" | tr ' |' '_:')
    if [ ! -e "$stamp" ]; then
        rm -rf "$dir"
        python3 "$tool" make "$dir" --seconds "$seconds" --seed "$seed" --voices "$voices" \
            --levels "$levels" --rise "$rise" --music "$music" --room "$room"
        touch "$stamp"
    fi
    echo "$dir"
}

results=$work/results.txt
record=$work/record-$(date -u '+%Y%m%d-%H%M%S').jsonl
{
    echo "# $(date -u '+%F %T') max ${maxS}s tolerance ${tolS}s, configurations: $configs;" \
        "load:$(uptime | sed 's/.*load average//')"
    python3 "$tool" header
} | tee -a "$results"

IFS='|' read -r -a configList <<<"$configs"
for material in $materials; do
    dir=$(materialDir "$material")
    mapfile -t files < <(python3 "$tool" files "$dir")
    for name in "${files[@]}"; do
        for config in "${configList[@]}"; do
            options=()
            [ "$config" != none ] && read -r -a options <<<"$config"
            out=$dir/parts
            rm -rf "$out"
            "$quorrin" --input "$dir/$name.wav" --out "$out" --max "${maxS}s" --tolerance "${tolS}s" \
                "${options[@]}" >"$dir/listing.txt" || {
                echo "quorrin failed on $dir/$name.wav with options: $config" >&2
                exit 1
            }
            python3 "$tool" score "$dir" "$dir/listing.txt" --label "${material%%:*} $name $config" \
                --max "$maxS" --tolerance "$tolS" --record "$record" --material "$material" --file "$name" \
                --config "$config" | tee -a "$results"
            rm -rf "$out"
        done
    done
done
python3 "$tool" summary "$record" | tee -a "$results"
echo "results in $results, rows in $record" >&2
