#!/usr/bin/env bash
# The link emulator's self-check, run by `linkemu check` on a link it has
# just set up (LINKEMU_* variables). Measures, each against its setting:
#   - the round trip (ping, idle link): within 1 ms
#   - iperf3 goodput, -P 4 -O 3, each way: within 1 % of rate x 1448/1514
#     (and, for information, the frame bytes the pump delivered meanwhile)
#   - the queue delay under load (ping during an iperf3 load, minus the idle
#     round trip): within 5 % of the queue setting
# and prints the pump's own figures (lateness of deliveries, largest frame).
# Exits 1 when a figure misses its target.
set -eu

: "${LINKEMU_SERVER_NS:?} ${LINKEMU_CLIENT_NS:?} ${LINKEMU_SERVER_IP:?} ${LINKEMU_NAME:?}"
rtt=${LINKEMU_RTT:-0} down=${LINKEMU_DOWN:-0} up=${LINKEMU_UP:-0}
queue_down=${LINKEMU_QUEUE_DOWN:-0} queue_up=${LINKEMU_QUEUE_UP:-0} seconds=${LINKEMU_SECONDS:-10}
here=$(cd "$(dirname "$0")" && pwd)
srv="ip netns exec $LINKEMU_SERVER_NS"
cli="ip netns exec $LINKEMU_CLIENT_NS"
work=$(mktemp -d /tmp/linkemu-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0

for tool in iperf3 ping jq; do
    command -v $tool >/dev/null || { echo "linkemu check needs $tool (Debian: iperf3 iputils-ping jq)" >&2; exit 2; }
done

# within ERROR LIMIT: 1 when |ERROR| <= LIMIT
within() { awk -v e="$1" -v l="$2" 'BEGIN { print (e <= l && -e <= l) ? 1 : 0 }'; }
verdict() { if [ "$1" = 1 ]; then echo "ok"; else echo "MISS"; fi; }
note() { [ "$1" = 1 ] || failed=1; }

# ping_samples SECONDS INTERVAL OUT: one round trip in ms per line, and the
# summary line's average (microsecond resolution) in OUT.avg.
ping_samples() {
    $cli ping -n -i "$2" -w "$1" -s 56 "$LINKEMU_SERVER_IP" >"$3.raw" 2>/dev/null || true
    sed -n 's/.*time=\([0-9.]*\) ms.*/\1/p' "$3.raw" >"$3"
    sed -n 's|^rtt min/avg/max/mdev = [0-9.]*/\([0-9.]*\)/.*|\1|p' "$3.raw" >"$3.avg"
}

# stats FILE: "iqm median p10 p90 max count" (iqm: mean of the middle half,
# which averages out ping's rounding and ignores the pump's rare late wake-ups)
stats() {
    sort -g "$1" | awk '{ v[NR] = $1 } END {
        if (NR == 0) { print "nan nan nan nan nan 0"; exit }
        m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
        lo = int(NR / 4) + 1; hi = NR - int(NR / 4); s = 0
        for (i = lo; i <= hi; i++) s += v[i]
        printf "%.3f %.3f %.3f %.3f %.3f %d\n", s / (hi - lo + 1), m, v[int(NR * 0.1) + 1], v[int(NR * 0.9) + 1], v[NR], NR }'
}

# Serialisation of one 98-byte echo frame at RATE Mbit/s, in ms.
frame_ms() { awk -v r="$1" 'BEGIN { print (r > 0) ? 98 * 8 / (r * 1000) : 0 }'; }
limited() { awk -v r="$1" 'BEGIN { exit !(r > 0) }'; }

printf 'Link %s: RTT %s ms, down %s Mbit/s (queue %s ms), up %s Mbit/s (queue %s ms)\n' \
    "$LINKEMU_NAME" "$rtt" "$down" "$queue_down" "$up" "$queue_up"
printf 'Host: %s cores, load average %s\n' "$(nproc)" "$(cut -d' ' -f1-3 /proc/loadavg)"
offloads=$($cli ethtool -k nvl0 2>/dev/null | sed -n 's/^tcp-segmentation-offload: //p' || true)
printf 'TAP devices: tcp-segmentation-offload %s (frames come out segmented)\n\n' "${offloads:-unknown}"
pump_pid=$(cat "/run/linkemu/$LINKEMU_NAME/pump.pid")
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$pump_pid/stat"; }
ticks0=$(cpu_ticks)
t0=$(date +%s.%N)

# 1. Idle round trip -----------------------------------------------------------
ping_samples 4 0.02 "$work/idle.txt"
read -r base base_med base_p10 base_p90 _ base_n < <(stats "$work/idle.txt")
base_mean=$(cat "$work/idle.txt.avg")
expect=$(awk -v r="$rtt" -v a="$(frame_ms "$down")" -v b="$(frame_ms "$up")" 'BEGIN { printf "%.3f", r + a + b }')
error=$(awk -v m="$base" -v e="$expect" 'BEGIN { print m - e }')
ok=$(within "$error" 1)
note "$ok"
printf '%-32s %14s %14s %10s\n' "" measured target error
printf '%-32s %11.3f ms %11.3f ms %+7.3f ms  %s  (mean %.3f, p10 %.1f, p90 %.1f of %d pings)\n' \
    "round trip, idle (ping IQM)" "$base" "$expect" "$error" "$(verdict "$ok")" \
    "$base_mean" "$base_p10" "$base_p90" "$base_n"

# 2. Goodput -----------------------------------------------------------------
$srv iperf3 -s -D -B "$LINKEMU_SERVER_IP" -p 5201 --pidfile "$work/iperf.pid" >/dev/null
sleep 0.3
stop_iperf() { [ -f "$work/iperf.pid" ] && kill "$(cat "$work/iperf.pid")" 2>/dev/null || true; }
trap 'stop_iperf; rm -rf "$work"' EXIT

# wire_bytes KEY: bytes the pump has delivered in direction KEY (ab, ba), and
# the time of that count, "bytes seconds".
wire_bytes() {
    local t
    t=$(date +%s.%N)
    printf '%s %s\n' "$("$here/linkemu" stats "$LINKEMU_NAME" | jq -r ".$1.bytesOut")" "$t"
}

# goodput RATE LABEL KEY [-R]: iperf3's goodput against the payload ceiling,
# and the pump's own delivered wire rate over the middle of the same run
# against the rate (no TCP timing in it).
goodput() {
    local rate=$1 label=$2 key=$3 mbps ceiling error ok b0 t0 b1 t1 wire
    shift 3
    $cli iperf3 -c "$LINKEMU_SERVER_IP" -p 5201 -P 4 -O 3 -t "$seconds" -J "$@" >"$work/iperf.json" &
    local load=$!
    sleep 4
    read -r b0 t0 < <(wire_bytes "$key")
    sleep "$((seconds - 3))"
    read -r b1 t1 < <(wire_bytes "$key")
    wait $load || true
    mbps=$(jq -r '(.end.sum_received.bits_per_second // 0) / 1e6' "$work/iperf.json")
    if limited "$rate"; then
        ceiling=$(awk -v r="$rate" 'BEGIN { printf "%.4f", r * 1448 / 1514 }')
        error=$(awk -v m="$mbps" -v c="$ceiling" 'BEGIN { print (m - c) / c * 100 }')
        ok=$(within "$error" 1)
        note "$ok"
        printf '%-32s %9.3f Mbit/s %7.3f Mbit/s %+8.2f %%  %s  (iperf3 -P 4 -O 3 -t %s)\n' "goodput, $label" \
            "$mbps" "$ceiling" "$error" "$(verdict "$ok")" "$seconds"
        wire=$(awk -v a="$b0" -v b="$b1" -v s="$t0" -v e="$t1" 'BEGIN { printf "%.4f", (b - a) * 8 / (e - s) / 1e6 }')
        error=$(awk -v w="$wire" -v r="$rate" 'BEGIN { print (w - r) / r * 100 }')
        printf '%-32s %9.3f Mbit/s %7.3f Mbit/s %+8.2f %%      (frame bytes the pump delivered, %.0f s mid-run)\n' \
            "  link rate, $label" "$wire" "$rate" "$error" "$(awk -v s="$t0" -v e="$t1" 'BEGIN { print e - s }')"
    else
        printf '%-32s %9.1f Mbit/s   (no rate limit)\n' "goodput, $label" "$mbps"
    fi
}
goodput "$down" "down (iperf3 -R)" ab -R
goodput "$up" "up" ba

# 3. Queue delay under load -------------------------------------------------------
# A UDP flow 10 % above the rate keeps the queue full all the time, so ping
# sees the whole queue; a TCP load (cubic, 4 streams) fills it in a saw-tooth,
# which is what a speed test's loaded latency meets.
loaded() { # loaded RATE QUEUE LABEL [-R]
    local rate=$1 queue=$2 label=$3 iqm med p10 p90 max n delay error ok
    shift 3
    limited "$rate" && limited "$queue" || return 0
    $cli iperf3 -c "$LINKEMU_SERVER_IP" -p 5201 -u -l 1400 -b "$(awk -v r="$rate" 'BEGIN { printf "%.0f", r * 1.1e6 }')" \
        -t "$seconds" "$@" >/dev/null 2>&1 &
    local load=$!
    sleep 2
    ping_samples "$((seconds - 3))" 0.05 "$work/full.txt"
    wait $load || true
    read -r iqm med p10 p90 max n < <(stats "$work/full.txt")
    delay=$(awk -v m="$iqm" -v b="$base" 'BEGIN { printf "%.3f", m - b }')
    error=$(awk -v d="$delay" -v q="$queue" 'BEGIN { print (d - q) / q * 100 }')
    ok=$(within "$error" 5)
    note "$ok"
    printf '%-32s %11.3f ms %11.3f ms %+8.2f %%  %s  (loaded RTT IQM %.1f, p10 %.1f, p90 %.1f of %d pings)\n' \
        "queue delay, $label full (UDP)" "$delay" "$queue" "$error" "$(verdict "$ok")" "$iqm" "$p10" "$p90" "$n"

    $cli iperf3 -c "$LINKEMU_SERVER_IP" -p 5201 -P 4 -t "$seconds" "$@" >/dev/null 2>&1 &
    load=$!
    sleep 3
    ping_samples "$((seconds - 4))" 0.1 "$work/tcp.txt"
    wait $load || true
    read -r iqm med p10 p90 max n < <(stats "$work/tcp.txt")
    printf '%-32s %11.3f ms %14s %10s      (loaded RTT median %.1f, p10 %.1f, p90 %.1f, max %.1f of %d pings)\n' \
        "queue delay, $label TCP load" "$(awk -v m="$med" -v b="$base" 'BEGIN { print m - b }')" "(median)" "" \
        "$med" "$p10" "$p90" "$max" "$n"
}
loaded "$down" "$queue_down" "down" -R
loaded "$up" "$queue_up" "up"

# 4. The pump's own view -------------------------------------------------------
elapsed=$(awk -v a="$t0" -v b="$(date +%s.%N)" 'BEGIN { print b - a }')
cpu=$(awk -v a="$ticks0" -v b="$(cpu_ticks)" -v hz="$(getconf CLK_TCK)" -v e="$elapsed" 'BEGIN { printf "%.0f", (b - a) / hz / e * 100 }')
"$here/linkemu" stats "$LINKEMU_NAME" >"$work/stats.json"
echo
printf 'Pump: %s %% of a core over the check; load average now %s\n' "$cpu" "$(cut -d' ' -f1-3 /proc/loadavg)"
jq -r 'to_entries[] | "  \(if .key == "ab" then "down" else "up  " end): \(.value.framesOut) frames, largest \(.value.maxFrame) bytes, \(.value.oversizeFrames) oversize, \(.value.queueDrops) queue drops, \(.value.tapDrops) dropped before the pump, longest queue wait \(.value.maxQueueWaitMs) ms\n        deliveries late by at most \(.value.lateUs.p50) us (p50), \(.value.lateUs.p99) us (p99), \(.value.lateUs.p999) us (p99.9), \(.value.lateUs.max) us (max)"' \
    "$work/stats.json"
oversize=$(jq '.ab.oversizeFrames + .ba.oversizeFrames' "$work/stats.json")
[ "$oversize" -eq 0 ] || { echo "  MISS: frames larger than the MTU reached the pump"; failed=1; }
tapdrops=$(jq '.ab.tapDrops + .ba.tapDrops' "$work/stats.json")
[ "$tapdrops" -eq 0 ] || { echo "  MISS: the devices dropped frames before the pump read them"; failed=1; }
echo
[ $failed -eq 0 ] && echo "Self-check: every figure within its target" || echo "Self-check: some figures missed their targets (machine load shifts timing)"
exit $failed
