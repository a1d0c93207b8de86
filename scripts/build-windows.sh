#!/usr/bin/env bash
# Cross-builds the Windows window (build-windows/QuenzCalib.exe), the command
# line (quenzcalib-cli.exe) and the tests with MinGW-w64, runs the core's
# tests under Wine the way Chinese Windows (code page 936) would run them,
# then drives the window end to end on a private X server with a window
# manager, and packs QuenzCalib-windows.zip. Safe to run again: installed
# packages, the cross-built libraries and the Wine prefix are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# QUENZ_WINDOWS_BUILD: another build folder, so two builds can run side by side.
out=${QUENZ_WINDOWS_BUILD:-$root/build-windows}

packages=(g++-mingw-w64-x86-64-posix wine wine64 googletest cmake ninja-build locales
          binutils-mingw-w64-x86-64 xvfb openbox xdotool imagemagick x11-utils
          fonts-wqy-microhei dpkg-dev nasm)
bash scripts/install-packages.sh "${packages[@]}"

toolchain=$root/cmake/mingw-w64-x86_64.cmake
mkdir -p "$out"

# GoogleTest from Debian's sources, built once for MinGW.
gtest=$out/googletest
if [[ ! -f $gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
    cmake -S /usr/src/googletest -B "$out/googletest-build" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
    cmake --build "$out/googletest-build" -j"$(nproc)"
    cmake --install "$out/googletest-build" >/dev/null
fi

# libjpeg-turbo for the window's JPEG path, built once for MinGW from Debian's
# source package of the same library the Linux build links (Debian ships no
# MinGW build of it). apt-get source needs a deb-src entry; one is added for
# this suite if the system has none.
jpeg=$out/libjpeg-turbo
if [[ ! -f $jpeg/lib/libjpeg.a ]]; then
    if ! apt-get source --print-uris -q libjpeg-turbo >/dev/null 2>&1; then
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$codename" >/etc/apt/sources.list.d/quenz-deb-src.sources
        apt-get update -q >/dev/null
    fi
    rm -rf "$out/libjpeg-turbo-src"
    mkdir -p "$out/libjpeg-turbo-src"
    (cd "$out/libjpeg-turbo-src" && apt-get source -q libjpeg-turbo >/dev/null 2>&1)
    jpeg_src=$(find "$out/libjpeg-turbo-src" -maxdepth 1 -mindepth 1 -type d -name 'libjpeg-turbo-*')
    cmake -S "$jpeg_src" -B "$out/libjpeg-turbo-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
        -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$jpeg" -DENABLE_SHARED=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DCMAKE_C_FLAGS=-w -Wno-dev >/dev/null
    cmake --build "$out/libjpeg-turbo-build" -j"$(nproc)" --target jpeg-static >/dev/null
    mkdir -p "$jpeg/lib" "$jpeg/include"
    cp "$out/libjpeg-turbo-build/libjpeg.a" "$jpeg/lib/"
    cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" \
        "$out/libjpeg-turbo-build/jconfig.h" "$jpeg/include/"
fi

# The tests run the executables themselves, once each, rather than a Wine
# start per test case through ctest.
cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DQUENZ_BENCH=ON -DQUENZ_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" -DQUENZ_WINDOWS_JPEG="$jpeg" \
    -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
cmake --build "$out" -j"$(nproc)"

# Executables that run wherever they are copied: system DLLs only.
allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|msvcrt|ucrtbase|ntdll|ws2_32|bcrypt|ole32|oleaut32|windowscodecs|mscms|shlwapi|api-ms-win-.*)\.dll$'
shipped=(QuenzCalib.exe QuenzPictureDecoder.exe quenzcalib-cli.exe)
for exe in "${shipped[@]}"; do
    imports=$(x86_64-w64-mingw32-objdump -p "$out/$exe" | sed -n 's/^\s*DLL Name: //p')
    if bad=$(grep -viE "$allowed" <<<"$imports"); then
        echo "$exe imports DLLs that are not part of Windows:" $bad
        exit 1
    fi
    echo "$exe imports:" $imports
done
# ...and of those DLLs only what Windows 7 SP1 exports.
bash tests/win32/check-imports.sh "${shipped[@]/#/$out/}"

# The zip for Windows users: the executables and a short read-me.
rm -f "$out/QuenzCalib-windows.zip"
(cd "$out" && cp "$root/window/win32/README.txt" README.txt &&
    cmake -E tar cf QuenzCalib-windows.zip --format=zip "${shipped[@]}" README.txt)
echo "packed: $out/QuenzCalib-windows.zip"

# Wine as Chinese Windows on a private X server, ended with this script.
source scripts/wine-session.sh
wine_session "$out" win10

suite=(tests/config/config_tests.exe tests/calibration/calibration_rules_tests.exe
       tests/calibration/calibration_save_tests.exe tests/window/window_model_test.exe
       tests/win32/win32_tests.exe tests/windows-ui/window_pictures_tests.exe)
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

echo "== the Windows window end to end under Wine"
bash tests/windows-ui/run.sh "$out" >"$out/windows-ui.log" 2>&1 || failed+=(tests/windows-ui/run.sh)
grep -v '^ok - ' "$out/windows-ui.log" || true

if ((${#failed[@]})); then
    echo "Windows suite under Wine: FAILED: ${failed[*]}"
    exit 1
fi
echo "Windows suite under Wine: passed; executables: $out/QuenzCalib.exe, $out/quenzcalib-cli.exe, $out/QuenzCalib-windows.zip"
