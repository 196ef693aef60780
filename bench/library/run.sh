#!/usr/bin/env bash
# The library's goals, measured with the built programs and the sample site on loopback:
#  1. refresh of a stored 2,000-page topic (66,667 posts): requests (from the site's own log) and
#     processor time (user + system) when nothing is new and when one page is new;
#  2. what storing adds to tovalin-export of the 200-page topic (processor time, with a new
#     library file each run, against --no-library), and the least storing its bytes can cost
#     (store_floor);
#  3. search over 100 generated topics (~60 MB of post text): tovalin-library search wall time,
#     process included, for three-character and two-character Chinese queries;
#  4. the file's size against the stored posts' bytes.
# Each figure is the best of RUNS runs, the steadiest on a machine shared with other work; the
# median follows in brackets.
#
# usage: bench/library/run.sh [BUILD_DIR] [RUNS] [SEARCH_TOPICS] [POSTS_PER_TOPIC]
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${1:-build/default}
runs=${2:-5}
topics=${3:-100}
posts_per_topic=${4:-1100}
library=$build/cli/library/tovalin-library
exporter=$build/cli/export/tovalin-export
getter=$build/cli/get/tovalin-get
site=$build/tools/sample-site/tovalin-sample-site
fill=$build/bench/library/fill_library
store_floor=$build/bench/library/store_floor
for program in "$library" "$exporter" "$getter" "$site" "$fill" "$store_floor"; do
    [ -x "$program" ] || { echo "no $program: build the project first" >&2; exit 2; }
done
work=$(mktemp -d /tmp/tovalin-library-bench.XXXXXX)
site_pid=
cleanup() {
    [ -z "$site_pid" ] || kill "$site_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

start_site() {
    [ -z "$site_pid" ] || kill "$site_pid" 2>/dev/null || true
    : > "$work/site.out"
    "$site" --port 0 --idle-exit 900 --request-log "$work/requests.log" "$@" > "$work/site.out" &
    site_pid=$!
    for _ in $(seq 100); do
        [ -s "$work/site.out" ] && break
        sleep 0.05
    done
    base=$(head -1 "$work/site.out")
}

# Runs a command; prints its wall seconds and processor seconds (user + system), to the
# microsecond (time(1) rounds to hundredths, too coarse for a refresh). The processor time is
# the children's usage after the run less the usage before it: Python's own start leaves about
# 60 ms there already, which is not the command's.
timed() {
    python3 -c '
import resource, subprocess, sys, time
def children():
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    return used.ru_utime + used.ru_stime
before = children()
start = time.monotonic()
done = subprocess.run(sys.argv[2:], stdout=subprocess.DEVNULL, stderr=open(sys.argv[1], "w"))
wall = time.monotonic() - start
print("%.4f %.4f" % (wall, children() - before))
sys.exit(done.returncode)' "$work/stderr" "$@" || {
        echo "failed: $* ($(cat "$work/stderr"))" >&2
        exit 1
    }
}

# best and median of the numbers on standard input
summary() {
    sort -g | awk '{ v[NR] = $1 } END { printf "%s (%s)", v[1], v[int((NR + 1) / 2)] }'
}

requests() { wc -l < "$work/requests.log"; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg) at start"
floor=()
for _ in $(seq "$runs"); do
    read -r wall cpu < <(timed "$library" --version)
    floor+=("$cpu")
done
echo "process start alone (tovalin-library --version): processor s $(printf '%s\n' "${floor[@]}" | summary)"

# 1. Refresh of a stored 2,000-page topic.
start_site --pages 2000 --replies-per-page 100
topic="${base}group/topic/2001/"
file="$work/refresh.sqlite3"
read -r wall cpu < <(timed "$library" --library "$file" -q add "$topic")
echo "store the 2,000-page topic once: ${wall} s wall, ${cpu} s processor"
cpus=(); counts=()
for _ in $(seq "$runs"); do
    before=$(requests)
    read -r wall cpu < <(timed "$library" --library "$file" -q refresh "$topic")
    cpus+=("$cpu"); counts+=($(( $(requests) - before )))
done
echo "refresh, nothing new: requests ${counts[*]}; processor s $(printf '%s\n' "${cpus[@]}" | summary)"
cpus=(); counts=()
for _ in $(seq "$runs"); do
    "$getter" "${base}control/grow?pages=1" > /dev/null
    before=$(requests)
    read -r wall cpu < <(timed "$library" --library "$file" -q refresh "$topic")
    cpus+=("$cpu"); counts+=($(( $(requests) - before )))
done
echo "refresh, one new page: requests ${counts[*]}; processor s $(printf '%s\n' "${cpus[@]}" | summary)"

# 2. Storing's share of tovalin-export of the 200-page topic.
start_site --pages 200 --replies-per-page 100
topic="${base}group/topic/2001/"
plain=(); stored=()
for run in $(seq "$runs"); do
    read -r wall cpu < <(timed "$exporter" "$topic" -f json -q --no-library)
    plain+=("$cpu")
    read -r wall cpu < <(timed "$exporter" "$topic" -f json -q --library "$work/export-$run.sqlite3")
    stored+=("$cpu")
done
best_plain=$(printf '%s\n' "${plain[@]}" | sort -g | head -1)
best_stored=$(printf '%s\n' "${stored[@]}" | sort -g | head -1)
echo "tovalin-export 200 pages, processor s: --no-library $(printf '%s\n' "${plain[@]}" | summary)," \
    "storing $(printf '%s\n' "${stored[@]}" | summary); storing adds" \
    "$(awk -v a="$best_plain" -v b="$best_stored" 'BEGIN { printf "%.0f %%", (b / a - 1) * 100 }')"
kill "$site_pid"; site_pid=
# What storing those posts costs at the least, with no schema of ours: SQLite alone, or a plain file.
"$store_floor" "$work"

# 3. Search over a large library.
file="$work/search.sqlite3"
read -r wall cpu < <(timed "$fill" "$file" "$topics" "$posts_per_topic")
"$fill" "$work/probe.sqlite3" 1 1 > /dev/null  # warms nothing; checks the generator runs
sqlite3 "$file" "PRAGMA wal_checkpoint(TRUNCATE)" > /dev/null
post_bytes=$(sqlite3 "$file" "SELECT sum(length(CAST(markup AS BLOB))) FROM post")
# The generated posts are one paragraph each: their text is the markup without its two tags.
text_sql="replace(replace(markup, '<p class=\"reply-content\">', ''), '</p>', '')"
text_bytes=$(sqlite3 "$file" "SELECT sum(length(CAST($text_sql AS BLOB))) FROM post")
kept_bytes=$(sqlite3 "$file" "SELECT sum(length(CAST(text AS BLOB))) FROM post")
file_bytes=$(stat -c %s "$file")
echo "library of $topics topics: $(sqlite3 "$file" "SELECT count(*) FROM post") posts," \
    "$(( text_bytes / 1000000 )) MB of post text, $(( post_bytes / 1000000 )) MB of post markup," \
    "$(( kept_bytes / 1000000 )) MB of text kept beside the markup; filled in ${wall} s"
# Queries cut from a stored post, so they are found; and a two-character one found nowhere
# (the scan reads every post).
text_at() { sqlite3 "$file" "SELECT substr($text_sql, $2, $3) FROM post WHERE id = $1"; }
three=$(text_at 5000 21 3)
four=$(text_at 77777 41 4)
two=$(text_at 33333 31 2)
for query in "$three" "$four" "$two" 鰐鱷 lake; do
    walls=()
    for _ in $(seq "$runs"); do
        read -r wall cpu < <(timed "$library" --library "$file" search "$query")
        walls+=("$wall")
    done
    hits=$("$library" --library "$file" search --json "$query" | grep -c '"post":' || true)
    echo "search '$query' ($(printf '%s' "$query" | wc -m) characters, $hits hits): wall s $(printf '%s\n' "${walls[@]}" | summary)"
done

# 4. The file against what it stores.
echo "file $(( file_bytes / 1000000 )) MB for $(( post_bytes / 1000000 )) MB of posts:" \
    "$(awk -v f="$file_bytes" -v p="$post_bytes" 'BEGIN { printf "%.2f", f / p }')x"
echo "machine: load $(cut -d' ' -f1-3 /proc/loadavg) at the end"
