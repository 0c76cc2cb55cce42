#!/usr/bin/env bash
# The cost of TLS on the chat port: the same fan-out run against a fresh
# bench_serverhost twice, all clients plain and all clients on TLS, then one table
# (server CPU, deliveries, latency percentiles). chatload.py here is the shared
# load tool with a --tls option added.
#   bench/server/tlscost.sh [CLIENTS SENDERS RATE SECONDS SIZE]   (default 200 5 2000 10 256)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
host=${ZW_BENCH_HOST:-$here/../../build-bench/bench/bench_serverhost}
clients=${1:-200} senders=${2:-5} rate=${3:-2000} seconds=${4:-10} size=${5:-256}
work=$(mktemp -d)
trap 'kill "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT

for mode in plain tls; do
  folder=$work/$mode
  python3 "$here/chatload.py" --write-users "$folder" "$clients" >/dev/null
  "$host" "$folder" 0 >"$work/$mode.log" 2>"$work/$mode.err" &
  pid=$!
  for _ in $(seq 100); do grep -q '^PORT ' "$work/$mode.err" && break; sleep 0.1; done
  port=$(sed -n 's/^PORT //p' "$work/$mode.err")
  extra=()
  [[ $mode == tls ]] && extra=(--tls)
  python3 "$here/chatload.py" --proto zwt --port "$port" -n "$clients" -k "$senders" --rate "$rate" \
    --duration "$seconds" --size "$size" --server-pid "$pid" --quickack --quiet "${extra[@]}" \
    --json "$work/$mode.json"
  kill "$pid"; wait "$pid" 2>/dev/null || true
  pid=
done
python3 - "$work/plain.json" "$work/tls.json" <<'PY'
import json, sys
runs = {name: json.load(open(path)) for name, path in zip(("plain", "tls"), sys.argv[1:3])}
print("| clients | server CPU | RSS max kB | delivered | lost | p50 ms | p99 ms | load tool CPU (busiest worker) |")
print("|---|---|---|---|---|---|---|---|")
for name, run in runs.items():
    r, s, lat = run["result"], run["server"], run["result"]["latency_ms"]
    print(f"| {name} | {s['cpu_pct']} % | {s['rss_kb_max']} | {r['delivered']} | {r['lost']} | {lat['p50']} | {lat['p99']} | {run['loadgen']['cpu_pct_max_worker']} % |")
ratio = runs["tls"]["server"]["cpu_pct"] / runs["plain"]["server"]["cpu_pct"]
print(f"TLS/plain server CPU: {ratio:.2f}x (target <= 1.5x)")
PY
