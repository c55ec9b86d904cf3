#!/usr/bin/env bash
# Sets up the machine when needed, builds the VST3 plug-in and installs the
# bundle into ~/.vst3.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TRAVULON_BUILD_DIR:-$root/build/release}"
export CCACHE_BASEDIR="$root"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Travulon_VST3

bundle="$(find "$build" -maxdepth 4 -type d -name Travulon.vst3 -path '*VST3*' | head -n 1)"
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Travulon.vst3"
cp -a "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Travulon.vst3"
