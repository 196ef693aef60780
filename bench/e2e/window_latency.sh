#!/usr/bin/env bash
# Measures the real window from outside, under a private X server, against the sample site's
# generated 200-page topic (about 100 replies a page):
#   - start-up: process start to the window's address box painted;
#   - Enter to the opening post shown in the view;
#   - a right-arrow release to the next post shown (median, 95th percentile and spread over 50
#     steps; goals: median within one frame, 16 ms, and the 95th percentile within two, 33 ms);
#   - peak memory of the program and every process it started (the web view's included), once
#     the whole topic is loaded;
#   - reopen from the library: a 2,000-page topic (about 66,667 of the starter's posts) read to
#     near its end in one run, the program started again, and Enter on its address: the stored
#     post painted, and the whole stored list ready (a right-arrow step goes through once it is;
#     goals 50 ms and 300 ms).
# Times come from tovalin-x-probe, which sends the key event itself (XTEST) and then reads the
# screen straight from the X server (through shared memory, about 1 ms a look): a step counts
# from the moment the X server has taken the key release until the post's banner colour is on
# screen. (Timing from the end of an xdotool command started the clock 1-3 ms late, and 7-9 ms
# with xdotool's default delay between events.)
#
# The machine's load average is printed beside the figures: on a busy machine they are not the
# program's own.
#
#   bench/e2e/window_latency.sh [BUILD_DIR] [RESULT_FILE]    (default build/default)
set -euo pipefail
caller_dir="$PWD"
cd "$(dirname "$0")/../.."

build_dir="${1:-${TOVALIN_BUILD_DIR:-build/default}}"
# A relative build directory is taken from where the command was given, else from the checkout.
if [[ "$build_dir" != /* && -d "$caller_dir/$build_dir" ]]; then build_dir="$caller_dir/$build_dir"; fi
result_file="${2:-}"
app="$build_dir/app/tovalin"
site="$build_dir/tools/sample-site/tovalin-sample-site"
probe="$build_dir/bench/e2e/tovalin-x-probe"

steps=50
pages=200
# The reopen figures' topic (TOVALIN_BENCH_REOPEN_PAGES for a quicker run).
reopen_pages="${TOVALIN_BENCH_REOPEN_PAGES:-2000}"
replies_per_page=100
# Colours of the banners that open the starter's posts on the sample site, post k using entry
# k mod 8 (tools/sample-site/sample_topic.cpp).
banners=("#d7263d" "#1b998b" "#2e86de" "#8e44ad" "#27ae60" "#f1c40f" "#34495e" "#e84393")
# Half a 480 x 48 banner on screen counts as shown.
banner_pixels=11520
probe_timeout_ms=30000

for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "window_latency: $tool is missing (Debian: xvfb, xdotool)" >&2; exit 1; }
done
for bin in "$app" "$site"; do
  [ -x "$bin" ] || { echo "window_latency: $bin is missing; build first" >&2; exit 1; }
done

work="$(mktemp -d "${TMPDIR:-/tmp}/tovalin-bench-e2e.XXXXXX")"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -x "$probe" ]; then
  # Not built with the project: build the one-file probe here.
  probe="$work/tovalin-x-probe"
  c++ -O2 -std=c++20 bench/e2e/x_probe.cpp -lX11 -lXext -lXtst -o "$probe"
fi

"$site" --port 0 --idle-exit 600 --pages "$pages" --replies-per-page "$replies_per_page" >"$work/site.out" &
pids+=($!)
Xvfb -displayfd 4 -screen 0 1280x1024x24 -nolisten tcp -br -noreset 4>"$work/display" 2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
  [ -s "$work/display" ] && [ -s "$work/site.out" ] && break
  sleep 0.1
done
export DISPLAY=":$(head -n 1 "$work/display")"
base="$(head -n 1 "$work/site.out")"
topic="${base}group/topic/2001/"

export QTWEBENGINE_DISABLE_SANDBOX=1 QT_QPA_PLATFORM=xcb
export TOVALIN_TOPIC_URL="$topic"
# Settings of its own: nothing remembered from another run moves the first post shown.
export XDG_CONFIG_HOME="$work/config"
# And a reading library of its own, never the user's.
export TOVALIN_LIBRARY="$work/library.sqlite3"
# The page that offers no update, so no prompt covers the window.
export TOVALIN_ANNOUNCE_URL="${base}blog/post/announce-current.html"

# The window is centred on the 1280 x 1024 screen.
wx=$(((1280 - 670) / 2))
wy=$(((1024 - 730) / 2))
box=($((wx + 144)) $((wy + 98)) 521 25)
view=($((wx + 66)) $((wy + 200)) 538 489)

"$app" >"$work/tovalin.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
startup=$("$probe" "${box[@]}" "#ffffff" 5000 "$probe_timeout_ms" | awk '{print $2}')

window=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -n 1)
xdotool windowfocus "$window"
xdotool mousemove $((box[0] + 200)) $((box[1] + 12)) click 1
sleep 1
enter=$("$probe" "${view[@]}" "${banners[0]}" "$banner_pixels" "$probe_timeout_ms" --key Return | awk '{print $1}')

# The first page holds a few dozen of the starter's posts; let the load run ahead of the steps.
sleep 2
: >"$work/steps"
for ((k = 1; k <= steps; k++)); do
  # Pressed, held a moment as a hand does (well short of the auto-repeat delay), released: the
  # window steps on the release, and the clock starts when the release has been sent.
  xdotool keydown Right
  sleep 0.03
  "$probe" "${view[@]}" "${banners[k % 8]}" "$banner_pixels" "$probe_timeout_ms" --key-up Right |
    awk '{print $1}' >>"$work/steps"
done
sort -n "$work/steps" -o "$work/steps"
median=$(awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}' "$work/steps")
p95=$(awk '{a[NR]=$1} END {k = int(NR * 0.95 + 0.999999); if (k < 1) k = 1; print a[k]}' "$work/steps")
fastest=$(head -n 1 "$work/steps")
slowest=$(tail -n 1 "$work/steps")

# The loader reads 200 pages in well under a second on loopback; give it ample time.
sleep 5
descendants() {
  local p=$1
  echo "$p"
  for c in $(pgrep -P "$p" || true); do descendants "$c"; done
}
peak_kib=0
for p in $(descendants "$app_pid"); do
  hwm=$(awk '/^VmHWM:/ {print $2}' "/proc/$p/status" 2>/dev/null || echo 0)
  peak_kib=$((peak_kib + ${hwm:-0}))
done

# ---- reopen from the library ----
close_window() {  # the close button, so the program ends as a reader ends it
  xdotool mousemove $((wx + 609)) $((wy + 41)) click 1
  for _ in $(seq 100); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  kill "$1" 2>/dev/null || true
}
close_window "$app_pid"
"$site" --port 0 --idle-exit 900 --pages "$reopen_pages" --replies-per-page "$replies_per_page" >"$work/site2.out" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/site2.out" ] && break; sleep 0.1; done
big="$(head -n 1 "$work/site2.out")group/topic/2001/"

# First run: the whole topic loaded (and stored as it comes), then the reader goes to its end
# and three posts back.
TOVALIN_TOPIC_URL="$big" TOVALIN_LOAD_AT_START=1 TOVALIN_STATUS_ECHO=1 "$app" >"$work/reopen1.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
for _ in $(seq 6000); do
  grep -qE '^status: 第 1 / [0-9]+ 帖$' "$work/reopen1.log" && break
  sleep 0.1
done
posts=$(grep -oE '^status: 第 1 / [0-9]+ 帖$' "$work/reopen1.log" | head -n 1 | grep -oE '/ [0-9]+' | tr -dc 0-9)
[ -n "$posts" ] || { echo "window_latency: the ${reopen_pages}-page topic did not load" >&2; exit 1; }
window=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -n 1)
xdotool windowfocus "$window"
xdotool mousemove $((view[0] + 200)) $((view[1] + 200)) click 1
place=$((posts - 4))  # post k, the opening post being 0
"$probe" "${view[@]}" "${banners[(posts - 1) % 8]}" "$banner_pixels" "$probe_timeout_ms" --key End >/dev/null
for _ in 1 2 3; do xdotool key Left; sleep 0.2; done
"$probe" "${view[@]}" "${banners[place % 8]}" "$banner_pixels" "$probe_timeout_ms" >/dev/null
sleep 1  # the place is written on the library's thread
close_window "$app_pid"

# Second run: Enter on the address shows the stored post; a step forward goes through once the
# stored list is ready (steps tried before then find no list and do nothing).
TOVALIN_TOPIC_URL="$big" "$app" >"$work/reopen2.log" 2>&1 &
app_pid=$!
pids+=("$app_pid")
"$probe" "${box[@]}" "#ffffff" 5000 "$probe_timeout_ms" >/dev/null
window=$(xdotool search --sync --onlyvisible --pid "$app_pid" | head -n 1)
xdotool windowfocus "$window"
xdotool mousemove $((box[0] + 200)) $((box[1] + 12)) click 1
sleep 1
entered=$(date +%s%N)
reopen=$("$probe" "${view[@]}" "${banners[place % 8]}" "$banner_pixels" "$probe_timeout_ms" --key Return | awk '{print $1}')
until "$probe" "${view[@]}" "${banners[(place + 1) % 8]}" "$banner_pixels" 20 --key Right >/dev/null; do
  (( ($(date +%s%N) - entered) / 1000000 < probe_timeout_ms )) || { echo "window_latency: the stored list never came" >&2; exit 1; }
done
list_ready=$(( ($(date +%s%N) - entered) / 1000 ))
list_ready="$((list_ready / 1000)).$(printf '%03d' $((list_ready % 1000)) | cut -c1)"

report=$(cat <<REPORT
| measure | result |
|---|---|
| start-up: process start to window painted | ${startup} ms |
| Enter to the opening post shown | ${enter} ms |
| right-arrow release to the next post shown, median of ${steps} | ${median} ms (95th percentile ${p95}, fastest ${fastest}, slowest ${slowest}) |
| peak memory, all processes, ${pages}-page topic loaded | $((peak_kib / 1024)) MiB (sum of VmHWM) |
| reopen from the library, ${reopen_pages}-page topic ($((posts)) posts): Enter to the stored post ${place} shown | ${reopen} ms |
| reopen: Enter to the whole stored list ready (a step goes through) | ${list_ready} ms (an upper bound: includes starting the probe for each try) |
| machine load average (1, 5, 15 min) at the end | $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores |
REPORT
)
echo "$report"
if [ -n "$result_file" ]; then echo "$report" >"$result_file"; fi
