#!/usr/bin/env bash
# Regenerates the pictures the README shows, from the demo talk:
#
#   docs/contact-sheet.png    tessary --contact-sheet on the demo's talk.mp4
#   docs/handout.png          the first page of the demo's handout.pdf (tessary --ocr eng
#                             --transcript talk.vtt --pdf), drawn by pdftoppm
#
# Sets the project up and builds it if needed (through scripts/demo.sh, which
# also generates the talk, in a temporary folder removed at the end).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT

echo "== Generating the demo talk in $work (scripts/demo.sh; its output in $work/demo.log)"
if ! "$root/scripts/demo.sh" "$work/talk" > "$work/demo.log" 2>&1; then
    cat "$work/demo.log" >&2
    echo "docs.sh: scripts/demo.sh failed (its output above)" >&2
    exit 1
fi

mkdir -p "$root/docs"
cd "$work/talk"
echo "\$ tessary --input talk.mp4 --out slides --contact-sheet docs/contact-sheet.png"
"$root/build/slide-extractor/tessary" --input talk.mp4 --out slides --contact-sheet "$root/docs/contact-sheet.png"
ls -l "$root/docs/contact-sheet.png"
echo "\$ pdftoppm -f 1 -l 1 -r 72 -png -singlefile handout.pdf docs/handout"
pdftoppm -f 1 -l 1 -r 72 -png -singlefile handout.pdf "$root/docs/handout"
ls -l "$root/docs/handout.png"
