#!/usr/bin/env bash
# Builds the libFuzzer target for the song project, playlist project, preset, settings and
# "sessions.xml" readers with clang into build-fuzz/ and runs it.
#   tests/fuzz/run_library_fuzz.sh [seconds] [reader]      (default 10 s, every reader)
# reader: songprj, playlistprj, preset, settings or sessions runs that reader alone.
# New inputs found go to build-fuzz/corpus-libraryfiles (the committed corpus is only read); a
# crash leaves its input in build-fuzz/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-10}"
export PLEXA2_FUZZ_READER="${2:-}"
build_dir="${PLEXA2_FUZZ_BUILD_DIR:-build-fuzz}"

mkdir -p "$build_dir/corpus-libraryfiles"
log="$build_dir/fuzz-library-build.log"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DAPP_BUILD_TESTS=OFF -DAPP_BUILD_FUZZ=ON >"$log" 2>&1 || { cat "$log"; exit 1; }
cmake --build "$build_dir" --target libraryfiles_fuzz -j 2 >>"$log" 2>&1 || { tail -50 "$log"; exit 1; }

run_log="$build_dir/fuzz-library-run${PLEXA2_FUZZ_READER:+-$PLEXA2_FUZZ_READER}.log"
if ! "$build_dir/bin/libraryfiles_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=8192 -artifact_prefix="$build_dir/" -print_final_stats=1 \
    -dict=tests/fuzz/libraryfiles.dict \
    "$build_dir/corpus-libraryfiles" tests/fuzz/corpus/libraryfiles >"$run_log" 2>&1; then
    tail -60 "$run_log"
    echo "libraryfiles_fuzz FAILED (full output: $run_log)"
    exit 1
fi
grep -E "runtime error|^Done " "$run_log" || true
echo "libraryfiles_fuzz passed (output: $run_log)"
