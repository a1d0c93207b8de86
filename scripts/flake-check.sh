#!/usr/bin/env bash
# Runs the end-to-end tests N times in a row on the trees already built by
# scripts/test.sh (build-test, build-windows, build-windows-x86), with two
# CPU-bound jobs beside them, and prints how many runs passed: a test that
# fails only when the machine is busy shows here. Not part of CI.
# Usage: scripts/flake-check.sh [N] (10 by default). The logs of failed runs
# are kept in build-flake/.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${1:-10}
windows=${QUENZ_WINDOWS_BUILD:-$root/build-windows}
linux=$root/build-test
# The Linux end-to-end tests: the real executables under Xvfb, the real
# window under Qt Test, the picture decoder's processes.
linux_tests='^(window\.qt\.(executable|window|center)|picture\..*)$'
# Each Windows build's window, in its own prefix, as scripts/build-windows.sh runs it.
declare -A prefixes=([$windows]="win64 win10" [$windows-x86]="win32 win7")
for need in "$windows/QuenzCalib.exe" "$windows-x86/QuenzCalib.exe" "$linux/CTestTestfile.cmake"; do
    if [[ ! -e $need ]]; then
        echo "missing $need: build with scripts/test.sh first"
        exit 2
    fi
done
logs=$root/build-flake
rm -rf "$logs"
mkdir -p "$logs"

# One Windows build's window end to end, on an X server of its own, so that the
# two builds' runs and the Linux tests go side by side.
windows_end_to_end() { # BUILD_DIR
    source scripts/wine-session.sh
    wine_session "$1" || return 1
    # shellcheck disable=SC2086 # the version is a word of its own
    wine_prefix "$1" ${prefixes[$1]} >/dev/null || return 1
    bash tests/window/win32/run.sh "$1"
}
linux_end_to_end() {
    # Qt's own platform for the window tests; the executables' tests start
    # their own X servers.
    cd "$linux" && env -u DISPLAY QT_QPA_PLATFORM=offscreen \
        ctest -R "$linux_tests" --output-on-failure --timeout 600 -j "$(nproc)"
}

hogs=()
yes >/dev/null &
hogs+=($!)
yes >/dev/null &
hogs+=($!)
trap 'kill "${hogs[@]}" 2>/dev/null' EXIT

passed=0
for run in $(seq "$runs"); do
    (windows_end_to_end "$windows") >"$logs/windows-x64-$run.log" 2>&1 &
    x64=$!
    (windows_end_to_end "$windows-x86") >"$logs/windows-x86-$run.log" 2>&1 &
    x86=$!
    (linux_end_to_end) >"$logs/linux-$run.log" 2>&1 &
    linux_job=$!
    status=pass
    for part in x64 x86; do
        if ! wait "${!part}"; then
            status=fail
            echo "run $run: the $part Windows window end to end failed:"
            grep -v '^ok - ' "$logs/windows-$part-$run.log" | sed 's/^/    /'
        fi
    done
    if ! wait $linux_job; then
        status=fail
        echo "run $run: the Linux end-to-end tests failed:"
        grep -E 'FAIL|Failed|\*\*\*' "$logs/linux-$run.log" | sed 's/^/    /'
    fi
    [[ $status == pass ]] && passed=$((passed + 1)) && rm -f "$logs"/*-"$run".log
    echo "run $run: $status"
done
echo "flake check: $passed of $runs runs passed, with two CPU-bound jobs beside them"
((passed == runs))
