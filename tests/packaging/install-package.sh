#!/bin/sh
# Builds the Debian package, checks it with lintian, installs it on this
# machine, runs the installed engine and opens the installed window
# offscreen, then removes the package again.
#   install-package.sh BUILD_DIR WORK_DIR SETTINGS_URL ACCESS_LOG VERSION [sanitized]
# Exit 77 (skipped) when it cannot or must not install.
set -eu
build=$1
work=$2
settings_url=$3
access_log=$4
version=$5

if [ "${6:-}" = sanitized ]; then
    echo "SKIP: a package is made from the ordinary build, not the sanitizer build"
    exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing a package needs root"
    exit 77
fi
if dpkg-query -W -f='${Status}' netvane 2>/dev/null | grep -q "ok installed"; then
    echo "SKIP: a netvane package is installed already; this test will not replace it"
    exit 77
fi

rm -rf "$work"
mkdir -p "$work/home"
if ! cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
deb="$work/netvane_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "no $deb"; ls "$work"; exit 1; }
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"
dpkg-deb --field "$deb" Depends Installed-Size

echo "lintian:"
lintian --fail-on error "$deb" || { echo "lintian reports errors"; exit 1; }

remove() {
    apt-get purge -y -q -o DPkg::Lock::Timeout=300 netvane >"$work/purge.log" 2>&1 \
        || cat "$work/purge.log"
}
trap remove EXIT
export DEBIAN_FRONTEND=noninteractive
if ! apt-get install -y -q --no-install-recommends -o DPkg::Lock::Timeout=300 "$deb" \
        >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    exit 1
fi

status=0
for file in /usr/bin/netvane /usr/bin/speedtest \
        /usr/share/applications/net.netvane.Netvane.desktop \
        /usr/share/metainfo/net.netvane.Netvane.metainfo.xml \
        /usr/share/icons/hicolor/scalable/apps/net.netvane.Netvane.svg \
        /usr/share/icons/hicolor/48x48/apps/net.netvane.Netvane.png \
        /usr/share/icons/hicolor/128x128/apps/net.netvane.Netvane.png \
        /usr/share/icons/hicolor/256x256/apps/net.netvane.Netvane.png \
        /usr/share/man/man1/speedtest.1.gz /usr/share/man/man1/netvane.1.gz \
        /usr/share/doc/netvane/copyright; do
    [ -f "$file" ] || { echo "not installed: $file"; status=1; }
done

got=$(/usr/bin/speedtest --version)
if [ "$got" != "speedtest $version" ]; then
    echo "installed speedtest --version says '$got'"
    status=1
fi

# The installed window under the offscreen platform: it is up when it asks
# the settings service for its server list.
before=$(grep -c "speedtest_server_settings.php" "$access_log" 2>/dev/null || true)
HOME="$work/home" XDG_DATA_HOME="$work/home/data" QT_QPA_PLATFORM=offscreen \
    NETVANE_SETTINGS_URL="$settings_url" /usr/bin/netvane >"$work/netvane.log" 2>&1 &
window=$!
asked=0
for _ in $(seq 100); do
    now=$(grep -c "speedtest_server_settings.php" "$access_log" 2>/dev/null || true)
    if [ "${now:-0}" -gt "${before:-0}" ]; then
        asked=1
        break
    fi
    kill -0 $window 2>/dev/null || break
    sleep 0.1
done
if kill -0 $window 2>/dev/null; then
    kill $window
    wait $window || true
else
    wait $window || true
    echo "the installed window ended by itself:"
    cat "$work/netvane.log"
    status=1
fi
if [ $asked -eq 0 ]; then
    echo "the installed window never asked for its server list"
    cat "$work/netvane.log"
    status=1
fi
[ $status -eq 0 ] && echo "installed, ran the engine and the window, removing"
exit $status
