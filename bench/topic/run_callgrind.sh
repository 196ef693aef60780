#!/usr/bin/env bash
# Counts the instructions tovalin-export executes (valgrind's callgrind, every thread summed) for
# each format of a generated topic read from a static server on loopback. Unlike processor time,
# the count does not depend on what else the machine runs, so builds compare on a busy machine;
# each run leaves its profile (callgrind_annotate FILE) in OUT_DIR.
#
# usage: bench/topic/run_callgrind.sh [PAGES] [OUT_DIR] BUILD_DIR...
#        (PAGES defaults to 200; FORMATS="json markdown html epub" by default, epub without
#        pictures; json first, as the ratios are to it)
set -euo pipefail
cd "$(dirname "$0")/../.."

pages=${1:-200}
out=${2:-/tmp/tovalin-callgrind}
shift $(( $# > 2 ? 2 : $# ))
builds=("$@")
[ ${#builds[@]} -gt 0 ] || builds=(build/default)
command -v valgrind > /dev/null || { echo "valgrind is needed" >&2; exit 2; }
mkdir -p "$out"
work=$(mktemp -d /tmp/tovalin-bench.XXXXXX)
source bench/topic/static_site.sh
start_static_site

base="http://127.0.0.1:$port/n$pages"
python3 bench/topic/make_topic.py "$work/site/n$pages" "$pages" "$base" > "$work/addresses"
first=$(head -1 "$work/addresses")

printf '%-40s %-9s %14s %8s\n' build format instructions ratio
for build in "${builds[@]}"; do
    exporter=$build/cli/export/tovalin-export
    [ -x "$exporter" ] || { echo "no $exporter" >&2; exit 2; }
    json=
    for format in ${FORMATS:-json markdown html epub}; do
        args=(--format "$format")
        [ "$format" != epub ] || args+=(--no-images -o "$work/topic.epub")
        profile="$out/$(echo "$build" | tr '/' '_').$format.callgrind"
        valgrind --tool=callgrind --callgrind-out-file="$profile" \
            "$exporter" "$first" --no-library "${args[@]}" > /dev/null 2> "$work/valgrind.log"
        count=$(sed -n 's/^summary: *//p' "$profile" | cut -d' ' -f1)
        [ -n "$json" ] || json=$count
        printf '%-40s %-9s %14s %8s\n' "$build" "$format" "$count" "$(ratio "$count" "$json")"
    done
done
