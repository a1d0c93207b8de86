#!/usr/bin/env bash
# Cross-builds the Windows command line (build-windows/quenzcalib-cli.exe)
# and the core's tests with MinGW-w64, then runs the tests under Wine, the
# way Chinese Windows (code page 936) would run them. Safe to run again:
# installed packages, the cross-built GoogleTest and the Wine prefix are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows

packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest cmake ninja-build locales
          binutils-mingw-w64-x86-64)
bash scripts/install-packages.sh "${packages[@]}"

toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$out"

# GoogleTest from Debian's sources, built once for MinGW.
gtest=$out/googletest
if [[ ! -f $gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
    cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
    cmake --build "$out/googletest-build" -j2
    cmake --install "$out/googletest-build" >/dev/null
fi

# The tests run the executables themselves, once each, rather than a Wine
# start per test case through ctest.
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DQUENZ_BENCH=OFF -DGTest_DIR="$gtest/lib/cmake/GTest" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$out" -j2

# One executable that runs wherever it is copied: system DLLs only.
allowed='^(kernel32|user32|advapi32|shell32|msvcrt|ucrtbase|ntdll|ws2_32|bcrypt|ole32|shlwapi|api-ms-win-.*)\.dll$'
imports=$(x86_64-w64-mingw32-objdump -p "$out/quenzcalib-cli.exe" | sed -n 's/^\s*DLL Name: //p')
if bad=$(grep -viE "$allowed" <<<"$imports"); then
    echo "quenzcalib-cli.exe imports DLLs that are not part of Windows:" $bad
    exit 1
fi
echo "quenzcalib-cli.exe imports:" $imports

# Wine as Chinese Windows: a zh_CN.UTF-8 locale of our own gives code page
# 936, a private prefix keeps the user's own Wine untouched.
export LOCPATH=$out/locale
if [[ ! -d $LOCPATH/zh_CN.UTF-8 ]]; then
    mkdir -p "$LOCPATH"
    localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8"
fi
# Only Wine is meant to see these; bash itself need not know the locale.
export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 2>/dev/null
export WINEPREFIX=$out/wine-prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# One Wine server for the prefix's creation and every test, ended when the
# script ends; one left running by an interrupted run serves as well.
wineserver -p 2>/dev/null || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
if [[ ! -f $WINEPREFIX/system.reg ]]; then
    wineboot -i >/dev/null 2>&1 || true
fi

suite=(tests/config/config_tests.exe tests/calibration/calibration_rules_tests.exe
       tests/calibration/calibration_save_tests.exe tests/window/window_model_test.exe
       tests/win32/win32_tests.exe)
failed=()
for test in "${suite[@]}"; do
    echo "== $test under Wine"
    if [[ ! -f $out/$test ]]; then
        echo "missing: $out/$test"
        failed+=("$test")
        continue
    fi
    # The passing cases' lines are left out; failures and the summary show.
    status=0
    (cd "$out/$(dirname "$test")" && timeout 600 wine "./$(basename "$test")") \
        >"$out/$(basename "$test" .exe).log" 2>&1 || status=$?
    grep -vE '^\[ +(RUN|OK) +\]|^Running main\(\)' "$out/$(basename "$test" .exe).log" || true
    ((status == 0)) || failed+=("$test")
done

if ((${#failed[@]})); then
    echo "Windows suite under Wine: FAILED: ${failed[*]}"
    exit 1
fi
echo "Windows suite under Wine: passed; executable: build-windows/quenzcalib-cli.exe"
