#!/usr/bin/env bash
# Benchmark of quorrin on a generated speech-like recording (a voiced tone
# that comes and goes, with pauses of varied length and a faint noise floor),
# 10 minutes and 3 hours long, as WAV and as MP3. For each file it measures:
#   - peak resident memory of a whole quorrin run (/usr/bin/time -v; this is
#     the largest of quorrin and the ffmpeg runs it starts) and of quorrin's
#     own process (VmHWM, printed by quorrin-splitbench);
#   - the split search (decoding and scanning, timed inside
#     quorrin-splitbench) against a bare
#     `ffmpeg -i IN -f f32le -ac C -ar R - > /dev/null` of the same file, and
#     against the same decode piped into `cat > /dev/null` (the cost of the
#     pipe alone);
#   - the time of writing the parts (a whole quorrin run minus its split
#     search) as a multiple of one bare decode.
# Timings are the median of RUNS runs (default 3); the machine should be
# otherwise idle.
#
# Usage: bench/quorrin-bench.sh [BUILD_DIR]
#   BUILD_DIR holds quorrin and quorrin-splitbench (default: build/audio-splitter).
# Environment: RUNS (default 3), CHANNELS (default 1), RATE (default 44100),
#   LENGTHS (default "600 10800" seconds), FORMATS (default "wav mp3").
# Generated files are cached in bench/work/quorrin/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build/audio-splitter}" && pwd)
quorrin=$build/quorrin
splitbench=$build/quorrin-splitbench
runs=${RUNS:-3}
channels=${CHANNELS:-1}
rate=${RATE:-44100}
lengths=${LENGTHS:-600 10800}
formats=${FORMATS:-wav mp3}
work=$root/bench/work/quorrin
mkdir -p "$work"

for tool in "$quorrin" "$splitbench" ffmpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# Speech-like sound: a 180 Hz voice with two harmonics, its loudness moving
# at a syllable rate, switched off where three slow waves sum below a limit,
# which gives pauses from a fraction of a second to a few seconds.
voice='0.3*(0.55+0.45*sin(2*PI*3.7*t))*(sin(2*PI*180*t)+0.5*sin(2*PI*360*t+1)+0.25*sin(2*PI*540*t+2))/1.75'
gate='gt(sin(2*PI*t/7.3)+0.8*sin(2*PI*t/2.9)+0.5*sin(2*PI*t/1.13),-0.9)'
noise='0.001*(2*random(0)-1)'
expression="$voice*$gate+$noise"
if [ "$channels" -eq 2 ]; then expression="$expression|$expression"; fi

base=speech-${rate}-${channels}ch
ten=$work/$base-600.wav
if [ ! -s "$ten" ]; then
    echo "generating $ten" >&2
    ffmpeg -hide_banner -loglevel error -y -f lavfi -i "aevalsrc='$expression':s=$rate:d=600" \
        -c:a pcm_s16le "$ten.tmp.wav"
    mv "$ten.tmp.wav" "$ten"
fi

recording() { # length format -> path, made on first use
    local length=$1 format=$2
    local wav=$work/$base-$length.wav
    if [ ! -s "$wav" ]; then
        echo "generating $wav" >&2
        # Longer recordings repeat the 10-minute one.
        ffmpeg -hide_banner -loglevel error -y -stream_loop $((length / 600 - 1)) -i "$ten" -c copy "$wav.tmp.wav"
        mv "$wav.tmp.wav" "$wav"
    fi
    if [ "$format" = wav ]; then echo "$wav"; return; fi
    local mp3=$work/$base-$length.mp3
    if [ ! -s "$mp3" ]; then
        echo "generating $mp3" >&2
        ffmpeg -hide_banner -loglevel error -y -i "$wav" -c:a libmp3lame -b:a $((64 * channels))k "$mp3.tmp.mp3"
        mv "$mp3.tmp.mp3" "$mp3"
    fi
    echo "$mp3"
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

elapsed() { # command... -> wall seconds
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc -l
}

bareDecode() {
    ffmpeg -hide_banner -loglevel error -i "$1" -f f32le -ac "$channels" -ar "$rate" - >/dev/null
}

# The same decode read through a pipe by a reader that does nothing: the
# least any program that reads ffmpeg's output can take.
pipedDecode() {
    ffmpeg -hide_banner -loglevel error -i "$1" -f f32le -ac "$channels" -ar "$rate" - | cat >/dev/null
}

results=$work/results-$base.txt
echo "# $(date -u '+%F %T') runs=$runs load:$(uptime | sed 's/.*load average//')" | tee -a "$results"
printf '%-28s %9s %9s %9s %6s %9s %9s %7s %9s %9s\n' file bare_s piped_s split_s ratio write_s full_s write_x peak_MB own_MB | tee -a "$results"
for length in $lengths; do
    for format in $formats; do
        input=$(recording "$length" "$format")
        bares=() pipes=() splits=() fulls=()
        own=0
        for ((run = 0; run < runs; run++)); do
            bares+=("$(elapsed bareDecode "$input")")
            pipes+=("$(elapsed pipedDecode "$input")")
            line=$("$splitbench" "$input")
            splits+=("$(echo "$line" | awk '{print $3}')")
            own=$(echo "$line" | sed -n 's/.*peak \([0-9]*\) kB.*/\1/p')
        done
        out=$work/parts-$base-$length-$format
        rm -rf "$out"
        for ((run = 0; run < runs; run++)); do
            stats=$(/usr/bin/time -v "$quorrin" --input "$input" --out "$out" 2>&1 >/dev/null)
            fulls+=("$(echo "$stats" | awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' \
                | awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')")
            peak=$(echo "$stats" | awk -F': ' '/Maximum resident set size/ {print $2}')
        done
        bare=$(printf '%s\n' "${bares[@]}" | median)
        piped=$(printf '%s\n' "${pipes[@]}" | median)
        split=$(printf '%s\n' "${splits[@]}" | median)
        full=$(printf '%s\n' "${fulls[@]}" | median)
        write=$(echo "$full - $split" | bc -l)
        printf '%-28s %9.3f %9.3f %9.3f %6.2f %9.2f %9.2f %7.1f %9.1f %9.1f\n' "$(basename "$input")" "$bare" "$piped" "$split" \
            "$(echo "$split / $bare" | bc -l)" "$write" "$full" "$(echo "$write / $bare" | bc -l)" \
            "$(echo "$peak / 1024" | bc -l)" "$(echo "$own / 1024" | bc -l)" | tee -a "$results"
        echo "  bare: ${bares[*]}  piped: ${pipes[*]}  split: ${splits[*]}  full: ${fulls[*]}  parts: $(ls "$out" | wc -l)" | tee -a "$results"
    done
done
echo "results in $results" >&2
