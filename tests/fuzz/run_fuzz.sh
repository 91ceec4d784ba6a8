#!/usr/bin/env bash
# Builds the libFuzzer target for audio file loading with clang into build-fuzz/ and runs it.
#   tests/fuzz/run_fuzz.sh [seconds]      (default 10)
# New inputs found go to build-fuzz/corpus (the committed corpus is only read); a crash leaves
# its input in build-fuzz/ and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds="${1:-10}"
build_dir="${PLEXA2_FUZZ_BUILD_DIR:-build-fuzz}"

mkdir -p "$build_dir/corpus"
log="$build_dir/fuzz-build.log"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DAPP_BUILD_TESTS=OFF -DAPP_BUILD_FUZZ=ON >"$log" 2>&1 || { cat "$log"; exit 1; }
cmake --build "$build_dir" --target audiofile_fuzz -j 2 >>"$log" 2>&1 || { tail -50 "$log"; exit 1; }

run_log="$build_dir/fuzz-run.log"
if ! "$build_dir/bin/audiofile_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -max_len=4096 -artifact_prefix="$build_dir/" -print_final_stats=1 \
    "$build_dir/corpus" tests/fuzz/corpus/audiofile >"$run_log" 2>&1; then
    tail -60 "$run_log"
    echo "audiofile_fuzz FAILED (full output: $run_log)"
    exit 1
fi
grep -E "runtime error|^Done " "$run_log" || true
echo "audiofile_fuzz passed (output: $run_log)"
