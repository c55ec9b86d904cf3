#!/usr/bin/env bash
# Prepares a Debian bookworm machine (as root) to build and test Travulon:
# installs the build packages, fetches the JUCE 8 module sources and the
# open-licence typefaces that the plug-in embeds into the build tree. Safe to run again; it does only what is still missing.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
deps="${TRAVULON_DEPS_DIR:-$root/build/deps}"
juce_suite="trixie"
juce_mirror="http://deb.debian.org/debian"

packages=(
    g++ cmake ninja-build pkg-config ccache lld
    libgtest-dev libgmock-dev libbenchmark-dev libzita-convolver-dev
    libx11-dev libxext-dev libxrandr-dev libxinerama-dev libxcursor-dev libxcomposite-dev
    libfreetype-dev libfontconfig1-dev libcurl4-openssl-dev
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

# The embedded typefaces come from pinned font packages of the npm registry.
# Each package keeps one folder per weight ("700Bold_Italic/DMSans_700Bold_Italic.ttf");
# they are copied to build/deps/fonts under the names the resource table uses
# ("DMSans-BoldItalic.ttf").
font_packages=(
    "@expo-google-fonts/dm-sans@0.4.2 DMSans Black BlackItalic Bold BoldItalic ExtraBold ExtraBoldItalic ExtraLight ExtraLightItalic Italic Light LightItalic Medium MediumItalic Regular SemiBold SemiBoldItalic Thin ThinItalic"
    "@expo-google-fonts/roboto@0.4.3 Roboto Bold Italic Light LightItalic Regular BoldItalic"
    "@expo-google-fonts/roboto-condensed@0.4.2 RobotoCondensed Bold Light Regular"
    "@expo-google-fonts/roboto-mono@0.4.2 RobotoMono Bold Light Regular"
)

# "BoldItalic" -> "700Bold_Italic", "Italic" -> "400Regular_Italic".
font_folder_for() {
    local style="$1" suffix=""
    case "$style" in
        Italic) style="RegularItalic" ;;
    esac
    case "$style" in
        *Italic) suffix="_Italic"; style="${style%Italic}" ;;
    esac
    local weight
    case "$style" in
        Thin) weight=100 ;; ExtraLight) weight=200 ;; Light) weight=300 ;; Regular) weight=400 ;;
        Medium) weight=500 ;; SemiBold) weight=600 ;; Bold) weight=700 ;; ExtraBold) weight=800 ;;
        Black) weight=900 ;;
        *) echo "setup: ERROR: unknown font style $1" >&2; exit 1 ;;
    esac
    echo "${weight}${style}${suffix}"
}

fetch_fonts() {
    local stamp="$deps/fonts/packages" wanted
    wanted="$(printf '%s\n' "${font_packages[@]}")"
    if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
        echo "setup: fonts already present"
        return 0
    fi
    if ! command -v npm >/dev/null 2>&1; then
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm
    fi
    local work="$deps/fonts-npm"
    rm -rf "$work" "$deps/fonts"
    mkdir -p "$work" "$deps/fonts"
    local entry
    for entry in "${font_packages[@]}"; do
        # shellcheck disable=SC2086
        set -- $entry
        local package="$1" family="$2"
        shift 2
        local tarball
        tarball="$(cd "$work" && npm pack --silent "$package" | tail -n 1)"
        if [ ! -f "$work/$tarball" ]; then
            echo "setup: ERROR: could not fetch the font package $package" >&2; exit 1
        fi
        mkdir -p "$work/$family"
        tar -xzf "$work/$tarball" -C "$work/$family"
        local style folder
        for style in "$@"; do
            folder="$(font_folder_for "$style")"
            if [ ! -f "$work/$family/package/$folder/${family}_$folder.ttf" ]; then
                echo "setup: ERROR: $package has no ${family}_$folder.ttf" >&2; exit 1
            fi
            cp "$work/$family/package/$folder/${family}_$folder.ttf" "$deps/fonts/$family-$style.ttf"
        done
    done
    rm -rf "$work"
    printf '%s\n' "$wanted" > "$stamp"
    echo "setup: fonts fetched into $deps/fonts"
}

install_packages
fetch_juce
fetch_fonts
