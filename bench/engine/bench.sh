#!/usr/bin/env bash
# Engine benchmark: the speedtest engine against iperf3 (Debian's), on
# loopback and on a shaped link between two network namespaces.
#
#   bench/engine/bench.sh SPEEDTEST [--duration S] [--rates "50 200 1000"] [--rounds N]
#       [--upload buffered|streamed]   how the back end takes uploads (backend/ctl)
#
# 1. Loopback: engine vs iperf3, download and upload, as ratios.
# 2. Shaped link (needs root; skipped otherwise): namespaces joined by a
#    veth pair with tc tbf on both ends at each rate; engine vs iperf3 on the
#    same link (error in %), and the loaded latency the tbf queue causes.
# 3. CPU seconds per GB moved (engine vs iperf3 client) and the wall time of
#    a full engine run.
# Prints a table. Needs: nginx-light, iperf3, jq, iproute2.
set -eu

engine=${1:?usage: bench.sh SPEEDTEST [--duration S] [--rates LIST]}
shift
duration=10
rates="50 200 1000"
rounds=3
upload=buffered
while [ $# -gt 0 ]; do
    case $1 in
    --duration) duration=$2; shift 2 ;;
    --rates) rates=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --upload) upload=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
ctl=$repo/backend/ctl
work=$(mktemp -d /tmp/netvane-bench.XXXXXX)
ns_srv=nvbench-srv
ns_cli=nvbench-cli
srv_ip=10.77.0.1
cli_ip=10.77.0.2
iperf_port=38201
TIMEFORMAT='%U %S'

for tool in iperf3 jq; do
    command -v $tool >/dev/null || { echo "bench.sh needs $tool" >&2; exit 2; }
done

cleanup() {
    set +e
    "$ctl" stop --state "$work/loop" >/dev/null 2>&1
    for pidfile in "$work"/iperf-*.pid; do
        [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
    done
    if ip netns list 2>/dev/null | grep -q "^$ns_srv"; then
        ip netns exec $ns_srv "$ctl" stop --state "$work/shaped" >/dev/null 2>&1
        ip netns del $ns_srv 2>/dev/null
    fi
    ip netns list 2>/dev/null | grep -q "^$ns_cli" && ip netns del $ns_cli
    rm -rf "$work"
}
trap cleanup EXIT

# run_timed OUTFILE CMD... : runs CMD with stdout to OUTFILE, prints
# "cpu_seconds wall_seconds".
run_timed() {
    local out=$1 t0 t1 cpu
    shift
    t0=$(date +%s.%N)
    cpu=$( { time "$@" >"$out" 2>>"$work/stderr.log"; } 2>&1 | tail -n 1)
    t1=$(date +%s.%N)
    awk -v c="$cpu" -v a="$t0" -v b="$t1" 'BEGIN { split(c, p, " "); printf "%.3f %.3f\n", p[1] + p[2], b - a }'
}

# start_iperf NETNS_PREFIX ADDRESS : an iperf3 server in the background.
start_iperf() {
    local prefix=$1 address=$2
    $prefix iperf3 -s -D -B "$address" -p $iperf_port --pidfile "$work/iperf-$RANDOM.pid" >/dev/null
    sleep 0.5
}

# engine_run PREFIX HOST : figures "down_Bps up_Bps down_bytes up_bytes idle_ms
# loaded_down_ms loaded_up_ms cpu wall"
engine_run() {
    local prefix=$1 host=$2 times
    times=$(run_timed "$work/engine.json" $prefix "$engine" --host "$host" -f json -p no \
        --duration "$duration" --report-dir "$work/reports")
    jq -r --arg t "$times" 'select(.type == "result") |
        "\(.download.bandwidth) \(.upload.bandwidth) \(.download.bytes) \(.upload.bytes) \(.ping.latency) \(.download.latency.iqm // "nan") \(.upload.latency.iqm // "nan") \($t)"' \
        "$work/engine.json"
}

# iperf_run PREFIX ADDRESS [-R] : "bytes_per_second cpu bytes_moved"
iperf_run() {
    local prefix=$1 address=$2 times
    shift 2
    times=$(run_timed "$work/iperf.json" $prefix iperf3 -c "$address" -p $iperf_port -t "$duration" -O 2 -J "$@")
    jq -r --arg t "$times" '"\(.end.sum_received.bits_per_second / 8) \($t | split(" ")[0]) \(.end.sum_received.bytes)"' \
        "$work/iperf.json"
}

fmt_mbps() { awk -v v="$1" 'BEGIN { printf "%9.1f", v * 8 / 1e6 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%6.3f", a / b }'; }
err_pct() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%+6.2f%%", (a - b) / b * 100 }'; }
cpu_per_gb() { awk -v c="$1" -v b="$2" 'BEGIN { printf "%6.2f", c / (b / 1e9) }'; }

echo "Netvane engine benchmark: --duration $duration s per phase, iperf3 -t $duration -O 2"
echo "(iperf3: 1 stream on loopback, where one is fastest; 4 streams on the shaped links)"
echo "host: $(nproc) cores, $(uname -r); back end takes uploads $upload"
echo

# 1. Loopback -------------------------------------------------------------
"$ctl" start --port 38080 --upload "$upload" --state "$work/loop" >/dev/null
start_iperf "" 127.0.0.1
# Other work on the machine shifts loopback figures from minute to minute,
# so the two programs take turns and each figure is the median of the turns.
: >"$work/loop.txt"
for round in $(seq 1 "$rounds"); do
    read -r e_down e_up e_dbytes e_ubytes e_idle e_ldown e_lup e_cpu e_wall < <(engine_run "" 127.0.0.1:38081)
    read -r i_down i_dcpu i_dbytes < <(iperf_run "" 127.0.0.1 -R)
    read -r i_up i_ucpu i_ubytes < <(iperf_run "" 127.0.0.1)
    awk -v ec="$e_cpu" -v eb=$((e_dbytes + e_ubytes)) -v ic="$i_dcpu" -v jc="$i_ucpu" -v ib=$((i_dbytes + i_ubytes)) \
        -v ed="$e_down" -v eu="$e_up" -v id="$i_down" -v iu="$i_up" -v w="$e_wall" \
        'BEGIN { printf "%s %s %s %s %.4f %.4f %s\n", ed, eu, id, iu, ec / (eb / 1e9), (ic + jc) / (ib / 1e9), w }' \
        >>"$work/loop.txt"
done
"$ctl" stop --state "$work/loop" >/dev/null
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column() { awk -v c="$1" '{ print $c }' "$work/loop.txt" | median; }
e_down=$(column 1) e_up=$(column 2) i_down=$(column 3) i_up=$(column 4)

printf '%-34s %11s %11s %8s\n' "Loopback (median of $rounds turns)" "engine Mbps" "iperf3 Mbps" "ratio"
printf '%-34s %11s %11s %8s\n' "  download" "$(fmt_mbps "$e_down")" "$(fmt_mbps "$i_down")" "$(ratio "$e_down" "$i_down")"
printf '%-34s %11s %11s %8s\n' "  upload" "$(fmt_mbps "$e_up")" "$(fmt_mbps "$i_up")" "$(ratio "$e_up" "$i_up")"
printf '%-34s %11.2f %11.2f\n' "  CPU s per GB (client side)" "$(column 5)" "$(column 6)"
printf '%-34s %9.1f s\n' "  engine wall time, full run" "$(column 7)"
printf '%s\n' "  turns (engine down/up, iperf3 down/up, Mbps):"
awk '{ printf "    %9.1f %9.1f %9.1f %9.1f\n", $1 * 8e-6, $2 * 8e-6, $3 * 8e-6, $4 * 8e-6 }' "$work/loop.txt"
echo

echo

# 2. Shaped link ------------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
    echo "Shaped link: skipped (needs root for network namespaces and tc)"
    exit 0
fi
ip netns add $ns_srv
ip netns add $ns_cli
ip link add nvb-veth-s type veth peer name nvb-veth-c
ip link set nvb-veth-s netns $ns_srv
ip link set nvb-veth-c netns $ns_cli
ip -n $ns_srv addr add $srv_ip/24 dev nvb-veth-s
ip -n $ns_cli addr add $cli_ip/24 dev nvb-veth-c
for ns in $ns_srv $ns_cli; do ip -n $ns link set lo up; done
ip -n $ns_srv link set nvb-veth-s up
ip -n $ns_cli link set nvb-veth-c up

ip netns exec $ns_srv "$ctl" start --listen $srv_ip --port 38380 --upload "$upload" --state "$work/shaped" >/dev/null
start_iperf "ip netns exec $ns_srv" $srv_ip

printf '%-10s %-9s %11s %11s %8s %9s %9s %10s\n' "tbf rate" "direction" "engine Mbps" "iperf3 Mbps" "error" \
    "ceiling" "idle ms" "loaded ms"
costs=()
for rate in $rates; do
    # A bucket of 10 ms and a queue of up to 50 ms at the rate: the
    # bufferbloat that the loaded latency shows.
    burst=$((rate * 1250 > 32000 ? rate * 1250 : 32000))
    for side in "$ns_srv nvb-veth-s" "$ns_cli nvb-veth-c"; do
        set -- $side
        ip netns exec "$1" tc qdisc replace dev "$2" root tbf rate "${rate}mbit" burst "$burst" latency 50ms
    done
    read -r e_down e_up e_dbytes e_ubytes e_idle e_ldown e_lup e_cpu e_wall \
        < <(engine_run "ip netns exec $ns_cli" $srv_ip:38381)
    # Four streams, as a single flow does not fill a tbf-shaped link.
    read -r i_down i_dcpu i_dbytes < <(iperf_run "ip netns exec $ns_cli" $srv_ip -R -P 4)
    read -r i_up i_ucpu i_ubytes < <(iperf_run "ip netns exec $ns_cli" $srv_ip -P 4)
    # Most TCP payload tbf lets through: 1448 of every 1514 bytes it counts.
    ceiling=$(awk -v r="$rate" 'BEGIN { printf "%.1f", r * 1448 / 1514 }')
    printf '%-10s %-9s %11s %11s %8s %9s %9.2f %10.2f\n' "${rate}mbit" download "$(fmt_mbps "$e_down")" \
        "$(fmt_mbps "$i_down")" "$(err_pct "$e_down" "$i_down")" "$ceiling" "$e_idle" "$e_ldown"
    printf '%-10s %-9s %11s %11s %8s %9s %9s %10.2f\n' "" upload "$(fmt_mbps "$e_up")" "$(fmt_mbps "$i_up")" \
        "$(err_pct "$e_up" "$i_up")" "$ceiling" "" "$e_lup"
    costs+=("$(printf '%-10s %15s %15s %15.1f' "${rate}mbit" "$(cpu_per_gb "$e_cpu" $((e_dbytes + e_ubytes)))" \
        "$(cpu_per_gb "$(awk -v a="$i_dcpu" -v b="$i_ucpu" 'BEGIN { print a + b }')" $((i_dbytes + i_ubytes)))" \
        "$e_wall")")
done
echo
printf '%-10s %15s %15s %15s\n' "tbf rate" "engine CPU s/GB" "iperf3 CPU s/GB" "engine wall s"
printf '%s\n' "${costs[@]}"
echo
echo "CPU: user + system of the client side (engine, iperf3 client) over both directions."
echo "Wall: one full engine run (server, idle latency, download, upload, report)."
