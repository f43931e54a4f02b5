# Shared by scripts/run and scripts/test: install what is missing, then
# configure and build. Sourced, not run.

NETVANE_REPO=$(cd "$(dirname "$0")/.." && pwd)
NETVANE_BUILD=${NETVANE_BUILD:-$NETVANE_REPO/build}

# Debian 12 packages needed to build, run and test Netvane.
NETVANE_PACKAGES="g++ cmake ninja-build pkg-config \
qtbase5-dev qttools5-dev qttools5-dev-tools libqt5svg5-dev \
libcurl4-openssl-dev zlib1g-dev nlohmann-json3-dev libcli11-dev libgtest-dev libsqlite3-dev \
nginx-light libnginx-mod-http-lua openssl xvfb xauth iproute2 \
dpkg-dev lintian desktop-file-utils appstream man-db"

netvane_install_packages() {
    missing=""
    for p in $NETVANE_PACKAGES "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing="$missing $p"
    done
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "Netvane needs these Debian packages; install them with:" >&2
        echo "  sudo apt-get install -y$missing" >&2
        exit 1
    fi
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q && apt-get install -y -q --no-install-recommends $missing
}

netvane_build() {
    cmake -S "$NETVANE_REPO" -B "$NETVANE_BUILD" -G Ninja "$@"
    cmake --build "$NETVANE_BUILD" -j "$(nproc)"
}
