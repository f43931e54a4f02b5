#!/usr/bin/env bash
# Capacity benchmark: how many tests one measuring server carries. Runs 1,
# 4, 8 and 16 engines at once against one local back end on loopback and
# prints, for each count, every engine's figures, their sum against a
# single engine's, and nginx's CPU time and resident memory per test.
#
#   bench/capacity/bench.sh SPEEDTEST [--counts "1 4 8 16"] [--duration S]
#                           [--port PORT] [--server 1|2|3]
#                           [--uploads "buffered streamed"]
#
# Each way of taking uploads (backend/ctl start --upload) gets a table of
# its own, from the same run.
# On loopback the engines and nginx share the machine's cores, so the sum
# saturates where the cores do; nginx's share of the CPU shows how much of
# that the server itself needs. Needs: nginx-light, jq.
set -eu

engine=${1:?usage: bench.sh SPEEDTEST [--counts LIST] [--duration S] [--port PORT]}
shift
counts="1 4 8 16"
duration=10
port=38580
server=1
uploads="buffered streamed"
while [ $# -gt 0 ]; do
    case $1 in
    --counts) counts=$2; shift 2 ;;
    --duration) duration=$2; shift 2 ;;
    --port) port=$2; shift 2 ;;
    --server) server=$2; shift 2 ;;
    --uploads) uploads=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done
command -v jq >/dev/null || { echo "bench.sh needs jq" >&2; exit 2; }

here=$(cd "$(dirname "$0")" && pwd)
ctl=$(cd "$here/../.." && pwd)/backend/ctl
work=$(mktemp -d /tmp/netvane-capacity.XXXXXX)
host=127.0.0.1:$((port + server))
tick=$(getconf CLK_TCK)

cleanup() {
    "$ctl" stop --state "$work/backend" >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

nginx_pids() {
    echo "$master"
    ps -o pid= --ppid "$master"
}

# CPU ticks (user + system) of nginx's master and workers.
nginx_ticks() {
    local total=0 pid fields
    for pid in $(nginx_pids); do
        fields=$(sed 's/^.*) //' "/proc/$pid/stat" 2>/dev/null) || continue
        set -- $fields
        total=$((total + ${12} + ${13}))
    done
    echo "$total"
}

# Resident memory of nginx's master and workers, KiB.
nginx_rss() {
    local total=0 pid kib
    for pid in $(nginx_pids); do
        kib=$(sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\).*/\1/p' "/proc/$pid/status" 2>/dev/null) || continue
        total=$((total + ${kib:-0}))
    done
    echo "$total"
}

# run_count N: runs N engines at once; prints "ok down_sum up_sum cpu_s wall_s
# peak_rss_kib idle_rss_kib" and leaves each engine's figures in $work/figures.
run_count() {
    local n=$1 i pids="" t0 t1 c0 c1 idle peak rss
    rm -f "$work"/engine-*.json
    idle=$(nginx_rss)
    c0=$(nginx_ticks)
    t0=$(date +%s.%N)
    for i in $(seq 1 "$n"); do
        "$engine" -f json --host "$host" --duration "$duration" --report-dir "$work/reports" \
            >"$work/engine-$i.json" 2>/dev/null &
        pids="$pids $!"
    done
    peak=$idle
    while kill -0 $pids 2>/dev/null; do
        rss=$(nginx_rss)
        [ "$rss" -gt "$peak" ] && peak=$rss
        sleep 0.2
    done
    local failed=0
    for i in $pids; do wait "$i" || failed=$((failed + 1)); done
    # The first engine's error, if any, goes to the details.
    jq -r 'select(.type == "log" and .level == "error") | .message' "$work"/engine-*.json \
        2>/dev/null | head -n 1 >"$work/first-error"
    t1=$(date +%s.%N)
    c1=$(nginx_ticks)
    : >"$work/figures"
    for i in $(seq 1 "$n"); do
        jq -r 'select(.type == "result") | "\(.download.bandwidth * 8 / 1e6) \(.upload.bandwidth * 8 / 1e6) \(.download.bytes + .upload.bytes)"' \
            "$work/engine-$i.json" >>"$work/figures" || true
    done
    awk -v n="$n" -v failed="$failed" -v cpu="$(( c1 - c0 ))" -v tick="$tick" \
        -v t0="$t0" -v t1="$t1" -v peak="$peak" -v idle="$idle" '
        { down += $1; up += $2; bytes += $3; got++ }
        END { printf "%d %.1f %.1f %.2f %.2f %d %d %.0f\n", failed + (n - got > failed ? n - got - failed : 0),
              down, up, cpu / tick, t1 - t0, peak, idle, bytes }' "$work/figures"
}

echo "Capacity of one measuring server on loopback: server $host, phases of ${duration} s"
echo "Cores: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
for upload in $uploads; do
"$ctl" start --port "$port" --state "$work/backend" --upload "$upload" >/dev/null
master=$(tr -dc '0-9' <"$work/backend/nginx.pid")
# Every engine here comes from 127.0.0.1, so the cap on requests per client
# address would refuse all but the first two tests: lift it for this run.
sed -i 's/limit_conn netvane_per_address [0-9]*;/limit_conn netvane_per_address 65535;/' \
    "$work/backend/measure.conf"
kill -HUP "$master"
sleep 2
if grep -q emerg "$work/backend/logs/error.log"; then
    echo "nginx refused the lifted cap:" >&2
    grep emerg "$work/backend/logs/error.log" >&2
    exit 1
fi
echo
echo "Uploads $upload:"
printf '%6s | %-22s %9s %7s | %-22s %9s %7s | %9s %9s %9s | %9s %9s | %s\n' \
    "tests" "down per test (Mbps)" "sum" "x one" "up per test (Mbps)" "sum" "x one" \
    "nginx CPU" "CPU s" "CPU s" "RSS peak" "RSS" "failed"
printf '%6s | %-22s %9s %7s | %-22s %9s %7s | %9s %9s %9s | %9s %9s |\n' \
    "at once" "min / median / max" "Mbps" "" "min / median / max" "Mbps" "" \
    "% of core" "per test" "per GB" "MiB" "per test"
single_down=""
single_up=""
details=""
for n in $counts; do
    set -- $(run_count "$n")
    failed=$1 down=$2 up=$3 cpu=$4 wall=$5 peak=$6 idle=$7 bytes=$8
    [ -n "$single_down" ] || { single_down=$down; single_up=$up; }
    spread() { # column of figures -> "min / median / max"
        sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) { print "-"; exit }
            printf "%.0f / %.0f / %.0f", v[1], v[int((NR + 1) / 2)], v[NR] }'
    }
    down_spread=$(cut -d' ' -f1 "$work/figures" | spread)
    up_spread=$(cut -d' ' -f2 "$work/figures" | spread)
    awk -v n="$n" -v ds="$down_spread" -v us="$up_spread" -v down="$down" -v up="$up" \
        -v sd="$single_down" -v su="$single_up" -v cpu="$cpu" -v wall="$wall" \
        -v peak="$peak" -v idle="$idle" -v failed="$failed" -v bytes="$bytes" 'BEGIN {
        printf "%6d | %-22s %9.0f %7.2f | %-22s %9.0f %7.2f | %9.0f %9.2f %9.2f | %9.0f %9.1f | %d\n",
            n, ds, down, (sd > 0 ? down / sd : 0), us, up, (su > 0 ? up / su : 0),
            100 * cpu / wall, cpu / n, (bytes > 0 ? cpu / (bytes / 1e9) : 0),
            peak / 1024, (peak - idle) / 1024 / n, failed }'
    details="$details$n at once, each engine's download/upload Mbps: $(awk '{ printf "%s%.0f/%.0f", (NR > 1 ? ", " : ""), $1, $2 }' "$work/figures")
"
    if [ -s "$work/first-error" ]; then
        details="$details  first error: $(cat "$work/first-error")
"
    fi
done
"$ctl" stop --state "$work/backend" >/dev/null
printf '%s' "$details"
done
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
