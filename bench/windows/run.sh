#!/usr/bin/env bash
# Runs the Windows window's benchmarks under Wine and prints their figures
# side by side: start-up to the first painted frame against a bare Win32
# window and against that window with the calibration window's standard
# controls, the 32-bit build's window beside them when it is built, and a
# 24-megapixel JPEG into the view against a full decode with the Windows
# Imaging Component, in each build; and one region of a loaded picture read at
# full resolution, for a 48-megapixel JPEG and a 12-megapixel PNG, beside
# their loads. Informative, not a test.
# Usage: bench/windows/run.sh BUILD_DIR [RUNS], BUILD_DIR the 64-bit build of
# scripts/build-windows.sh (whose locale and Wine prefix it reuses), its
# 32-bit build, if any, in BUILD_DIR-x86.
set -euo pipefail
out=$(cd "$1" && pwd)
runs=${2:-9}
out_x86=$out-x86
for exe in QuenzCalib.exe QuenzPictureDecoder.exe bench/windows/bench_bare_window.exe \
    bench/windows/bench_controls_window.exe bench/windows/windows_startup_bench.exe \
    bench/windows/windows_picture_bench.exe bench/windows/windows_region_bench.exe; do
    [[ -f $out/$exe ]] || { echo "missing: $out/$exe (run scripts/build-windows.sh)"; exit 1; }
done
x86=()
if [[ -f $out_x86/QuenzCalib.exe && -f $out_x86/bench/windows/bench_controls_window.exe ]]; then
    x86=(x86/QuenzCalib.exe x86/bench_bare_window.exe x86/bench_controls_window.exe)
else
    echo "no 32-bit build in $out_x86: its window is left out"
fi

# The Wine set-up of scripts/build-windows.sh: Chinese Windows in the 64-bit
# build's prefix, on a private X server with a window manager. The 32-bit
# programs run there as 64-bit Windows runs them (WoW64).
source "$(dirname "$0")/../../scripts/wine-session.sh"
wine_session "$out"
wine_prefix "$out" win64

# The windows as shipped, each beside its decoder and a configuration file.
app=$out/bench-windows-run
rm -rf "$app"
mkdir -p "$app/data"
cp "$out/QuenzCalib.exe" "$out/QuenzPictureDecoder.exe" "$out/bench/windows/bench_bare_window.exe" \
    "$out/bench/windows/bench_controls_window.exe" "$out/bench/windows/windows_region_bench.exe" \
    "$app/"
printf 'x0=412\r\ny0=288\r\naivalue=0.9\r\n' >"$app/data/config.ini"
if ((${#x86[@]})); then
    mkdir -p "$app/x86"
    cp "$out_x86/QuenzCalib.exe" "$out_x86/QuenzPictureDecoder.exe" \
        "$out_x86/bench/windows/bench_bare_window.exe" \
        "$out_x86/bench/windows/bench_controls_window.exe" "$app/x86/"
    cp -r "$app/data" "$app/x86/"
    [[ -f $out_x86/bench/windows/windows_picture_bench.exe ]] &&
        cp "$out_x86/bench/windows/windows_picture_bench.exe" "$app/x86/"
fi

echo "Under Wine $(wine --version) on $(uname -sr), not Windows: the figures say how the"
echo "programs compare here, not what Windows itself would measure."
echo "load before: $(cat /proc/loadavg)"
(cd "$app" && wine "$out/bench/windows/windows_startup_bench.exe" QuenzCalib.exe bench_bare_window.exe \
    bench_controls_window.exe "$runs" "${x86[@]}")
echo
(cd "$app" && wine "$out/bench/windows/windows_picture_bench.exe" "$runs")
if [[ -f $app/x86/windows_picture_bench.exe ]]; then
    echo
    echo "The same in the 32-bit build (WoW64):"
    (cd "$app/x86" && wine ./windows_picture_bench.exe "$runs")
fi
echo
# Beside the decoder, which reads the regions.
(cd "$app" && wine ./windows_region_bench.exe "$runs")
echo "load after: $(cat /proc/loadavg)"
