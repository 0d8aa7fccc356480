#!/usr/bin/env bash
# Benchmark of quorrin on a generated speech-like recording (a voiced tone
# that comes and goes, with pauses of varied length and a faint noise floor),
# 10 minutes and 3 hours long, as WAV and as MP3. For each file it measures,
# against one plain decode (`ffmpeg -i IN -f f32le -ac C -ar R - > /dev/null`):
#   - the whole quorrin run (probe, split search, writing, listing), timed
#     from outside with /usr/bin/time -v, which also gives its peak resident
#     memory (the largest of quorrin and the ffmpeg runs it starts);
#   - the split search and the writing of the parts, each timed inside
#     quorrin-splitbench (each from a decoding run of its own, with quorrin's
#     scanner, part stream and frame counts; quorrin runs both from one
#     decode, which its "one run" line times), at the default options
#     (--max 5m --tolerance 1m) and, for the writing, also at --max 20s
#     --tolerance 5s (about 15 times as many parts);
#   - the peak resident memory of quorrin's own process (VmHWM, printed by
#     quorrin-splitbench).
# Then, on the 3-hour files, the split search with --quiet-level auto
# against the default search: runs alternate between the two (so a change
# in the machine's load hits both alike), and the table gives the median
# times, their ratio, and the peak memory of each.
# Then (section "formats", on FORMAT_LENGTHS, default the 3-hour MP3) the
# whole quorrin run at the default options for each --format against one
# plain decode, alternating within each round (decode, wav, flac, mp3, opus,
# decode, ...), with the median times, their ratio to the decode, the total
# size of the parts, the largest part, the number of parts and the peak
# memory; and the same with --max-size 25M (MAX_SIZE), with the largest part
# checked against the cap.
# Then (section "cost", on COST_LENGTHS, default the 3-hour MP3) the processor
# time (user + system, of the program and every child it waited for, from
# /usr/bin/time) of whole quorrin runs per --format against ffmpeg's own
# segmenting encode of the whole recording at the same settings (the segment
# muxer, 5-minute segments, the same codec and bitrate: FLAC, 64k MP3, 32k
# Opus per channel) and, for WAV, against one plain decode; runs alternate
# within each round (decode, wav, then for each format ffmpeg's encode and
# quorrin's), and the table gives the medians and their ratios. Then the
# same quorrin runs with --max 1h --tolerance 20s --max-size COST_SIZE
# (default 25M), with the largest part, and for every format the smallest
# part but the last as a share of the cap.
# Timings are the median of RUNS runs (default 3); the machine should be
# otherwise idle.
#
# Usage: bench/quorrin-bench.sh [BUILD_DIR]
#   BUILD_DIR is the top build folder (default: build); quorrin and the
#   bench-only quorrin-splitbench (not built by default) are built in it first.
# Environment: RUNS (default 3), CHANNELS (default 1), RATE (default 44100),
#   LENGTHS (default "600 10800" seconds), FORMATS (default "wav mp3"),
#   AUTO_LENGTHS (default 10800: the lengths of the auto comparison),
#   FORMAT_LENGTHS (default 10800), FORMAT_INPUTS (default mp3: the input
#   formats of the formats section), PART_FORMATS (default "wav flac mp3
#   opus"), MAX_SIZE (default 25M; empty: no size runs),
#   SECTIONS (default "table auto formats": which parts to run; also "cost"),
#   COST_LENGTHS (default 10800), COST_FORMATS (default "flac mp3 opus"),
#   COST_SIZE (default 25M; empty: no capped runs).
# Generated files are cached in bench/work/quorrin/.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
buildRoot=$(cd "${1:-$root/build}" && pwd)
cmake --build "$buildRoot" --parallel 2 --target quorrin quorrin-splitbench >/dev/null
quorrin=$buildRoot/audio-splitter/quorrin
splitbench=$buildRoot/bench/quorrin-splitbench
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

# Reads one field of a quorrin-splitbench line: "split search S s: ...",
# "writing S s: N parts, peak K kB".
benchField() { # line regex -> value
    echo "$1" | sed -n "s/$2/\\1/p"
}

ratio() { echo "$1 / $2" | bc -l; }

sections=${SECTIONS:-table auto formats}
autoLengths=${AUTO_LENGTHS:-10800}
results=$work/results-$base.txt
echo "# $(date -u '+%F %T') runs=$runs load:$(uptime | sed 's/.*load average//')" | tee -a "$results"
if [[ " $sections " == *" table "* ]]; then
printf '%-24s %8s %8s %8s %6s %8s %6s %8s %6s %8s %6s %8s %7s %7s %8s\n' file bare_s split_s write_s writ_x one_s one_x \
    full_s full_x w500_s w500/w parts500 parts peak_MB own_MB | tee -a "$results"
for length in $lengths; do
    for format in $formats; do
        input=$(recording "$length" "$format")
        bares=() splits=() writes=() ones=() writes500=() fulls=()
        own=0 parts=0 parts500=0 peak=0
        out=$work/parts-$base-$length-$format
        out500=$work/parts500-$base-$length-$format
        for ((run = 0; run < runs; run++)); do
            bares+=("$(elapsed bareDecode "$input")")

            rm -rf "$out" "$out500" "$out-one" "$out500-one"
            lines=$("$splitbench" "$input" 5m 1m "$out")
            splits+=("$(benchField "$lines" '^split search \([0-9.]*\) s.*')")
            writes+=("$(benchField "$lines" '^writing \([0-9.]*\) s.*')")
            ones+=("$(benchField "$lines" '^one run \([0-9.]*\) s.*')")
            parts=$(benchField "$lines" '^writing [0-9.]* s: \([0-9]*\) parts.*')
            own=$(echo "$lines" | sed -n 's/.*peak \([0-9]*\) kB.*/\1/p' | sort -n | tail -1)

            lines=$("$splitbench" "$input" 20s 5s "$out500")
            writes500+=("$(benchField "$lines" '^writing \([0-9.]*\) s.*')")
            parts500=$(benchField "$lines" '^writing [0-9.]* s: \([0-9]*\) parts.*')

            rm -rf "$out"
            stats=$(/usr/bin/time -v "$quorrin" --input "$input" --out "$out" 2>&1 >/dev/null)
            fulls+=("$(echo "$stats" | awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' \
                | awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }')")
            peak=$(echo "$stats" | awk -F': ' '/Maximum resident set size/ {print $2}')
        done
        rm -rf "$out500" "$out500-one" "$out-one"
        bare=$(printf '%s\n' "${bares[@]}" | median)
        one=$(printf '%s\n' "${ones[@]}" | median)
        split=$(printf '%s\n' "${splits[@]}" | median)
        write=$(printf '%s\n' "${writes[@]}" | median)
        write500=$(printf '%s\n' "${writes500[@]}" | median)
        full=$(printf '%s\n' "${fulls[@]}" | median)
        printf '%-24s %8.3f %8.3f %8.3f %6.2f %8.3f %6.2f %8.3f %6.2f %8.3f %6.2f %8d %7d %7.1f %8.1f\n' "$(basename "$input")" \
            "$bare" "$split" "$write" "$(ratio "$write" "$bare")" "$one" "$(ratio "$one" "$bare")" \
            "$full" "$(ratio "$full" "$bare")" \
            "$write500" "$(ratio "$write500" "$write")" "$parts500" "$parts" \
            "$(echo "$peak / 1024" | bc -l)" "$(echo "$own / 1024" | bc -l)" | tee -a "$results"
        echo "  bare: ${bares[*]}  split: ${splits[*]}  write: ${writes[*]}  one: ${ones[*]}  write500: ${writes500[*]}  full: ${fulls[*]}" \
            | tee -a "$results"
        # Every part decoded and joined must be the recording, sample for sample.
        joined=$(for part in "$out"/part_*.wav; do
            ffmpeg -hide_banner -loglevel error -i "$part" -f s16le -ac "$channels" -ar "$rate" -
        done | md5sum | cut -d' ' -f1)
        whole=$(ffmpeg -hide_banner -loglevel error -i "$input" -f s16le -ac "$channels" -ar "$rate" - | md5sum | cut -d' ' -f1)
        if [ "$joined" = "$whole" ]; then
            echo "  parts join to the recording (md5 $whole)" | tee -a "$results"
        else
            echo "  PARTS DIFFER from the recording: $joined vs $whole" | tee -a "$results"
        fi
    done
done
fi

if [[ " $sections " == *" auto "* ]]; then
    echo "# split search, --quiet-level auto against the default, alternating; load:$(uptime | sed 's/.*load average//')" \
        | tee -a "$results"
    printf '%-24s %9s %9s %7s %10s %10s %6s %6s %6s\n' file default_s auto_s auto_x def_MB auto_MB parts apart level \
        | tee -a "$results"
    for length in $autoLengths; do
        for format in $formats; do
            input=$(recording "$length" "$format")
            defaults=() autos=()
            defPeak=0 autoPeak=0
            for ((run = 0; run < runs; run++)); do
                lines=$("$splitbench" "$input" 5m 1m "" "")
                defaults+=("$(benchField "$lines" '^split search \([0-9.]*\) s.*')")
                defPeak=$(benchField "$lines" '.*peak \([0-9]*\) kB.*')
                parts=$(benchField "$lines" '^split search [0-9.]* s: \([0-9]*\) parts.*')
                lines=$("$splitbench" "$input" 5m 1m "" auto)
                autos+=("$(benchField "$lines" '^split search \([0-9.]*\) s.*')")
                autoPeak=$(benchField "$lines" '.*peak \([0-9]*\) kB.*')
                autoParts=$(benchField "$lines" '^split search [0-9.]* s: \([0-9]*\) parts.*')
                level=$(benchField "$lines" '.*quiet level \([-0-9]*\) dBFS.*')
            done
            def=$(printf '%s\n' "${defaults[@]}" | median)
            auto=$(printf '%s\n' "${autos[@]}" | median)
            printf '%-24s %9.3f %9.3f %7.3f %10.1f %10.1f %6d %6d %6s\n' "$(basename "$input")" "$def" "$auto" \
                "$(ratio "$auto" "$def")" "$(echo "$defPeak / 1024" | bc -l)" "$(echo "$autoPeak / 1024" | bc -l)" \
                "$parts" "$autoParts" "$level" | tee -a "$results"
            echo "  default: ${defaults[*]}  auto: ${autos[*]}  load:$(uptime | sed 's/.*load average//')" | tee -a "$results"
        done
    done
fi
if [[ " $sections " == *" formats "* ]]; then
    partFormats=${PART_FORMATS:-wav flac mp3 opus}
    maxSize=${MAX_SIZE-25M}
    for length in ${FORMAT_LENGTHS:-10800}; do
        for inputFormat in ${FORMAT_INPUTS:-mp3}; do
            input=$(recording "$length" "$inputFormat")
            for sizeOption in "" ${maxSize:+"--max-size $maxSize"}; do
                echo "# whole runs per --format against one plain decode, alternating: $(basename "$input") ${sizeOption:-(no size cap)}; load:$(uptime | sed 's/.*load average//')" \
                    | tee -a "$results"
                printf '%-8s %9s %7s %9s %9s %6s %8s\n' format median_s x_decode total_MB largest_MB parts peak_MB \
                    | tee -a "$results"
                declare -A times=() totals=() largest=() counts=() peaks=()
                bares=()
                for ((run = 0; run < runs; run++)); do
                    bares+=("$(elapsed bareDecode "$input")")
                    for partFormat in $partFormats; do
                        out=$work/formats-$base-$length-$inputFormat-$partFormat
                        rm -rf "$out"
                        # shellcheck disable=SC2086 # the size option is two words or none
                        stats=$(/usr/bin/time -v "$quorrin" --input "$input" --out "$out" --format "$partFormat" \
                            $sizeOption 2>&1 >/dev/null)
                        times[$partFormat]+="$(echo "$stats" | awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' \
                            | awk -F: '{ if (NF == 3) print $1*3600 + $2*60 + $3; else print $1*60 + $2 }') "
                        peaks[$partFormat]=$(echo "$stats" | awk -F': ' '/Maximum resident set size/ {print $2}')
                        totals[$partFormat]=$(find "$out" -name "part_*" -printf '%s\n' | awk '{t += $1} END {print t}')
                        largest[$partFormat]=$(find "$out" -name "part_*" -printf '%s\n' | sort -n | tail -1)
                        counts[$partFormat]=$(find "$out" -name "part_*" | wc -l)
                    done
                done
                bare=$(printf '%s\n' "${bares[@]}" | median)
                printf '%-8s %9.3f %7.2f %9s %9s %6s %8s\n' decode "$bare" 1 - - - - | tee -a "$results"
                for partFormat in $partFormats; do
                    # shellcheck disable=SC2086 # one number per run
                    time=$(printf '%s\n' ${times[$partFormat]} | median)
                    printf '%-8s %9.3f %7.2f %9.1f %9.2f %6d %8.1f\n' "$partFormat" "$time" "$(ratio "$time" "$bare")" \
                        "$(echo "${totals[$partFormat]} / 1000000" | bc -l)" \
                        "$(echo "${largest[$partFormat]} / 1000000" | bc -l)" "${counts[$partFormat]}" \
                        "$(echo "${peaks[$partFormat]} / 1024" | bc -l)" | tee -a "$results"
                    if [ -n "$sizeOption" ]; then
                        cap=${maxSize%[Bb]}
                        capBytes=$(numfmt --from=si "${cap^^}" 2>/dev/null || echo "")
                        if [ -n "$capBytes" ] && [ "${largest[$partFormat]}" -gt "$capBytes" ]; then
                            echo "  PART OVER THE CAP: ${largest[$partFormat]} > $capBytes" | tee -a "$results"
                        fi
                    fi
                done
                echo "  decode: ${bares[*]}" | tee -a "$results"
                for partFormat in $partFormats; do
                    echo "  $partFormat: ${times[$partFormat]}" | tee -a "$results"
                done
                unset times totals largest counts peaks
            done
        done
    done
fi
if [[ " $sections " == *" cost "* ]]; then
    costFormats=${COST_FORMATS:-flac mp3 opus}
    costSize=${COST_SIZE-25M}
    # Processor time of a command: user + system seconds, children included.
    cpu() { # command... -> seconds
        /usr/bin/time -f '%U %S' "$@" 2>&1 >/dev/null | tail -1 | awk '{print $1 + $2}'
    }
    # ffmpeg's own encode of the whole recording into 5-minute segments: the
    # arguments, in segmentArguments, for input, format and folder.
    segmentArguments() {
        local codec=()
        case $2 in
            flac) codec=(-c:a flac) ;;
            mp3) codec=(-c:a libmp3lame -b:a $((64000 * channels))) ;;
            opus) codec=(-c:a libopus -b:a $((32000 * channels)) -ar 48000) ;;
        esac
        rm -rf "$3" && mkdir -p "$3"
        segmentArguments=(-hide_banner -loglevel error -nostdin -i "$1" "${codec[@]}" -f segment -segment_time 300
            "$3/seg%03d.$2")
    }
    for length in ${COST_LENGTHS:-10800}; do
        input=$(recording "$length" mp3)
        echo "# processor time, alternating runs: $(basename "$input"), RUNS=$runs; load:$(uptime | sed 's/.*load average//')" \
            | tee -a "$results"
        declare -A cpus=()
        for ((run = 0; run < runs; run++)); do
            cpus[decode]+="$(cpu ffmpeg -hide_banner -loglevel error -nostdin -i "$input" -f f32le -ac "$channels" \
                -ar "$rate" -) "
            rm -rf "$work/cost-wav"
            cpus[wav]+="$(cpu "$quorrin" --input "$input" --out "$work/cost-wav") "
            for format in $costFormats; do
                segmentArguments "$input" "$format" "$work/cost-ffmpeg-$format"
                cpus[ffmpeg-$format]+="$(cpu ffmpeg "${segmentArguments[@]}") "
                rm -rf "$work/cost-$format"
                cpus[$format]+="$(cpu "$quorrin" --input "$input" --out "$work/cost-$format" --format "$format") "
            done
            echo "  round $((run + 1)) done; load:$(uptime | sed 's/.*load average//')" | tee -a "$results"
        done
        printf '%-14s %10s %8s %s\n' run median_s ratio "seconds of each round" | tee -a "$results"
        decodeCpu=$(printf '%s\n' ${cpus[decode]} | median)
        wavCpu=$(printf '%s\n' ${cpus[wav]} | median)
        printf '%-14s %10.2f %8s %s\n' decode "$decodeCpu" - "${cpus[decode]}" | tee -a "$results"
        printf '%-14s %10.2f %8.3f %s\n' "quorrin wav" "$wavCpu" "$(ratio "$wavCpu" "$decodeCpu")" "${cpus[wav]}" \
            | tee -a "$results"
        for format in $costFormats; do
            ours=$(printf '%s\n' ${cpus[$format]} | median)
            theirs=$(printf '%s\n' ${cpus[ffmpeg-$format]} | median)
            printf '%-14s %10.2f %8s %s\n' "ffmpeg $format" "$theirs" - "${cpus[ffmpeg-$format]}" | tee -a "$results"
            printf '%-14s %10.2f %8.3f %s\n' "quorrin $format" "$ours" "$(ratio "$ours" "$theirs")" "${cpus[$format]}" \
                | tee -a "$results"
        done
        unset cpus
        [ -n "$costSize" ] || continue
        cap=${costSize%[Bb]}
        capBytes=$(numfmt --from=si "${cap^^}")
        echo "# --max 1h --tolerance 20s --max-size $costSize: parts, largest, smallest but the last as a share of the cap" \
            | tee -a "$results"
        for format in wav $costFormats; do
            out=$work/cost-capped-$format
            rm -rf "$out"
            seconds=$(cpu "$quorrin" --input "$input" --out "$out" --format "$format" --max 1h --tolerance 20s \
                --max-size "$costSize")
            sizes=$(find "$out" -name "part_*" | sort | xargs stat -c %s)
            largest=$(echo "$sizes" | sort -n | tail -1)
            smallest=$(echo "$sizes" | head -n -1 | sort -n | head -1)
            printf '%-6s %6.1f s %4d parts, largest %9d (%s the cap), smallest but the last %.3f of the cap\n' \
                "$format" "$seconds" "$(echo "$sizes" | wc -l)" "$largest" \
                "$([ "$largest" -le "$capBytes" ] && echo within || echo ABOVE)" "$(ratio "${smallest:-0}" "$capBytes")" \
                | tee -a "$results"
        done
    done
fi
echo "results in $results" >&2
