#!/usr/bin/env bash
# The whole window's memory for one huge post: a topic page whose opening post is MiB of dense
# markup ("<i>x</i>" over and over, the kind that costs most) is served on 127.0.0.1, the real
# tovalin loads it (offscreen platform), and once the status line says the post is shown the
# peak resident memory (VmHWM) of the program and of every process it started is summed. Goal
# for 64 MiB: 1 GB across the processes.
#
#   bench/view/huge_post_window.sh [BUILD_DIR] [MiB]     (defaults: build/default, 64)
set -euo pipefail
caller_dir="$PWD"
cd "$(dirname "$0")/../.."
build_dir="${1:-build/default}"
if [[ "$build_dir" != /* && -d "$caller_dir/$build_dir" ]]; then build_dir="$caller_dir/$build_dir"; fi
mebibytes="${2:-64}"
app="$build_dir/app/tovalin"
work="$(mktemp -d)"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/site/group/topic/1" "$work/config"
python3 - "$work/site/group/topic/1/index.html" "$mebibytes" <<'PY'
import sys
path, mib = sys.argv[1], int(sys.argv[2])
with open(path, "w", encoding="utf-8") as out:
    out.write('<html><head><title>一帖很长的话题</title></head><body>\n')
    out.write('<span class="from">来自: <a href="http://site.invalid/people/1/">长帖作者</a></span>\n')
    out.write('<div class="topic-content">\n')
    block = "<i>x</i>" * 131072  # 1 MiB
    for _ in range(mib):
        out.write(block)
    out.write('\n</div>\n<div class="sns-bar">分享</div>\n</body></html>\n')
PY
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$work/site" >/dev/null 2>&1 &
pids+=($!)
sleep 1

QT_QPA_PLATFORM=offscreen QTWEBENGINE_DISABLE_SANDBOX=1 XDG_CONFIG_HOME="$work/config" \
    TOVALIN_TOPIC_URL="http://127.0.0.1:$port/group/topic/1/" TOVALIN_LOAD_AT_START=1 \
    TOVALIN_STATUS_ECHO=1 "$app" 2>"$work/tovalin.log" &
app_pid=$!
pids+=("$app_pid")
start=$(date +%s)
until grep -q "status: 第 1 / 1 帖" "$work/tovalin.log"; do
    if (( $(date +%s) - start > 180 )) || ! kill -0 "$app_pid" 2>/dev/null; then
        echo "the post was not shown; the program said:" >&2
        cat "$work/tovalin.log" >&2
        exit 1
    fi
    sleep 0.5
done
shown=$(( $(date +%s) - start ))
sleep 5  # layout and paint of the shown page

family() {  # the process and every process below it
    local pid=$1
    echo "$pid"
    for child in $(pgrep -P "$pid" || true); do family "$child"; done
}
total=0
for pid in $(family "$app_pid"); do
    kib=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    total=$(( total + ${kib:-0} ))
    if [[ -n "${BENCH_VERBOSE:-}" ]]; then
        echo "$pid ${kib:-0} kB $(tr '\0' ' ' < "/proc/$pid/cmdline" | cut -c1-80)" >&2
    fi
done
echo "| ${mebibytes} MiB post of <i>x</i>, whole window | shown after ${shown} s | $(( total * 1024 / 1000000 )) MB (sum of VmHWM) | load $(cut -d' ' -f1-3 /proc/loadavg) |"
