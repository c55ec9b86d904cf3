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

bash "$root/scripts/setup.sh"

display=()
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null 2>&1; then
    display=(xvfb-run -a -s "-screen 0 2560x1600x24")
fi

stage_done "setup"

# The trees are configured, built and tested in turn, and each tree after the
# first is built while the tests of the one before it run: those tests leave
# much of the processors idle (they wait on message loops, on threads and on
# playback in real time), and the build, at the lowest priority, takes what
# they leave. Its output is shown once it is done.
configure() {
    local dir="$1"; shift
    cmake -S "$root" -B "$dir" -G Ninja "$@" >/dev/null
}

# build_command <folder> [target...]: all targets when none is named.
build_command() {
    local dir="$1"; shift
    command=(cmake --build "$dir" --parallel "$jobs")
    for t in "$@"; do command+=(--target "$t"); done
}

build() {
    build_command "$@"
    "${command[@]}"
}

background_build=
background_log=
start_background_build() {
    build_command "$@"
    background_log="$1/background-build.log"
    # In a process group of its own, so that a run that stops early ends the
    # whole build, compilers included. Not in a session of its own: the
    # scheduler shares the processors fairly between sessions, whatever
    # their priority, so the build would take half of them from the tests.
    set -m
    nice -n 19 "${command[@]}" >"$background_log" 2>&1 &
    background_build=$!
    set +m
}
finish_background_build() {
    local status=0
    wait "$background_build" || status=$?
    background_build=
    cat "$background_log"
    return "$status"
}
stop_background_build() {
    if [ -n "$background_build" ]; then
        kill -- "-$background_build" 2>/dev/null || true
        wait "$background_build" 2>/dev/null || true
    fi
}
trap 'stop_background_build; print_timings' EXIT
trap 'exit 130' INT TERM HUP

run_tests() {
    local dir="$1"; shift
    "${display[@]}" ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" --timeout 600 "$@"
}

release="$build_root/release"
asan="$build_root/asan"
tsan="$build_root/tsan"
sanitizer_flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1 -DNDEBUG")
sanitizers="${TRAVULON_SANITIZERS:-1}"

echo "=== release: build"
configure "$release" -DCMAKE_BUILD_TYPE=Release -DTRAVULON_HOST_TESTS=ON
build "$release"
stage_done "release build"

if [ "$sanitizers" != 0 ]; then
    echo "=== asan: build, beside the release tests"
    configure "$asan" "${sanitizer_flags[@]}" -DTRAVULON_SANITIZE=address -DTRAVULON_HOST_TESTS=ON
    start_background_build "$asan"
fi
echo "=== release: tests"
run_tests "$release"
stage_done "release tests"
[ "$sanitizers" != 0 ] || exit 0

echo "=== asan: rest of the build"
finish_background_build
stage_done "asan build (rest)"

# Tests that run several threads carry "Thread" or "Concurrent" in their
# names; they are all unit tests, so only the unit-test program is built.
echo "=== tsan: build, beside the asan tests"
configure "$tsan" "${sanitizer_flags[@]}" -DTRAVULON_SANITIZE=thread -DTRAVULON_HOST_TESTS=OFF
start_background_build "$tsan" travulon_tests

echo "=== asan: tests"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
    run_tests "$asan"
stage_done "asan tests"

echo "=== tsan: rest of the build"
finish_background_build
stage_done "tsan build (rest)"

echo "=== tsan: tests"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/tests/sanitizers/tsan.supp" \
    run_tests "$tsan" -R "Thread|Concurrent"
stage_done "tsan tests"
