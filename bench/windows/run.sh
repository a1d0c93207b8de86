#!/usr/bin/env bash
# Runs the Windows window's benchmarks under Wine and prints their figures
# side by side: start-up to the first painted frame against a bare Win32
# window and against that window with the calibration window's standard
# controls, and a 24-megapixel JPEG into the view against a full decode with
# the Windows Imaging Component. Informative, not a test.
# Usage: bench/windows/run.sh BUILD_DIR [RUNS], BUILD_DIR built by
# scripts/build-windows.sh (whose locale and Wine prefix it reuses).
set -euo pipefail
out=$(cd "$1" && pwd)
runs=${2:-9}
for exe in QuenzCalib.exe QuenzPictureDecoder.exe bench/windows/bench_bare_window.exe \
    bench/windows/bench_controls_window.exe bench/windows/windows_startup_bench.exe \
    bench/windows/windows_picture_bench.exe; do
    [[ -f $out/$exe ]] || { echo "missing: $out/$exe (run scripts/build-windows.sh)"; exit 1; }
done

# The Wine set-up of scripts/build-windows.sh: Chinese Windows in the build's
# own prefix, on a private X server with a window manager.
export LOCPATH=$out/locale
# Only Wine is meant to see these; bash itself need not know the locale.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 2>/dev/null
export WINEPREFIX=$out/wine-prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset WAYLAND_DISPLAY
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -s 0 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $display_file ]] && break
    sleep 0.1
done
export DISPLAY=:$(cat "$display_file")
openbox >/dev/null 2>&1 &
openbox_pid=$!
wineserver -p 2>/dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true; kill $openbox_pid $xvfb_pid 2>/dev/null || true; rm -f "$display_file"' EXIT

# The window as shipped, beside its decoder and a configuration file.
app=$out/bench-windows-run
rm -rf "$app"
mkdir -p "$app/data"
cp "$out/QuenzCalib.exe" "$out/QuenzPictureDecoder.exe" "$out/bench/windows/bench_bare_window.exe" \
    "$out/bench/windows/bench_controls_window.exe" "$app/"
printf 'x0=412\r\ny0=288\r\naivalue=0.9\r\n' >"$app/data/config.ini"

echo "Under Wine $(wine --version) on $(uname -sr), not Windows: the figures say how the two"
echo "compare here, not what Windows itself would measure."
echo "load before: $(cat /proc/loadavg)"
(cd "$app" && wine "$out/bench/windows/windows_startup_bench.exe" QuenzCalib.exe bench_bare_window.exe \
    bench_controls_window.exe "$runs")
echo
(cd "$app" && wine "$out/bench/windows/windows_picture_bench.exe" "$runs")
echo "load after: $(cat /proc/loadavg)"
