#!/usr/bin/env bash
# Fails when a source or test file differs from what the project's .clang-format makes of it.
# The files copied from the framework (src/app/juce-derived/) keep the framework's own layout.
set -euo pipefail
cd "$1"
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/setup.sh installs it)"; exit 1; }
mapfile -t files < <(git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' \
    2>/dev/null | grep -v '^src/app/juce-derived/' || true)
if [ ${#files[@]} -eq 0 ]; then
    # Not a git checkout (an unpacked source archive): format what is there.
    mapfile -t files < <(find src tests bench -name '*.h' -o -name '*.cpp' | grep -v '^src/app/juce-derived/')
fi
if ! report=$(clang-format --dry-run -Werror "${files[@]}" 2>&1); then
    echo "Formatting differs from .clang-format in:"
    grep -oE '^[^:]+:[0-9]+' <<<"$report" | sort -t: -k1,1 -u | sed 's/^/    /'
    echo "Run  clang-format -i FILE  on each (the first differing line is shown)."
    exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"
