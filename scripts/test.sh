#!/usr/bin/env bash
# Sets up the machine when needed, builds the plug-in and its tests, and runs
# every test through CTest under a virtual display: first the optimised build,
# then the same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the multi-threaded tests built with ThreadSanitizer.
# TRAVULON_SANITIZERS=0 runs the optimised build only.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_root="${TRAVULON_BUILD_ROOT:-$root/build}"
jobs="${TRAVULON_JOBS:-$(nproc)}"
# Worktrees of this repository share compiled objects through ccache.
export CCACHE_BASEDIR="$root"

bash "$root/scripts/setup.sh"

display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    display=(xvfb-run -a -s "-screen 0 2560x1600x24")
fi

# build_and_test <folder> <cmake options...> -- <ctest options...>
build_and_test() {
    local dir="$1"; shift
    local configure=()
    while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
    [ "$#" -gt 0 ] && shift
    echo "=== $(basename "$dir"): build"
    cmake -S "$root" -B "$dir" -G Ninja "${configure[@]}" >/dev/null
    cmake --build "$dir" --parallel "$jobs"
    echo "=== $(basename "$dir"): tests"
    "${display[@]}" ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600 "$@"
}

build_and_test "$build_root/release" -DCMAKE_BUILD_TYPE=Release

if [ "${TRAVULON_SANITIZERS:-1}" != 0 ]; then
    sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
    build_and_test "$build_root/asan" "${sanitizer_flags[@]}" -DTRAVULON_SANITIZE=address

    # Tests that run several threads carry "Thread" or "Concurrent" in their names.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
    build_and_test "$build_root/tsan" "${sanitizer_flags[@]}" -DTRAVULON_SANITIZE=thread -- -R "Thread|Concurrent"
fi
