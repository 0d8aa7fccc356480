#!/usr/bin/env bash
# Sets the project up if needed, then checks the code is kept as CONTRIBUTING
# says (every source formatted by .clang-format; the programs build with
# conversion and shadowing warnings as errors, in build-strict/; no function
# of theirs over 80 lines or 6 parameters) and runs the whole test suite.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
"$root/scripts/check-format.sh"
echo "== Building the programs with every warning as an error (build-strict/)"
cmake -S "$root" -B "$root/build-strict" -DCMAKE_BUILD_TYPE=Release -DTALKTOOLS_STRICT_WARNINGS=ON \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$root/build-strict" --parallel "$(nproc)" --target tessary quorrin lindrow
"$root/scripts/check-size.sh" "$root/build-strict"
ctest --test-dir "$root/build" --output-on-failure --parallel "$(nproc)"
