#!/usr/bin/env bash
# Fails, naming them, when a function of the programs (their own sources
# that git tracks, not their tests) runs over 80 lines or takes more than 6
# parameters, as clang-tidy's readability-function-size counts them. Reads
# the compile commands of a build configured with
# -DCMAKE_EXPORT_COMPILE_COMMANDS=ON (default: build-strict/, as
# scripts/test.sh makes it).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build-strict}
cd "$root"
if [ ! -f "$build/compile_commands.json" ]; then
    echo "check-size.sh: no $build/compile_commands.json; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
    exit 1
fi
tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
    echo "check-size.sh: clang-tidy is not installed; scripts/setup.sh installs it" >&2
    exit 1
fi
mapfile -d '' files < <(git ls-files -z -- 'slide-extractor/*.cpp' 'audio-splitter/*.cpp' \
    'transcript-converter/*.cpp' 'common/*.cpp' ':!:*/tests/*')
echo "== Checking the size of the functions in ${#files[@]} sources (80 lines, 6 parameters)"
config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 80},
    {key: readability-function-size.ParameterThreshold, value: 6}]}'
# Two files at a time: each clang-tidy run is one process on one core. The
# compiler's own warnings are the strict build's business (clang words
# -Wconversion more widely than g++), so -w leaves only this check and what
# keeps a file from being read at all.
findings=$(printf '%s\0' "${files[@]}" | xargs -0 -n 4 -P 2 "$tidy" -p "$build" --quiet --extra-arg=-w \
    --checks='-*,readability-function-size' --config="$config" 2>/dev/null | grep -E 'error:|warning:|note:' || true)
if [ -n "$findings" ]; then
    echo "check-size.sh: functions over 80 lines or 6 parameters:" >&2
    printf '%s\n' "$findings" >&2
    exit 1
fi
