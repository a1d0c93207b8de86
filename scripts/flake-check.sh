#!/usr/bin/env bash
# Runs the end-to-end tests N times in a row on the trees already built by
# scripts/test.sh (build-test, build-windows), with two CPU-bound jobs beside
# them, and prints how many runs passed: a test that fails only when the
# machine is busy shows here. Not part of CI.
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
linux_tests='^(window\.(executable|form|center)|picture\..*)$'
for need in "$windows/QuenzCalib.exe" "$windows/window_probe.exe" "$linux/CTestTestfile.cmake"; do
    if [[ ! -e $need ]]; then
        echo "missing $need: build with scripts/test.sh first"
        exit 2
    fi
done
logs=$root/build-flake
rm -rf "$logs"
mkdir -p "$logs"

source scripts/wine-session.sh
wine_session "$windows" || exit 2
hogs=()
yes >/dev/null &
hogs+=($!)
yes >/dev/null &
hogs+=($!)
trap 'kill "${hogs[@]}" 2>/dev/null; wineserver -k >/dev/null 2>&1 || true; kill $wine_session_openbox $wine_session_xvfb 2>/dev/null || true' EXIT

passed=0
for run in $(seq "$runs"); do
    status=pass
    if ! bash tests/windows-ui/run.sh "$windows" >"$logs/windows-$run.log" 2>&1; then
        status=fail
        echo "run $run: the Windows window end to end failed:"
        grep -v '^ok - ' "$logs/windows-$run.log" | sed 's/^/    /'
    fi
    # Qt's own platform for the window tests; the executables' tests start
    # their own X servers.
    if ! (cd "$linux" && env -u DISPLAY QT_QPA_PLATFORM=offscreen \
        ctest -R "$linux_tests" --output-on-failure --timeout 600 -j "$(nproc)") >"$logs/linux-$run.log" 2>&1; then
        status=fail
        echo "run $run: the Linux end-to-end tests failed:"
        grep -E 'FAIL|Failed|\*\*\*' "$logs/linux-$run.log" | sed 's/^/    /'
    fi
    [[ $status == pass ]] && passed=$((passed + 1)) && rm -f "$logs"/*-"$run".log
    echo "run $run: $status"
done
echo "flake check: $passed of $runs runs passed, with two CPU-bound jobs beside them"
((passed == runs))
