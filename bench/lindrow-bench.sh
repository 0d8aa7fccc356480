#!/usr/bin/env bash
# Benchmark of lindrow's time and peak memory on generated transcripts:
#   - cues-100M, cues-1G: ordinary cues (a timecode line, two lines of text of
#     some 70 characters with '&' and '<' to escape, a blank line), 100 MB
#     and 1 GB, CRLF line ends, the times rising by one frame a cue;
#   - line-100M, line-1G: one timecode line, then one single line of text of
#     100 MB or 1 GB (words with '&' to escape), the case that decides the
#     memory bound.
# Each file is converted file to file (--input FILE --output FILE) and from
# a pipe to a pipe (cat FILE | lindrow --input - --output - | cat > FILE),
# where standard input is first copied to TMPDIR (set to bench/work/lindrow).
# /usr/bin/time -v gives the wall time and the peak resident memory of
# lindrow's own process; the table also gives the peak less twice the
# longest line of the file (what the memory bound leaves for a constant) and
# the peak against the longest line (for lines of 1 MB or more). The two forms must give the same bytes (checked with
# cmp). With BEFORE=path, an earlier lindrow is measured on the 100 MB files
# too (file to file), for comparison; beware that one that holds whole files
# needs some ten times a file's size.
#
# Usage: bench/lindrow-bench.sh [BUILD_DIR]
#   BUILD_DIR is the top build folder (default: build); lindrow is built in
#   it first.
# Environment: SIZES (default "100M 1G"), KINDS (default "cues line"),
#   FORMS (default "file pipe"), BEFORE (an earlier lindrow binary), KEEP=1
#   keeps the outputs. Generated transcripts are cached in bench/work/lindrow/
#   (about 2.2 GB); the outputs and the copy of standard input take as much
#   again while a run lasts.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
buildRoot=$(cd "${1:-$root/build}" && pwd)
cmake --build "$buildRoot" --parallel 2 --target lindrow >/dev/null
lindrow=$buildRoot/transcript-converter/lindrow
sizes=${SIZES:-100M 1G}
kinds=${KINDS:-cues line}
forms=${FORMS:-file pipe}
work=$root/bench/work/lindrow
mkdir -p "$work"
export TMPDIR=$work

for tool in "$lindrow" /usr/bin/time awk cmp wc; do
    command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

bytes() {
    case $1 in
        100M) echo 100000000 ;;
        1G) echo 1000000000 ;;
        *) echo "unknown size: $1" >&2; exit 1 ;;
    esac
}

# Cues until the file holds at least `limit` bytes; a cue is some 170 bytes.
makeCues() {
    local limit=$1 file=$2
    awk -v limit="$limit" 'BEGIN {
        size = 0
        for (i = 0; size < limit; i++) {
            s = i; e = i + 1
            line = sprintf("%02d:%02d:%02d:%02d - %02d:%02d:%02d:%02d\r\n", int(s / 90000), int(s / 1500) % 60,
                           int(s / 25) % 60, s % 25, int(e / 90000), int(e / 1500) % 60, int(e / 25) % 60, e % 25)
            line = line sprintf("Sentence number %d of the talk, where the speaker says this & that.\r\n", i)
            line = line sprintf("  A second line of text for cue %d, with <angle> brackets.\r\n\r\n", i)
            printf "%s", line
            size += length(line)
        }
    }' > "$file"
}

makeLine() {
    local limit=$1 file=$2
    {
        printf '00:00:01:00 - 00:00:02:00\n'
        # yes ends by SIGPIPE, outside the pipeline's status.
        head -c "$limit" < <(yes 'spoken words & more') | tr '\n' ' '
        printf '\n'
    } > "$file"
}

# In characters, which are bytes here; constant memory whatever the line.
longestLine() {
    wc -L < "$1"
}

# Prints "seconds peak_kB" of one run; the command's own output is dropped.
measure() {
    local stats=$work/time.txt
    if ! /usr/bin/time -v -o "$stats" "$@" >/dev/null 2>"$work/stderr.txt"; then
        echo "failed: $*" >&2
        tail -n 5 "$work/stderr.txt" >&2
        exit 1
    fi
    local elapsed peak
    elapsed=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$stats")
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$stats")
    awk -v t="$elapsed" -v p="$peak" 'BEGIN { n = split(t, part, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + part[i]; printf "%.2f %d\n", s, p }'
}

# Sizes in MB of 10^6 bytes; over_2x_MB is the peak less twice the longest
# line, the constant the bound allows.
row() {
    local name=$1 form=$2 size=$3 longest=$4 seconds=$5 peak=$6
    awk -v n="$name" -v f="$form" -v s="$size" -v l="$longest" -v t="$seconds" -v p="$peak" 'BEGIN {
        peak = p * 1024
        ratio = l >= 1e6 ? sprintf("%.2f", peak / l) : "-"
        printf "| %s | %s | %.1f | %.6f | %.2f | %.1f | %.1f | %s |\n", n, f, s / 1e6, l / 1e6, t, peak / 1e6,
               (peak - 2 * l) / 1e6, ratio
    }'
}

echo "lindrow: $lindrow"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '00:00:01:00 - 00:00:02:00\nwords\n' > "$work/tiny.txt"
echo "peak_MB of a two-line transcript: $(measure "$lindrow" --input "$work/tiny.txt" --output "$work/tiny.vtt" |
    awk '{ printf "%.1f", $2 * 1024 / 1e6 }')"
rm -f "$work/tiny.txt" "$work/tiny.vtt"
echo
echo "| transcript | form | size_MB | longest_line_MB | seconds | peak_MB | over_2x_MB | peak/longest |"
echo "|---|---|---|---|---|---|---|---|"
for kind in $kinds; do
    for size in $sizes; do
        name=$kind-$size
        input=$work/$name.txt
        if [ ! -s "$input" ]; then
            if [ "$kind" = cues ]; then makeCues "$(bytes "$size")" "$input.part"; else makeLine "$(bytes "$size")" "$input.part"; fi
            mv "$input.part" "$input"
        fi
        fileSize=$(stat -c %s "$input")
        longest=$(longestLine "$input")
        reference=
        for form in $forms; do
            output=$work/$name.$form.vtt
            if [ "$form" = file ]; then
                result=$(measure "$lindrow" --input "$input" --output "$output")
            else
                result=$(measure sh -c 'cat "$1" | "$2" --input - --output - > "$3"' sh "$input" "$lindrow" "$output")
            fi
            # For the pipe, /usr/bin/time reports the largest of the shell, cat and lindrow.
            row "$name" "$form" "$fileSize" "$longest" $result
            if [ -n "$reference" ]; then
                cmp -s "$reference" "$output" || { echo "the $form output differs from the file output" >&2; exit 1; }
                [ "${KEEP:-0}" = 1 ] || rm -f "$output"
            else
                reference=$output
            fi
        done
        if [ -n "${BEFORE:-}" ] && [ "$size" = 100M ]; then
            before=$work/$name.before.vtt
            result=$(measure "$BEFORE" --input "$input" --output "$before")
            row "$name" "before" "$fileSize" "$longest" $result
            cmp -s "$reference" "$before" || echo "the earlier lindrow gives other bytes for $name" >&2
            rm -f "$before"
        fi
        [ "${KEEP:-0}" = 1 ] || rm -f "$reference"
    done
done
