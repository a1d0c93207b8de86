#!/usr/bin/env bash
# Installs what is needed, builds with AddressSanitizer and UBSan, runs every
# test; then cross-builds the Windows executables and runs their suite under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUENZ_SANITIZE=ON -DQUENZ_BENCH=OFF
cmake --build build-test

# A minute of fuzzing the picture decoder, from the committed seed files. The
# decoders' own warnings run to thousands of lines: keep them in a log and show
# its end only when the fuzzer finds something.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DQUENZ_TESTS=OFF -DQUENZ_BENCH=OFF -DQUENZ_FUZZ=ON
cmake --build build-fuzz --target picture_fuzz
mkdir -p build-fuzz/corpus
if ! build-fuzz/tests/fuzz/picture_fuzz -max_total_time=60 -timeout=10 -rss_limit_mb=3072 \
    -max_len=65536 build-fuzz/corpus tests/fuzz/corpus >build-fuzz/fuzz.log 2>&1; then
    tail -n 60 build-fuzz/fuzz.log
    echo "picture fuzzing failed; the whole log is build-fuzz/fuzz.log"
    exit 1
fi
grep -E '^Done [0-9]+ runs' build-fuzz/fuzz.log || true

linux_status=0
linux_started=$SECONDS
# Side by side, a job per core and at least two: the tests that share something
# of the whole system say so in their CTest properties (tests/*/CMakeLists.txt).
(cd build-test && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --timeout 600 \
    -j "$(($(nproc) > 2 ? $(nproc) : 2))") || linux_status=$?

linux_took=$((SECONDS - linux_started))

windows_status=0
windows_started=$SECONDS
bash scripts/build-windows.sh || windows_status=$?
windows_took=$((SECONDS - windows_started))

echo "Linux suite: $([[ $linux_status == 0 ]] && echo passed || echo FAILED) (tests ${linux_took} s)"
echo "Windows suite under Wine: $([[ $windows_status == 0 ]] && echo passed || echo FAILED)" \
    "(build and tests ${windows_took} s)"
((linux_status == 0 && windows_status == 0))
