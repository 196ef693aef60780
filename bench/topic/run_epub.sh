#!/usr/bin/env bash
# Times tovalin-export writing a generated topic as an EPUB without pictures (-f epub
# --no-images -o FILE) beside the JSON export of the same topic from the same static server, in
# the same run. Every post of the EPUB goes through the HTML parser, is written as XHTML and
# deflated; the JSON export copies posts as they are.
#
# Each figure is the best of RUNS runs (wall time, and processor time = user + system). Goal:
# the EPUB's processor time within 3x the JSON export's.
#
# usage: bench/topic/run_epub.sh [BUILD_DIR] [RUNS] [PAGES]   (defaults: build/default, 7, 200)
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/default}
runs=${2:-7}
pages=${3:-200}
exporter=$build/cli/export/tovalin-export
[ -x "$exporter" ] || { echo "no $exporter: build the project first" >&2; exit 2; }
work=$(mktemp -d /tmp/tovalin-bench.XXXXXX)
source bench/topic/static_site.sh
start_static_site

base="http://127.0.0.1:$port/n$pages"
python3 bench/topic/make_topic.py "$work/site/n$pages" "$pages" "$base" > "$work/addresses"
first=$(head -1 "$work/addresses")

json_wall=(); json_cpu=(); epub_wall=(); epub_cpu=()
for _ in $(seq "$runs"); do
    read -r w c < <(timed "$exporter" "$first" --no-library --format json)
    json_wall+=("$w"); json_cpu+=("$c")
    read -r w c < <(timed "$exporter" "$first" --no-library --format epub --no-images -o "$work/topic.epub")
    epub_wall+=("$w"); epub_cpu+=("$c")
done
# The book must hold the whole topic: one navigation entry per 50 posts or fewer.
"$exporter" "$first" --no-library --format json > "$work/out.json"
posts=$(python3 -c "import json; d=json.load(open('$work/out.json')); print(len(d['posts']) + 1)")
files=$(python3 -c "import zipfile; print(sum(n.startswith('EPUB/posts-') for n in zipfile.ZipFile('$work/topic.epub').namelist()))")
kb=$(( $(stat -c %s "$work/topic.epub") / 1024 ))

jw=$(best "${json_wall[@]}"); jc=$(best "${json_cpu[@]}")
ew=$(best "${epub_wall[@]}"); ec=$(best "${epub_cpu[@]}")
printf '%-6s %-6s %-6s %-8s %-9s %-9s %-9s %-9s %s\n' pages posts files epub_KB json_s epub_s \
    json_cpu epub_cpu cpu_ratio
printf '%-6s %-6s %-6s %-8s %-9s %-9s %-9s %-9s %s\n' "$pages" "$posts" "$files" "$kb" "$jw" "$ew" \
    "$jc" "$ec" "$(ratio "$ec" "$jc")"
echo "load: $(uptime | sed 's/.*load average: //')"
