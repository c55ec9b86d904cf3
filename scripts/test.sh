#!/usr/bin/env bash
# Sets up the machine when needed, builds the plug-in and its tests, and runs
# every test through CTest (under a virtual display, for the GUI tests).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${TRAVULON_BUILD_DIR:-$root/build/release}"
jobs="$(nproc)"
# Worktrees of this repository share compiled objects through ccache.
export CCACHE_BASEDIR="$root"

bash "$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --parallel "$jobs"

ctest_cmd=(ctest --test-dir "$build" --output-on-failure --parallel "$jobs" --timeout 300 "$@")
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    xvfb-run -a -s "-screen 0 2560x1600x24" "${ctest_cmd[@]}"
else
    "${ctest_cmd[@]}"
fi
