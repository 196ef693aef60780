#!/usr/bin/env bash
# clang-tidy, with the repository's .clang-tidy, over the plain-C++ code: text, markup, export,
# the topic and worker cores, the announcement core and the programs in cli. The worker threads
# of topic/ and worker/ stand on Qt Core and are left to the window's side. Any warning fails.
#
# usage: tools/tidy.sh [BUILD_DIR]   (default build/default; it must hold compile_commands.json,
#                                     which the default preset writes, and the generated sources)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/default}
[ -f "$build/compile_commands.json" ] || {
    echo "tidy.sh: no $build/compile_commands.json: configure and build first" >&2
    exit 2
}
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
[ -n "$tidy" ] || { echo "tidy.sh: clang-tidy is not installed" >&2; exit 2; }

files=$(ls text/*.cpp markup/*.cpp export/*.cpp topic/*.cpp worker/*.cpp cli/*/*.cpp \
    announce/announcement_address.cpp announce/announcement_page.cpp \
    announce/decimal_version.cpp announce/ticker_choice.cpp |
    grep -v -e '^topic/my_thread.cpp$' -e '^worker/worker_thread.cpp$')
jobs=$(nproc 2>/dev/null || echo 2)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# One file per run, as many runs at once as there are processors; each prints its findings.
if ! printf '%s\n' $files | xargs -P "$jobs" -I{} \
    "$tidy" --quiet -p "$build" --warnings-as-errors='*' {} > "$log" 2>&1; then
    cat "$log"
    echo "tidy.sh: clang-tidy found the above" >&2
    exit 1
fi
echo "tidy.sh: $(printf '%s\n' $files | wc -l) files clean"
