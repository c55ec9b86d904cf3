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

# Precompiled headers stay cacheable.
export CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime"

started=$SECONDS
stage_started=$SECONDS
timings=()
stage_done() {
    local took=$((SECONDS - stage_started))
    timings+=("$(printf '%-18s %4d:%02d' "$1" $((took / 60)) $((took % 60)))")
    echo "=== $1 took $((took / 60)) min $((took % 60)) s"
    stage_started=$SECONDS
}
print_timings() {
    local total=$((SECONDS - started))
    echo "=== stage times"
    printf '    %s\n' "${timings[@]}"
    printf '    %-18s %4d:%02d\n' "total" $((total / 60)) $((total % 60))
}
trap print_timings EXIT

bash "$root/scripts/setup.sh"

display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    display=(xvfb-run -a -s "-screen 0 2560x1600x24")
fi

stage_done "setup"

# build_and_test <folder> <cmake options...> [-- <ctest options...>]
# TRAVULON_TARGETS (space-separated) limits what is built; all targets by default.
build_and_test() {
    local dir="$1"; shift
    local name; name="$(basename "$dir")"
    local configure=()
    while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
    [ "$#" -gt 0 ] && shift
    local targets=()
    for t in ${TRAVULON_TARGETS:-}; do targets+=(--target "$t"); done
    echo "=== $name: build"
    cmake -S "$root" -B "$dir" -G Ninja "${configure[@]}" >/dev/null
    cmake --build "$dir" --parallel "$jobs" "${targets[@]}"
    stage_done "$name build"
    echo "=== $name: tests"
    "${display[@]}" ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600 "$@"
    stage_done "$name tests"
}

build_and_test "$build_root/release" -DCMAKE_BUILD_TYPE=Release -DTRAVULON_HOST_TESTS=ON

if [ "${TRAVULON_SANITIZERS:-1}" != 0 ]; then
    sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")

    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
    build_and_test "$build_root/asan" "${sanitizer_flags[@]}" -DTRAVULON_SANITIZE=address -DTRAVULON_HOST_TESTS=ON

    # Tests that run several threads carry "Thread" or "Concurrent" in their
    # names; they are all unit tests, so only the unit-test program is built.
    export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp"
    TRAVULON_TARGETS=travulon_tests \
        build_and_test "$build_root/tsan" "${sanitizer_flags[@]}" -DTRAVULON_SANITIZE=thread -DTRAVULON_HOST_TESTS=OFF -- -R "Thread|Concurrent"
fi
