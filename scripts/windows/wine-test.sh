#!/usr/bin/env bash
# Tests the Windows build under Wine on Xvfb, in a fresh WINEPREFIX, against
# the Linux back end on loopback:
#   the engine lists servers and runs a full JSON test (stream and report
#   page, also into a folder named by --report-dir); the installer
#   installs silently; the installed window opens, lists the servers, and a
#   click on GO writes the day's result file beside netvane.exe; the
#   uninstaller removes the program and leaves the results.
# The Windows user is named "Zoë 张伟", so every path carries non-ASCII
# letters. Screenshots of the window go to docs/.
#   wine-test.sh BUILD_DIR   (BUILD_DIR as scripts/windows-build made it)
set -euo pipefail
. "$(dirname "$0")/common.sh"
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$1
port=${NETVANE_WINDOWS_TEST_PORT:-28280}
work=$build/wine-test
rm -rf "$work"
mkdir -p "$work"

export LANG=C.UTF-8
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko: nothing here needs them, and their installers would ask.
# No winemenubuilder: it would copy the Start-menu shortcut into the Linux
# user's own menus.
export WINEDLLOVERRIDES="mscoree,mshtml=,winemenubuilder.exe=d"
# Wine names the Windows user, and so the profile folder (LocalAppData,
# Temp, the install folder), after $USER: a name outside ASCII makes every
# path the program touches one.
wine_user=${NETVANE_WINDOWS_TEST_USER:-Zoë 张伟}
wine() { USER=$wine_user LOGNAME=$wine_user command wine "$@"; }

failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

display=:$((90 + RANDOM % 400))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=$display
backend_state=$work/backend
cleanup() {
    "$repo/backend/ctl" stop --state "$backend_state" >/dev/null 2>&1 || true
    wineserver -k >/dev/null 2>&1 || true
    kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT

make_prefix() {
    wine wineboot -i >/dev/null 2>&1
    wineserver -w
}
win_stage "wine prefix" make_prefix
profile=$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local | grep -v /Public/ | head -n1)
echo "profile: $profile"

settings=$("$repo/backend/ctl" start --port "$port" --state "$backend_state" | tail -n1)
export NETVANE_SETTINGS_URL=$settings
echo "back end: $settings"

engine=$build/cmake/resources/engine/speedtest.exe
engine_test() {
    # Run from a folder of its own, as the window does, with nothing beside it.
    mkdir -p "$WINEPREFIX/drive_c/enginetest"
    cp "$engine" "$WINEPREFIX/drive_c/enginetest/"
    local exe='C:\enginetest\speedtest.exe'

    if wine "$exe" -L --settings-url "$settings" >"$work/list.txt" 2>"$work/list.err" \
        && grep -q . "$work/list.txt"; then
        pass "speedtest.exe -L lists $(grep -c . "$work/list.txt") lines"
    else
        fail "speedtest.exe -L"
        cat "$work/list.err" >&2
    fi

    local dir run
    for dir in default 'C:\users\Public\Résultats 结果'; do
        run=(-f json -p yes --duration 3 --settings-url "$settings")
        [ "$dir" = default ] || run+=(--report-dir "$dir")
        local status=0
        wine "$exe" "${run[@]}" >"$work/run.json" 2>"$work/run.err" || status=$?
        if [ "$status" -ne 0 ]; then
            fail "speedtest.exe ${run[*]} exited with $status"
            cat "$work/run.err" "$work/run.json" >&2
            continue
        fi
        if python3 "$repo/scripts/windows/check-stream.py" "$work/run.json" "$WINEPREFIX/drive_c" \
            >"$work/check.txt"; then
            pass "engine run (report folder: $dir): $(cat "$work/check.txt")"
        else
            fail "engine run (report folder: $dir): $(cat "$work/check.txt")"
        fi
    done

    # Both runs went into the SQLite history under the user's LocalAppData.
    if wine "$exe" history >"$work/history.txt" 2>&1 && grep -q '^2 runs' "$work/history.txt"; then
        pass "speedtest.exe history: $(tail -n1 "$work/history.txt")"
    else
        fail "speedtest.exe history: $(tail -n3 "$work/history.txt")"
    fi
}
win_stage "engine under wine" engine_test

setup=$(ls "$build"/dist/Netvane-*-setup.exe)
install=$profile/Programs/Netvane
installer_test() {
    wine "$setup" /S
    wineserver -w
    if [ -f "$install/netvane.exe" ] && [ -f "$install/uninstall.exe" ] \
        && [ -f "$install/platforms/qwindows.dll" ]; then
        pass "silent install into ${install#"$WINEPREFIX"/}"
    else
        fail "silent install: no program in $install"
    fi
    if find "$WINEPREFIX/drive_c/users" -path '*Start Menu/Programs/Netvane.lnk' | grep -q .; then
        pass "Start-menu shortcut"
    else
        fail "no Start-menu shortcut"
    fi
}
win_stage "install" installer_test

window_test() {
    local log=$backend_state/logs/access.log before
    # Only the window's requests count, not the engine test's before it.
    before=$(wc -l <"$log")
    (cd "$install" && wine ./netvane.exe >"$work/window.log" 2>&1) &
    local window="" i
    for i in $(seq 60); do
        window=$(xdotool search --onlyvisible --name 'Bandwidth test|带宽测试' 2>/dev/null |
            head -n1) || true
        [ -n "$window" ] && break
        sleep 1
    done
    if [ -z "$window" ]; then
        fail "the installed window did not open"
        return
    fi
    pass "the installed window opened"
    eval "$(xdotool getwindowgeometry --shell "$window")"
    for i in $(seq 30); do
        tail -n +$((before + 1)) "$log" | grep -q 'speedtest_server_settings' && break
        sleep 1
    done
    sleep 3
    if tail -n +$((before + 1)) "$log" | grep -q 'speedtest_server_settings.*" 200 '; then
        pass "the window fetched the server list"
    else
        fail "the window did not fetch the server list"
    fi
    import -window root -crop 450x576+$X+$Y "$repo/docs/netvane-wine.png" 2>/dev/null || true
    xdotool mousemove $((X + 225)) $((Y + 291)) click 1
    local result
    result=$install/speed_test_result/$(date +%F)_result.json
    for i in $(seq 180); do
        [ -s "$result" ] && break
        [ "$i" -eq 12 ] && import -window root -crop 450x576+$X+$Y "$repo/docs/netvane-wine-run.png" 2>/dev/null || true
        sleep 1
    done
    if [ -s "$result" ] && python3 -m json.tool "$result" >/dev/null; then
        pass "GO wrote ${result#"$install"/}"
    else
        fail "no result file after GO: $result"
    fi
    sleep 2
    import -window root -crop 450x576+$X+$Y "$repo/docs/netvane-wine-result.png" 2>/dev/null || true
    # Alt+F4 reaches the window as Windows' close command; the window
    # then ends itself (and removes its temporary engine copy).
    xdotool mousemove $((X + 225)) $((Y + 20)) click 1 key alt+F4
    for i in $(seq 20); do
        xdotool search --onlyvisible --name 'Bandwidth test|带宽测试' >/dev/null 2>&1 || break
        sleep 1
    done
    timeout 30 wineserver -w || wineserver -k
}
win_stage "window under wine" window_test

uninstall_test() {
    wine "$install/uninstall.exe" /S
    wineserver -w
    sleep 2
    wineserver -w
    local left
    left=$(cd "$install" 2>/dev/null && find . -type f ! -path './speed_test_result/*') || true
    if [ -z "$left" ] && ! find "$WINEPREFIX/drive_c/users" -name 'Netvane.lnk' | grep -q .; then
        pass "uninstall removed the program and its shortcut"
    else
        fail "uninstall left: $left"
    fi
    if ls "$install"/speed_test_result/*_result.json >/dev/null 2>&1; then
        pass "uninstall kept the results"
    else
        fail "uninstall removed the results"
    fi
}
win_stage "uninstall" uninstall_test

if [ "$failures" -gt 0 ]; then
    echo "windows-build --test: $failures check(s) failed" >&2
    exit 1
fi
echo "windows-build --test: all checks passed"
