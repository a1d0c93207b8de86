#!/usr/bin/env bash
# Installs what is needed, builds the tool into build/ and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
# The tool, its picture decoder helper and the command line only; benchmarks
# and tests are built by scripts/bench.sh and scripts/test.sh.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENZ_TESTS=OFF -DQUENZ_BENCH=OFF
cmake --build build --target QuenzCalib QuenzPictureDecoder quenzcalib-cli

# The consuming program owns config.ini; give a fresh checkout one to edit.
mkdir -p build/data
if [[ ! -e build/data/config.ini ]]; then
    printf 'x0=400\r\ny0=300\r\naivalue=0.95\r\n' > build/data/config.ini
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "Built build/QuenzCalib, but there is no display to show it on."
    echo "On a machine without one, run it on a virtual X server:"
    echo "    xvfb-run -s '-screen 0 1280x800x24' build/QuenzCalib"
    exit 1
fi
exec build/QuenzCalib
