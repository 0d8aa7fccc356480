#!/usr/bin/env bash
# Installs what the build, the tests and the sample need (when something is
# missing), then configures and builds the three programs in Release mode into
# build/. Quick when everything is already in place.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

packages=(cmake make g++ qt6-base-dev libpng-dev python3 ffmpeg fonts-dejavu-core mandoc dpkg-dev bash-completion lintian
    parallel python3-jsonschema poppler-utils clang-format clang-tidy pkg-config libtesseract-dev tesseract-ocr-eng
    python3-webvtt espeak-ng openssh-client openssh-server)

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
    echo "setup.sh: this machine is not Debian-like (no apt-get or dpkg-query), so nothing is installed." >&2
    echo "setup.sh: it needs CMake 3.16+, a C++17 compiler, Qt 6.4+ (Core, Gui, Test), libpng, Python 3.11+," >&2
    echo "setup.sh: Tesseract 5 and ffmpeg/ffprobe;" >&2
    echo "setup.sh: configuring with what is there." >&2
else
    missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        install_line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}"
        if [ "$(id -u)" -eq 0 ]; then
            sudo=()
        elif command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "setup.sh: missing packages: ${missing[*]}" >&2
            echo "setup.sh: installing them needs root or sudo, and this user has neither. As root, run:" >&2
            echo "  $install_line" >&2
            exit 1
        fi
        echo "Installing: ${missing[*]}"
        echo "${sudo[*]:+${sudo[*]} }sh -c '$install_line'"
        "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive sh -c "$install_line"
    fi
fi

echo "Configuring the build in $root/build"
if ! configure_output=$(cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=Release 2>&1); then
    printf '%s\n' "$configure_output" >&2
    echo "setup.sh: configuring failed (cmake's output above)" >&2
    exit 1
fi
echo "Building in $root/build"
cmake --build "$root/build" --parallel "$(nproc)"
