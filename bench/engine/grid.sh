#!/usr/bin/env bash
# The engine against iperf3 on a grid of emulated links (bench/linkemu):
# round trip x down/up rate x bottleneck queue. Needs root, nginx-light,
# iperf3, iputils-ping, jq, iproute2.
#
#   bench/engine/grid.sh SPEEDTEST [--rtt "0 20 80 150 300 600"]
#       [--rates "300/30 100/20 20/5 8/0.5 1/0.25"] [--queue "50 500"]
#       [--seconds 12] [--results DIR] [--engine-args "..."] [--realtime]
#       [--server-cc ALGORITHM]
#
# Per cell: the link is set, the back end (backend/ctl, in the server
# namespace) serves the engine (client namespace, `--host` the unlimited
# measuring server), then iperf3 -P 4 -O 3 -t SECONDS each way. ping runs at
# the engine's probe pace (4 a second) during both iperf3 loads: the
# independent loaded latency. The reference is iperf3, or the link's payload
# ceiling (rate x 1448/1514, marked "c") where iperf3 stays under 97 % of it
# or reads over 101 % (its server times the run across the queue).
# Each cell's files (engine JSON lines, iperf3 JSON, pings, pump statistics)
# and grid.tsv are kept in the results folder.
set -eu

engine=${1:?usage: grid.sh SPEEDTEST [options], see the top of this file}
shift
rtts="0 20 80 150 300 600"
rates="300/30 100/20 20/5 8/0.5 1/0.25"
queues="50 500"
seconds=12
results=""
engine_args=""
realtime=()
server_cc=cubic
while [ $# -gt 0 ]; do
    case $1 in
    --rtt) rtts=$2; shift 2 ;;
    --rates) rates=$2; shift 2 ;;
    --queue) queues=$2; shift 2 ;;
    --seconds) seconds=$2; shift 2 ;;
    --results) results=$2; shift 2 ;;
    --engine-args) engine_args=$2; shift 2 ;;
    --realtime) realtime=(--realtime); shift ;;
    --server-cc) server_cc=$2; shift 2 ;;
    *) echo "grid.sh: unknown argument $1" >&2; exit 2 ;;
    esac
done

here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
[ -x "$engine" ] || { echo "grid.sh: no engine at $engine" >&2; exit 2; }
linkemu=$repo/bench/linkemu/linkemu
build=$(cd "$(dirname "$engine")/.." && pwd)
export LINKEMU_PUMP=${LINKEMU_PUMP:-$build/bench/linkemu/linkemu_pump}
ctl=$repo/backend/ctl
port=18080
[ -n "$results" ] || results=$build/bench-results/grid-$(date +%Y%m%d-%H%M%S)
mkdir -p "$results"
results=$(cd "$results" && pwd)

[ "$(id -u)" -eq 0 ] || { echo "grid.sh: needs root (network namespaces, TAP devices)"; exit 0; }
for tool in iperf3 ping jq; do
    command -v $tool >/dev/null || { echo "grid.sh needs $tool (Debian: iperf3 iputils-ping jq)" >&2; exit 2; }
done

# The emulator holds at most 2^17 frames a direction and has been checked
# up to this rate on a 2-core host; cells beyond either are skipped.
max_frames=131072
max_rate=${LINKEMU_MAX_RATE:-400}

. "$here/emulatedbackend.sh"
emulated_backend_up nvl-grid$$ $port --server-cc "$server_cc" "${realtime[@]}"
srv="ip netns exec $LINKEMU_SERVER_NS"
cli="ip netns exec $LINKEMU_CLIENT_NS"
$srv iperf3 -s -D -B "$LINKEMU_SERVER_IP" -p 5201 --pidfile "$state/iperf.pid" >/dev/null

mbit() { awk -v v="$1" 'BEGIN { if (v == "" || v == "null") print "-"; else printf "%.3f", v * 8 / 1e6 }'; }
median() {
    sort -g "$1" | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else printf "%.1f", (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# ping_during SECONDS OUT: loaded round trips (ms), one per line.
ping_during() {
    $cli ping -n -i 0.25 -w "$1" "$LINKEMU_SERVER_IP" 2>/dev/null | sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p' >"$2" || true
}

# iperf_way DIR LABEL [-R]: goodput in Mbit/s of one iperf3 run, with ping
# alongside after the omitted start.
iperf_way() {
    local dir=$1 label=$2
    shift 2
    $cli iperf3 -c "$LINKEMU_SERVER_IP" -p 5201 -P 4 -O 3 -t "$seconds" -J "$@" >"$dir/iperf-$label.json" 2>&1 &
    local load=$!
    sleep 3
    ping_during "$seconds" "$dir/ping-$label.txt"
    wait $load || true
    jq -r '(.end.sum_received.bits_per_second // 0) / 1e6' "$dir/iperf-$label.json" 2>/dev/null || echo 0
}

# iperf_lossy DIR LABEL: 1 when the iperf3 run's senders retransmitted more
# than 0.1 % of their segments (their congestion control, not their windows,
# set the pace), else 0.
iperf_lossy() {
    jq -r '.end.sum_sent as $s | if ($s.retransmits // 0) * 1448 > 0.001 * ($s.bytes // 0) then 1 else 0 end' \
        "$1/iperf-$2.json" 2>/dev/null || echo 0
}

# reference IPERF CEILING LOSSY: "value mark". iperf3 is the yardstick. Where
# it fell short of the ceiling without losing segments (its windows held it
# back), or read over what the link can carry (its server timing its run
# across a deep queue), the ceiling is, marked c. Where it fell short because
# the path dropped its segments, it stays the yardstick, marked l: the same
# losses meet any TCP sender on that path.
reference() {
    awk -v i="$1" -v c="$2" -v l="$3" 'BEGIN {
        if (i >= 0.97 * c && i <= 1.01 * c) printf "%.3f -\n", i
        else if (i < 0.97 * c && l == 1) printf "%.3f l\n", i
        else printf "%.3f c\n", c }'
}
err_pct() { awk -v e="$1" -v r="$2" 'BEGIN { if (e == "-" || r <= 0) print "-"; else printf "%+.1f", (e - r) / r * 100 }'; }

tsv=$results/grid.tsv
printf 'rtt_ms\tqueue_ms\tdown_mbit\tup_mbit\tidle_ms\tengine_down\tiperf_down\tref_down\tref_down_kind\terr_down_pct\tengine_up\tiperf_up\tref_up\tref_up_kind\terr_up_pct\tengine_ping_ms\tengine_loaded_down_ms\tping_loaded_down_ms\tengine_loaded_up_ms\tping_loaded_up_ms\tengine_wall_s\tengine_exit\tpump_late_p99_down_us\tpump_late_p99_up_us\terr_down_vs_ceiling_pct\terr_up_vs_ceiling_pct\tnote\n' >"$tsv"

echo "Engine vs iperf3 on emulated links ($(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg))"
echo "Mbit/s of payload. err%: engine against iperf3 -P 4 -O 3 -t $seconds, or, marked c, against the"
echo "link's payload ceiling (rate x 1448/1514) where iperf3 stayed under 97 % of it with no loss to"
echo "blame (its windows held it back) or read over 101 %. Marked l: iperf3 fell short as the path"
echo "dropped its segments (over 0.1 % retransmitted) and stays the yardstick; grid.tsv has every"
echo "cell's error against the ceiling too."
echo "loaded: the engine's loaded-latency IQM / median ping during the iperf3 load (ms); idle: ping, idle link"
echo "results: $results"
echo
fmt='%5s %5s %9s | %8s %8s %7s | %8s %8s %7s | %6s | %13s %13s | %6s %s\n'
printf "$fmt" RTT queue down/up "engine" "iperf3" "err%" "engine" "iperf3" "err%" "idle" "loaded down" "loaded up" "wall s" ""
printf "$fmt" ms ms Mbit/s "down" "down" "" "up" "up" "" "ms" "engine/ping" "engine/ping" "" ""

for rtt in $rtts; do
    for rate in $rates; do
        down=${rate%/*} up=${rate#*/}
        for queue in $queues; do
            cell=rtt${rtt}-${down}x${up}-q${queue}
            dir=$results/$cell
            mkdir -p "$dir"
            frames=$(awk -v r="$down" -v d="$rtt" -v q="$queue" 'BEGIN { printf "%.0f", r * 1e6 / 8 * (d / 2 + q) / 1000 / 1514 }')
            if awk -v r="$down" -v m="$max_rate" 'BEGIN { exit !(r > m) }' || [ "$frames" -gt $max_frames ]; then
                printf '%5s %5s %9s | skipped: the emulator carries at most %s Mbit/s and %s frames in flight (this cell: %s)\n' \
                    "$rtt" "$queue" "$rate" "$max_rate" "$max_frames" "$frames"
                printf '%s\t%s\t%s\t%s\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\tskipped\n' "$rtt" "$queue" "$down" "$up" >>"$tsv"
                continue
            fi
            "$linkemu" set "$name" --rtt "$rtt" --down "$down" --up "$up" --queue "$queue" "${realtime[@]}"
            $cli ping -n -c 5 -i 0.1 "$LINKEMU_SERVER_IP" 2>/dev/null | sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p' >"$dir/ping-idle.txt" || true
            idle=$(median "$dir/ping-idle.txt")

            t0=$(date +%s.%N)
            status=0
            # shellcheck disable=SC2086
            $cli "$engine" --host "$LINKEMU_SERVER_IP:$((port + 1))" -f json -p yes \
                --report-dir "$dir/report" $engine_args >"$dir/engine.json" 2>"$dir/engine.err" || status=$?
            wall=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
            result=$(jq -c 'select(.type == "result")' "$dir/engine.json" 2>/dev/null | tail -n 1)
            e_down=$(mbit "$(jq -r '.download.bandwidth // empty' <<<"$result" 2>/dev/null)")
            e_up=$(mbit "$(jq -r '.upload.bandwidth // empty' <<<"$result" 2>/dev/null)")
            e_ping=$(jq -r '.ping.latency // "-"' <<<"$result" 2>/dev/null || echo -)
            e_ldown=$(jq -r '.download.latency.iqm // "-"' <<<"$result" 2>/dev/null || echo -)
            e_lup=$(jq -r '.upload.latency.iqm // "-"' <<<"$result" 2>/dev/null || echo -)
            [ -n "$e_ping" ] || e_ping=- e_ldown=- e_lup=-

            i_down=$(iperf_way "$dir" down -R)
            i_up=$(iperf_way "$dir" up)
            "$linkemu" stats "$name" >"$dir/pump.json" 2>/dev/null || true
            c_down=$(awk -v r="$down" 'BEGIN { print r * 1448 / 1514 }')
            c_up=$(awk -v r="$up" 'BEGIN { print r * 1448 / 1514 }')
            read -r r_down k_down < <(reference "$i_down" "$c_down" "$(iperf_lossy "$dir" down)")
            read -r r_up k_up < <(reference "$i_up" "$c_up" "$(iperf_lossy "$dir" up)")
            d_err=$(err_pct "$e_down" "$r_down")
            u_err=$(err_pct "$e_up" "$r_up")
            p_down=$(median "$dir/ping-down.txt")
            p_up=$(median "$dir/ping-up.txt")
            note=""
            [ $status -eq 0 ] || note="engine exit $status: $(jq -r 'select(.type == "log") | .message' "$dir/engine.json" 2>/dev/null | tail -n 1)"
            [ -n "$result" ] || note="${note:-no result}"
            lat() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%s/%s", (a == "-") ? "-" : sprintf("%.0f", a), (b == "-") ? "-" : sprintf("%.0f", b) }'; }
            printf "$fmt" "$rtt" "$queue" "$rate" "$e_down" "$(printf %.3f "$i_down")" "$d_err${k_down/-/ }" \
                "$e_up" "$(printf %.3f "$i_up")" "$u_err${k_up/-/ }" "$idle" "$(lat "$e_ldown" "$p_down")" \
                "$(lat "$e_lup" "$p_up")" "$wall" "$note"
            printf '%s\t' "$rtt" "$queue" "$down" "$up" "$idle" "$e_down" "$i_down" "$r_down" "$k_down" "$d_err" \
                "$e_up" "$i_up" "$r_up" "$k_up" "$u_err" "$e_ping" "$e_ldown" "$p_down" "$e_lup" "$p_up" "$wall" \
                "$status" "$(jq -r '.ab.lateUs.p99' "$dir/pump.json" 2>/dev/null || echo -)" \
                "$(jq -r '.ba.lateUs.p99' "$dir/pump.json" 2>/dev/null || echo -)" \
                "$(err_pct "$e_down" "$c_down")" "$(err_pct "$e_up" "$c_up")" >>"$tsv"
            printf '%s\n' "$note" >>"$tsv"
        done
    done
done
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); table in $tsv"
