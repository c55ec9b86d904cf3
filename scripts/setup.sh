#!/usr/bin/env bash
# Prepares a Debian bookworm machine (as root) to build and test Travulon:
# installs the build packages and fetches the JUCE 8 module sources into the
# build tree. Safe to run again; it does only what is still missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TRAVULON_DEPS_DIR:-$root/build/deps}"
juce_suite="trixie"
juce_mirror="http://deb.debian.org/debian"

packages=(
    g++ cmake ninja-build pkg-config ccache
    libgtest-dev libgmock-dev libbenchmark-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libasound2-dev libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
    libgl1-mesa-dev libglu1-mesa-dev
    zlib1g-dev libpng-dev libjpeg-dev libflac-dev libogg-dev libvorbis-dev
    xvfb xauth python3 dpkg-dev
)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# JUCE 8 is only in Debian's newer suite. Its two source packages are fetched
# with a private sources list and lists folder, so the machine's own apt
# configuration is never touched, and unpacked with dpkg -x.
fetch_juce() {
    if [ -f "$deps/juce/version" ] && [ -d "$deps/juce/modules/juce_core" ]; then
        echo "setup: JUCE $(cat "$deps/juce/version") already present"
        return 0
    fi
    local work="$deps/juce-apt"
    rm -rf "$work" "$deps/juce"
    mkdir -p "$work/lists/partial" "$work/archives/partial" "$work/debs"
    echo "deb $juce_mirror $juce_suite main" > "$work/sources.list"
    local opts=(
        -o "Dir::Etc::sourcelist=$work/sources.list"
        -o "Dir::Etc::sourceparts=/dev/null"
        -o "Dir::State::Lists=$work/lists"
        -o "Dir::Cache::Archives=$work/archives"
        -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
        -o "APT::Get::List-Cleanup=0" -o "APT::Sandbox::User=root"
    )
    if ! apt-get "${opts[@]}" -qq update; then
        echo "setup: ERROR: could not read the package lists of Debian '$juce_suite' from $juce_mirror" >&2
        exit 1
    fi
    local version
    version="$(apt-cache "${opts[@]}" show juce-modules-source 2>/dev/null | awk '/^Version:/ {print $2; exit}')"
    case "$version" in
        8.0.*) ;;
        *) echo "setup: ERROR: Debian '$juce_suite' offers juce-modules-source '${version:-none}', JUCE 8.0.x is needed" >&2; exit 1 ;;
    esac
    ( cd "$work/debs" && apt-get "${opts[@]}" -qq download juce-modules-source-data juce-modules-source ) || {
        echo "setup: ERROR: downloading the JUCE $version packages failed" >&2; exit 1; }
    mkdir -p "$work/tree"
    for deb in "$work"/debs/*.deb; do dpkg -x "$deb" "$work/tree"; done

    local modules cmake_dir
    modules="$(dirname "$(find "$work/tree" -type d -name juce_core -path '*modules*' | head -n 1)")"
    cmake_dir="$(dirname "$(find "$work/tree" -name JUCEUtils.cmake | head -n 1)")"
    if [ ! -d "$modules/juce_core" ] || [ ! -f "$cmake_dir/JUCEModuleSupport.cmake" ]; then
        echo "setup: ERROR: the JUCE packages did not hold the modules and CMake helpers where expected" >&2
        exit 1
    fi
    mkdir -p "$deps/juce"
    cp -a "$modules" "$deps/juce/modules"
    cp -a "$cmake_dir" "$deps/juce/cmake"
    echo "${version%%[-+]*}" > "$deps/juce/version"
    rm -rf "$work"
    echo "setup: using JUCE $(cat "$deps/juce/version") from Debian '$juce_suite'"
}

install_packages
fetch_juce
