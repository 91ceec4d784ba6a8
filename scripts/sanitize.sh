#!/usr/bin/env bash
# Builds engine_tests and gui_tests (and the plexa2-cli the engine tests run) with a sanitizer in a
# folder of its own and runs both suites under it, gui_tests under Xvfb when there is no display:
#   scripts/sanitize.sh address   AddressSanitizer with UndefinedBehaviorSanitizer (build-asan/)
#   scripts/sanitize.sh thread    ThreadSanitizer (build-tsan/)
# Extra arguments go to both test runners (for example --gtest_filter='*Export*').
# Not part of ./test because of its build time: run it before closing work on threads or buffers.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/setup.sh

kind="${1:-}"
case "$kind" in
    address) flags="address,undefined"; build_dir=build-asan ;;
    thread)  flags="thread";            build_dir=build-tsan ;;
    *) echo "usage: scripts/sanitize.sh address|thread [test runner options]" >&2; exit 2 ;;
esac
shift

plexa2_install_packages
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
mkdir -p "$build_dir"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAPP_BUILD_TESTS=ON \
    -DAPP_SANITIZER="$flags" >"$build_dir/configure.log" 2>&1 || { cat "$build_dir/configure.log"; exit 1; }
cmake --build "$build_dir" --target engine_tests gui_tests plexa2-cli -j "$(nproc)"

log="$build_dir/sanitize.log"
: >"$log"
# Every report counts: the run goes on after one so that all of them are listed at the end.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=0:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=0"
# Races inside the framework itself are listed, with their reasons, in tsan-suppressions.txt.
# The kill tests fork children that start threads of their own, which ThreadSanitizer refuses
# by default after a fork in a threaded process; the children are checked by their own results.
export TSAN_OPTIONS="halt_on_error=0:second_deadlock_stack=1:history_size=4:die_after_fork=0:suppressions=$PWD/scripts/tsan-suppressions.txt"

# The GUI tests put windows on a display: without one they get an Xvfb of their own, started as
# ./test starts it (xvfb-run is a POSIX sh script: it is given the command itself).
display=()
[ -n "${DISPLAY:-}" ] || display=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

failed=()
set +e
for runner in engine_tests gui_tests; do
    echo "=== $runner ===" | tee -a "$log"
    if [ "$runner" = gui_tests ]; then
        "${display[@]}" "$build_dir/bin/$runner" "$@" 2>&1 | tee -a "$log"
    else
        "$build_dir/bin/$runner" "$@" 2>&1 | tee -a "$log"
    fi
    status=${PIPESTATUS[0]}
    [ "$status" -eq 0 ] || failed+=("$runner (exit status $status)")
done
set -e

reports=$(grep -cE "^(==[0-9]+==ERROR: |WARNING: ThreadSanitizer|SUMMARY: [A-Za-z]+Sanitizer|.*runtime error: )" "$log" || true)
echo
if [ ${#failed[@]} -eq 0 ] && [ "$reports" -eq 0 ]; then
    echo "sanitize $kind: clean over engine_tests and gui_tests (log in $log)"
    exit 0
fi
echo "sanitize $kind: ${failed[*]:-both runners passed}; $reports sanitizer report line(s); see $log"
grep -E "^(SUMMARY: [A-Za-z]+Sanitizer|.*runtime error: )" "$log" | sort | uniq -c | sort -rn | head -40
exit 1
