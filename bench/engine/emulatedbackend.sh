# Sourced by grid.sh and ab.sh: an emulated link (bench/linkemu) with the
# back end serving in its server namespace, both taken down when the
# script exits. The server namespace gets a measuring server's kernel
# settings (backend/deploy/sysctl.conf), so iperf3 and the engine meet the
# server as it is deployed. Needs $linkemu and $ctl set.
#   emulated_backend_up NAME PORT [linkemu up options]
# sets the link's variables (LINKEMU_SERVER_NS, LINKEMU_SERVER_IP, ...) and
# $state, a folder removed with the link.

emulated_backend_up() {
    name=$1 port=$2
    shift 2
    state=$(mktemp -d /tmp/netvane-bench.XXXXXX)
    trap emulated_backend_down EXIT
    trap 'exit 130' INT TERM
    eval "$("$linkemu" up --name "$name" "$@")"
    ip netns exec "$LINKEMU_SERVER_NS" sysctl -q -p "$(dirname "$ctl")/deploy/sysctl.conf" >/dev/null
    ip netns exec "$LINKEMU_SERVER_NS" "$ctl" start --listen "$LINKEMU_SERVER_IP" --port "$port" \
        --state "$state/backend" >/dev/null
}

emulated_backend_down() {
    set +e
    if [ -e "/run/netns/$name-s" ]; then
        ip netns exec "$name-s" "$ctl" stop --state "$state/backend" >/dev/null 2>&1
        "$linkemu" down "$name"
    fi
    rm -rf "$state"
}
