#!/bin/sh
# The desktop entry and the AppStream metainfo pass their validators, the
# manual pages format without warnings, and speedtest.1 names every option
# that `speedtest --help` and `speedtest history --help` print.
#   check-files.sh SOURCE_DIR BUILD_DIR SPEEDTEST
set -eu
src=$1/packaging/linux
build=$2/packaging/linux
speedtest=$3
status=0

desktop-file-validate "$src/net.netvane.Netvane.desktop" || status=1
appstreamcli validate --no-net "$build/net.netvane.Netvane.metainfo.xml" || status=1

for page in speedtest.1 netvane.1; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$src/$page" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page: $warnings"
        status=1
    fi
done

# In roff a '-' in an option is written '\-'.
for option in $( ("$speedtest" --help; "$speedtest" history --help) \
        | grep -o -- '--[a-z][a-z0-9-]*' | sort -u); do
    written=$(printf '%s' "$option" | sed 's/-/\\\\-/g')
    if ! grep -q -- "$written" "$src/speedtest.1"; then
        echo "speedtest.1 does not describe $option"
        status=1
    fi
done
[ $status -eq 0 ] && echo "desktop entry, metainfo and manual pages are fine"
exit $status
