#!/usr/bin/env bash
# Two engine builds side by side on the emulated link (bench/linkemu): for
# each cell, RUNS turns, each engine once per turn, so both meet the same
# link and host load. Prints each run's download and upload against the
# link's payload ceiling (rate x 1448/1514), its wall time and the loaded
# round trips in its download's and upload's windows (a bufferbloat grade
# needs 5 in one of them). Needs root, nginx-light, jq, iproute2.
#
#   bench/engine/ab.sh ENGINE_A ENGINE_B [--cells "RTT/DOWN/UP/QUEUE ..."] [--runs N]
#       [--server-cc ALGORITHM]
#
# The server namespace sends with ALGORITHM (default cubic, Linux's own).
#
# Default cells: the long and slow paths where the method matters most.
set -eu

a=${1:?usage: ab.sh ENGINE_A ENGINE_B [--cells "RTT/DOWN/UP/QUEUE ..."] [--runs N]}
b=${2:?usage: ab.sh ENGINE_A ENGINE_B [--cells "RTT/DOWN/UP/QUEUE ..."] [--runs N]}
shift 2
cells="600/1/0.25/500 300/1/0.25/500 300/100/20/500 300/20/5/50 600/20/5/500 600/8/0.5/500"
runs=2
server_cc=cubic
while [ $# -gt 0 ]; do
    case $1 in
    --cells) cells=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --server-cc) server_cc=$2; shift 2 ;;
    *) echo "ab.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
linkemu=$repo/bench/linkemu/linkemu
ctl=$repo/backend/ctl
for e in "$a" "$b"; do
    [ -x "$e" ] || { echo "ab.sh: no engine at $e" >&2; exit 2; }
done
a=$(cd "$(dirname "$a")" && pwd)/$(basename "$a")
b=$(cd "$(dirname "$b")" && pwd)/$(basename "$b")
build=$(cd "$(dirname "$b")/.." && pwd)
export LINKEMU_PUMP=${LINKEMU_PUMP:-$build/bench/linkemu/linkemu_pump}
[ "$(id -u)" -eq 0 ] || { echo "ab.sh: needs root (network namespaces, TAP devices)"; exit 0; }
command -v jq >/dev/null || { echo "ab.sh needs jq" >&2; exit 2; }

. "$here/emulatedbackend.sh"
emulated_backend_up nvl-ab$$ 18080 --server-cc "$server_cc"

echo "A: $a"
echo "B: $b"
echo "server sends with $server_cc"
echo "% against the payload ceiling; '-' no figure"
printf '%-18s %4s %3s %8s %8s %7s %9s\n' cell turn "" down up wall "probes"
for cell in $cells; do
    IFS=/ read -r rtt down up queue <<<"$cell"
    "$linkemu" set "$name" --rtt "$rtt" --down "$down" --up "$up" --queue "$queue"
    for turn in $(seq 1 "$runs"); do
        for which in A B; do
            engine=$a
            [ $which = B ] && engine=$b
            t0=$(date +%s.%N)
            result=$(ip netns exec "$LINKEMU_CLIENT_NS" "$engine" --host "$LINKEMU_SERVER_IP:18081" \
                -f json -p no 2>/dev/null | jq -c 'select(.type == "result")' | tail -n 1) || true
            wall=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
            e_down=$(jq -r '.download.bandwidth // "-"' <<<"$result" 2>/dev/null || echo -)
            e_up=$(jq -r '.upload.bandwidth // "-"' <<<"$result" 2>/dev/null || echo -)
            probes=$(jq -r '"\(.download.latency.samples // "-")/\(.upload.latency.samples // "-")"' \
                <<<"$result" 2>/dev/null || echo -/-)
            awk -v c="$cell" -v t="$turn" -v w="$which" -v d="$e_down" -v u="$e_up" \
                -v rd="$down" -v ru="$up" -v s="$wall" -v p="$probes" 'function pct(v, r) {
                    if (v == "-" || v == "") return "-"
                    return sprintf("%+.1f", (v - r) / r * 100) }
                BEGIN { cd = rd * 1e6 / 8 * 1448 / 1514; cu = ru * 1e6 / 8 * 1448 / 1514
                    printf "%-18s %4s %3s %8s %8s %7s %9s\n", c, t, w, pct(d, cd), pct(u, cu), s, p }'
        done
    done
done
