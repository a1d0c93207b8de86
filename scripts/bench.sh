#!/usr/bin/env bash
# Installs what is needed, builds a Release tree and prints every benchmark's
# figures beside its peer, and the Windows command line under Wine. Takes a
# few minutes; needs about 1 GB of disk.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENZ_TESTS=OFF
cmake --build build-bench

echo "== saving a key: the updater against sed -i and dd conv=fsync"
build-bench/bench/config/config_bench build-bench
echo "== start-up to the first painted frame"
build-bench/bench/startup/startup_bench
echo "== loading large photographs"
build-bench/bench/picture/picture_bench
echo "== dragging the frame: move to repaint, against a window that only moves a label"
build-bench/bench/drag/drag_bench
echo "== one region at the file's resolution: the first full-resolution loupe after a jump"
build-bench/bench/picture/region_bench
echo "== the loupe on the file's own pixels: nudges, jumps and peak memory in the window"
build-bench/bench/loupe/loupe_bench
echo "== the command line against sed -i, crudini and grep, and under Wine"
bash scripts/build-windows.sh >/dev/null
WINEPREFIX=$PWD/build-windows/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    build-bench/bench/cli/cli_bench 101 build-bench build-windows/quenzcalib-cli.exe
