#!/usr/bin/env bash
# Cut quality of quorrin on speech with background noise.
#
# Makes (once per material, cached in bench/work/quorrin-noise/) a speech
# recording with espeak-ng: phrases of one to three clauses with short gaps
# inside them (under 0.3 s, never a pause) and known pauses of 0.3 to 2 s
# between them, the speech at -20 dBFS RMS, 44100 frames per second, mono;
# then the same recording in rooms. A material is a seed and the voices its
# phrases are spoken with; materials come in three sets:
#   noise  about 5 minutes: pink noise mixed in at each noise level
#          (measured RMS of the noise itself), pink noise rising 10 dB over
#          the recording, a quiet music bed, and a room with a fan hum and
#          clicks and door slams in the pauses;
#   rooms  about 10 minutes: noise rising from -50 to -25 dBFS, two
#          speakers 12 dB apart, applause bursts, two recordings joined with
#          a step of 15 dB in the noise floor, a music intro of two minutes,
#          and a drifting fan with clicks;
#   long   about 17 minutes: pink noise at -45, -40, -35 and -30 dBFS, the
#          drifting fan and the music bed (long enough for --max 10m).
# Splits every file with quorrin in every window setting and configuration
# and scores the cuts: inside a known pause, inside a short gap of a phrase,
# inside sounding speech, inside music without speech, forced at max +
# tolerance, near a transient, how far the cuts in pauses lie from the pause
# middle, and the shortest part; then sums up each recording, setting and
# configuration over the materials with the spread between them.
#
# Usage: bench/quorrin-noise-bench.sh [BUILD_DIR] [-- QUORRIN_OPTIONS...]
#   BUILD_DIR holds quorrin (default: build/audio-splitter). QUORRIN_OPTIONS,
#   when given, are the only configuration, e.g. `-- --quiet-level auto`.
# Environment:
#   SETTINGS       window settings separated by "|": max and tolerance in
#                  seconds, then any further options, e.g. "30 10|10 3|600 60
#                  --format mp3 --max-size 25M" (default "MAX_S TOL_S")
#   MAX_S, TOL_S   --max and --tolerance in seconds (default 30 and 10: many cuts)
#   CONFIGS        configurations separated by "|", "none" for no option
#                  (default "none|--quiet-level -40dB|--quiet-level auto")
#   SETS           the material sets to use (default "noise rooms long")
#   MATERIALS      the noise set: seed:voices,... entries separated by spaces
#                  (default "10:en,en-us 2:en+f3,en-us+f4 3:en-gb-x-rp,en-029+f2,en-gb-scotland+m3
#                  4:en-us,en+m3")
#   LEVELS         its pink noise levels in dBFS RMS (default "-70 -60 -55 -50 -45 -40 -35 -30")
#   RISE           its noise rising from, to, in dBFS RMS (default "-40 -30"; empty: none)
#   MUSIC          its music bed level in dBFS RMS (default -35; empty: none)
#   ROOM           its room noise level with hum and transients (default -50; empty: none)
#   SECONDS_LONG   the length of its recordings (default 300)
#   ROOM_MATERIALS the rooms set (default "21:en,en-us 22:en+f3,en-gb-x-rp 23:en-us+m3,en-029+f2"),
#                  ROOM_SECONDS long each (default 600)
#   LONG_MATERIALS the long set (default "30:en,en-us+f2,en-gb-x-rp"), LONG_SECONDS long each
#                  (default 1020)
#   COMPARE        another quorrin (an older build): every recording is also
#                  split by it at its defaults and by this one with
#                  --quiet-level 0.005, in each setting, and the listings and
#                  the part files are compared byte for byte
#   MAKE_ONLY      1: make the material and stop
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/audio-splitter}
[ $# -gt 0 ] && shift
[ "${1:-}" = -- ] && shift
quorrin=$build/quorrin
settings=${SETTINGS:-${MAX_S:-30} ${TOL_S:-10}}
configs=${CONFIGS:-none|--quiet-level -40dB|--quiet-level auto}
[ $# -gt 0 ] && configs="$*"
sets=${SETS:-noise rooms long}
materials=${MATERIALS:-10:en,en-us 2:en+f3,en-us+f4 3:en-gb-x-rp,en-029+f2,en-gb-scotland+m3 4:en-us,en+m3}
levels=${LEVELS--70 -60 -55 -50 -45 -40 -35 -30}
rise=${RISE--40 -30}
music=${MUSIC--35}
room=${ROOM--50}
seconds=${SECONDS_LONG:-300}
roomMaterials=${ROOM_MATERIALS:-21:en,en-us 22:en+f3,en-gb-x-rp 23:en-us+m3,en-029+f2}
roomSeconds=${ROOM_SECONDS:-600}
longMaterials=${LONG_MATERIALS:-30:en,en-us+f2,en-gb-x-rp}
longSeconds=${LONG_SECONDS:-1020}
compare=${COMPARE:-}
work=$root/bench/work/quorrin-noise
tool=$root/bench/quorrin-noise.py

for program in espeak-ng ffmpeg python3; do
    command -v "$program" >/dev/null || {
        echo "missing: $program (Debian: apt-get install $program)" >&2
        exit 1
    }
done
if [ ! -x "$quorrin" ] && [ "${MAKE_ONLY:-}" != 1 ]; then
    echo "missing: $quorrin (build it first)" >&2
    exit 1
fi
mkdir -p "$work"

# Every material of the chosen sets, one a line: seed:voices, a tab, its
# length in seconds, a tab, the options that make it separated by "|".
materialList() {
    local entry
    if [[ " $sets " == *" noise "* ]]; then
        for entry in $materials; do
            printf '%s\t%s\t%s\n' "$entry" "$seconds" "--levels|$levels|--rise|$rise|--music|$music|--room|$room"
        done
    fi
    if [[ " $sets " == *" rooms "* ]]; then
        for entry in $roomMaterials; do
            printf '%s\t%s\t%s\n' "$entry" "$roomSeconds" "--levels||--rise|-50 -25|--music||--room||--speakers|12 -50|--applause|-45|--step|-50 -35|--intro|120 -45|--fan|-40"
        done
    fi
    if [[ " $sets " == *" long "* ]]; then
        for entry in $longMaterials; do
            printf '%s\t%s\t%s\n' "$entry" "$longSeconds" "--levels|-45 -40 -35 -30|--rise||--music|-35|--room||--fan|-40"
        done
    fi
}

materialDir() { # seed:voices seconds options... -> folder of its recordings, made on first use
    local seed=${1%%:*} voices=${1#*:} length=$2
    shift 2
    local dir=$work/$seed-$(echo "$voices" | tr ',+' '__')-$length
    local stamp
    stamp=$dir/made-$(echo "$*" | md5sum | cut -c1-12)
    if [ ! -e "$stamp" ]; then
        rm -rf "$dir"
        python3 "$tool" make "$dir" --seconds "$length" --seed "$seed" --voices "$voices" "$@" >&2
        touch "$stamp"
    fi
    echo "$dir"
}

mapfile -t materialLines < <(materialList)
dirs=()
for line in "${materialLines[@]}"; do
    IFS=$'\t' read -r entry length optionText <<<"$line"
    IFS='|' read -r -a makeOptions <<<"$optionText"
    dirs+=("$(materialDir "$entry" "$length" "${makeOptions[@]}")")
done
[ "${MAKE_ONLY:-}" = 1 ] && exit 0

results=$work/results.txt
record=$work/record-$(date -u '+%Y%m%d-%H%M%S').jsonl
{
    echo "# $(date -u '+%F %T') settings: $settings; configurations: $configs; sets: $sets;" \
        "load:$(uptime | sed 's/.*load average//')"
    python3 "$tool" header
} | tee -a "$results"

# Splits $1 into folder $2 with the quorrin $3 and the options after it.
split() {
    local input=$1 out=$2 program=$3
    shift 3
    rm -rf "$out"
    "$program" --input "$input" --out "$out" "$@" >"$out.listing"
}

IFS='|' read -r -a configList <<<"$configs"
IFS='|' read -r -a settingList <<<"$settings"
for index in "${!materialLines[@]}"; do
    material=${materialLines[$index]%%$'\t'*}
    dir=${dirs[$index]}
    mapfile -t files < <(python3 "$tool" files "$dir")
    for setting in "${settingList[@]}"; do
        read -r maxS tolS extra <<<"$setting"
        read -r -a window <<<"--max ${maxS}s --tolerance ${tolS}s ${extra:-}"
        for name in "${files[@]}"; do
            for config in "${configList[@]}"; do
                options=()
                [ "$config" != none ] && read -r -a options <<<"$config"
                split "$dir/$name.wav" "$dir/parts" "$quorrin" "${window[@]}" "${options[@]}" || {
                    echo "quorrin failed on $dir/$name.wav with options: ${window[*]} $config" >&2
                    exit 1
                }
                python3 "$tool" score "$dir" "$dir/parts.listing" --label "${material%%:*} $name $config" \
                    --max "$maxS" --tolerance "$tolS" --record "$record" --material "$material" --file "$name" \
                    --config "$config" --setting "$setting" | tee -a "$results"
            done
            if [ -n "$compare" ]; then
                split "$dir/$name.wav" "$dir/reference" "$compare" "${window[@]}" || {
                    echo "$compare failed on $dir/$name.wav" >&2
                    exit 1
                }
                split "$dir/$name.wav" "$dir/parts" "$quorrin" "${window[@]}" --quiet-level 0.005 || {
                    echo "quorrin failed on $dir/$name.wav with --quiet-level 0.005" >&2
                    exit 1
                }
                # The listings name their folders; the rest must be the same.
                if diff <(sed "s|$dir/reference/||" "$dir/reference.listing") \
                    <(sed "s|$dir/parts/||" "$dir/parts.listing") >/dev/null \
                    && diff -r "$dir/reference" "$dir/parts" >/dev/null; then
                    echo "  same as $compare: ${material%%:*} $name $setting" | tee -a "$results"
                else
                    echo "  DIFFERENT from $compare: ${material%%:*} $name $setting" | tee -a "$results"
                fi
            fi
        done
    done
    rm -rf "$dir/parts" "$dir/parts.listing" "$dir/reference" "$dir/reference.listing"
done
python3 "$tool" summary "$record" | tee -a "$results"
echo "results in $results, rows in $record" >&2
