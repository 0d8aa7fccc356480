#!/usr/bin/env bash
# Fails, naming the files, when a C++ source of the project differs from what
# clang-format makes of it with the project's .clang-format. Run
# `scripts/check-format.sh --fix` to format them in place.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
mapfile -d '' files < <(git ls-files -z -- '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
    clang-format -i -- "${files[@]}"
    exit 0
fi
echo "== Checking the format of ${#files[@]} sources (.clang-format)"
unformatted=()
for file in "${files[@]}"; do
    if ! clang-format --dry-run --Werror -- "$file" >/dev/null 2>&1; then
        unformatted+=("$file")
    fi
done
if [ ${#unformatted[@]} -gt 0 ]; then
    echo "check-format.sh: not formatted as .clang-format says (scripts/check-format.sh --fix formats them):" >&2
    printf '  %s\n' "${unformatted[@]}" >&2
    exit 1
fi
