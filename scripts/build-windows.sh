#!/usr/bin/env bash
# Cross-builds the Windows window (QuenzCalib.exe), its picture decoder, the
# command line (quenzcalib-cli.exe) and the tests with MinGW-w64 twice, at
# once: for 64-bit Windows in build-windows/ and for 32-bit Windows in
# build-windows-x86/. Packs build-windows/QuenzCalib-windows.zip with both
# builds' executables, then runs each build's suite under Wine the way Chinese
# Windows (code page 936) would run it, in a prefix of its own (the 32-bit one
# as Windows 7): the core's tests, then the window end to end on a private X
# server with a window manager. Safe to run again: installed packages, the
# cross-built libraries and the Wine prefixes are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# QUENZ_WINDOWS_BUILD: another folder for the 64-bit build, so two runs can go
# side by side; the 32-bit build is beside it, its name ending in -x86.
out=${QUENZ_WINDOWS_BUILD:-$root/build-windows}
out_x86=$out-x86

# wine32 comes from Debian's i386 architecture; the install below fetches its
# package lists.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix
          binutils-mingw-w64-i686 wine wine64 wine32:i386 googletest cmake ninja-build locales
          xvfb openbox xdotool imagemagick x11-utils fonts-wqy-microhei dpkg-dev nasm)
bash scripts/install-packages.sh "${packages[@]}"

triple_of() { # x64|x86
    case $1 in
    x64) echo x86_64-w64-mingw32 ;;
    x86) echo i686-w64-mingw32 ;;
    esac
}

# libjpeg-turbo for the window's JPEG path is built from Debian's source
# package of the same library the Linux build links (Debian ships no MinGW
# build of it), fetched once for both builds. apt-get source needs a deb-src
# entry; one is added for this suite if the system has none.
jpeg_source=$out/libjpeg-turbo-src
if [[ ! -f $out/libjpeg-turbo/lib/libjpeg.a || ! -f $out_x86/libjpeg-turbo/lib/libjpeg.a ]] &&
    ! compgen -G "$jpeg_source/libjpeg-turbo-*/CMakeLists.txt" >/dev/null; then
    if ! apt-get source --print-uris -q libjpeg-turbo >/dev/null 2>&1; then
        codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
        printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
            "$codename" >/etc/apt/sources.list.d/quenz-deb-src.sources
        apt-get update -q >/dev/null
    fi
    rm -rf "$jpeg_source"
    mkdir -p "$jpeg_source"
    (cd "$jpeg_source" && apt-get source -q libjpeg-turbo >/dev/null 2>&1)
fi

# One architecture's build in its own folder: GoogleTest and libjpeg-turbo,
# each built once, then the project, whose executables must import only
# Windows' own DLLs.
build() { # x64|x86 BUILD_DIR
    local arch=$1 dir=$2 triple
    triple=$(triple_of "$arch")
    local toolchain=$root/cmake/mingw-w64-${triple%%-*}.cmake

    local gtest=$dir/googletest
    if [[ ! -f $gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
        cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON >/dev/null
        cmake --build "$dir/googletest-build" -j"$(nproc)"
        cmake --install "$dir/googletest-build" >/dev/null
    fi

    # Its SIMD code is required, not merely tried: for 32-bit it needs nasm's
    # win32 output.
    local jpeg=$dir/libjpeg-turbo
    if [[ ! -f $jpeg/lib/libjpeg.a ]]; then
        local src
        src=$(find "$jpeg_source" -maxdepth 1 -mindepth 1 -type d -name 'libjpeg-turbo-*')
        cmake -S "$src" -B "$dir/libjpeg-turbo-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$jpeg" -DENABLE_SHARED=OFF \
            -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DREQUIRE_SIMD=ON -DCMAKE_C_FLAGS=-w \
            -Wno-dev >/dev/null
        cmake --build "$dir/libjpeg-turbo-build" -j"$(nproc)" --target jpeg-static >/dev/null
        mkdir -p "$jpeg/lib" "$jpeg/include"
        cp "$dir/libjpeg-turbo-build/libjpeg.a" "$jpeg/lib/"
        cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" \
            "$dir/libjpeg-turbo-build/jconfig.h" "$jpeg/include/"
    fi

    # The tests run the executables themselves, once each, rather than a Wine
    # start per test case through ctest.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DQUENZ_BENCH=ON -DQUENZ_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" \
        -DQUENZ_WINDOWS_JPEG="$jpeg" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST >/dev/null
    cmake --build "$dir" -j"$(nproc)"

    # Executables that run wherever they are copied: system DLLs only.
    local allowed='^(kernel32|user32|gdi32|comctl32|comdlg32|advapi32|shell32|msvcrt|ucrtbase|ntdll|ws2_32|bcrypt|ole32|oleaut32|windowscodecs|mscms|shlwapi|api-ms-win-.*)\.dll$'
    local exe imports bad
    for exe in "${shipped[@]}"; do
        imports=$("$triple-objdump" -p "$dir/$exe" | sed -n 's/^\s*DLL Name: //p')
        if bad=$(grep -viE "$allowed" <<<"$imports"); then
            echo "$exe ($arch) imports DLLs that are not part of Windows:" $bad
            return 1
        fi
        echo "$exe ($arch) imports:" $imports
    done
}

# Both builds at once, and the Wine prefixes made meanwhile on the session's
# X server; each one's output is kept in its folder and shown when it ends.
shipped=(QuenzCalib.exe QuenzPictureDecoder.exe quenzcalib-cli.exe)
mkdir -p "$out" "$out_x86"
source scripts/wine-session.sh
wine_session "$out" "$out_x86"
started=$SECONDS
build x64 "$out" >"$out/build.log" 2>&1 &
build_x64=$!
build x86 "$out_x86" >"$out_x86/build.log" 2>&1 &
build_x86=$!
(wine_prefix "$out" win64) >"$out/wine-prefix.log" 2>&1 &
prefix_x64=$!
(wine_prefix "$out_x86" win32 win7) >"$out_x86/wine-prefix.log" 2>&1 &
prefix_x86=$!
failed=()
for step in "x64 build:$build_x64:$out/build.log" "x86 build:$build_x86:$out_x86/build.log" \
    "x64 Wine prefix:$prefix_x64:$out/wine-prefix.log" \
    "x86 Wine prefix:$prefix_x86:$out_x86/wine-prefix.log"; do
    IFS=: read -r what pid log <<<"$step"
    status=0
    wait "$pid" || status=$?
    echo "== $what ($((SECONDS - started)) s since the start)"
    if ((status == 0)); then
        grep -E 'warning|imports|Wine prefix' "$log" || true
    else
        tail -n 60 "$log"
        failed+=("$what")
    fi
done
if ((${#failed[@]})); then
    echo "Windows build: FAILED: ${failed[*]}; the whole logs are in $out and $out_x86"
    exit 1
fi

# The zip for Windows users: each build's executables in x64\ and x86\, with
# their debug sections stripped (the build folders keep them whole, to read
# crash reports with), and a short read-me.
package=$out/package
rm -rf "$package" "$out/QuenzCalib-windows.zip"
for arch in x64 x86; do
    dir=$out
    [[ $arch == x86 ]] && dir=$out_x86
    mkdir -p "$package/$arch"
    for exe in "${shipped[@]}"; do
        "$(triple_of $arch)-strip" -o "$package/$arch/$exe" "$dir/$exe"
        echo "$arch\\$exe: $(stat -c %s "$dir/$exe") bytes built, $(stat -c %s "$package/$arch/$exe") shipped"
    done
done
cp window/win32/README.txt "$package/README.txt"
(cd "$package" && cmake -E tar cf "$out/QuenzCalib-windows.zip" --format=zip README.txt x64 x86)
echo "packed: $out/QuenzCalib-windows.zip"

# The core's tests of one build, in its own prefix. The passing cases' lines
# are left out; failures and the summaries show.
core_suite() { # BUILD_DIR
    local dir=$1 test status bad=0
    local suite=(tests/config/config_tests.exe tests/calibration/calibration_rules_tests.exe
                 tests/calibration/calibration_save_tests.exe tests/window/window_model_test.exe
                 tests/win32/win32_tests.exe tests/windows-ui/window_pictures_tests.exe)
    for test in "${suite[@]}"; do
        echo "== $test under Wine"
        if [[ ! -f $dir/$test ]]; then
            echo "missing: $dir/$test"
            bad=1
            continue
        fi
        status=0
        (cd "$dir/$(dirname "$test")" && timeout 600 wine "./$(basename "$test")") \
            >"$dir/$(basename "$test" .exe).log" 2>&1 || status=$?
        grep -vE '^\[ +(RUN|OK) +\]|^Running main\(\)' "$dir/$(basename "$test" .exe).log" || true
        ((status == 0)) || { echo "FAILED: $test"; bad=1; }
    done
    return $bad
}

# The two prefixes have Wine servers of their own, so both builds' core tests
# run at once; the end-to-end runs share the screen, the pointer and the
# keyboard focus, so they take turns.
(wine_prefix "$out" win64 && core_suite "$out") >"$out/core-suite.log" 2>&1 &
core_x64=$!
(wine_prefix "$out_x86" win32 win7 && core_suite "$out_x86") >"$out_x86/core-suite.log" 2>&1 &
core_x86=$!
for step in "x64:$core_x64:$out/core-suite.log" "x86:$core_x86:$out_x86/core-suite.log"; do
    IFS=: read -r arch pid log <<<"$step"
    status=0
    wait "$pid" || status=$?
    echo "==== the $arch build's core tests under Wine"
    cat "$log"
    ((status == 0)) || failed+=("$arch core tests")
done

for arch in x64 x86; do
    dir=$out prefix=(win64)
    [[ $arch == x86 ]] && dir=$out_x86 prefix=(win32 win7)
    echo "==== the $arch build's window end to end under Wine"
    status=0
    (wine_prefix "$dir" "${prefix[@]}" && bash tests/windows-ui/run.sh "$dir") \
        >"$dir/windows-ui.log" 2>&1 || status=$?
    grep -v '^ok - ' "$dir/windows-ui.log" || true
    ((status == 0)) || failed+=("$arch tests/windows-ui/run.sh")
done

if ((${#failed[@]})); then
    echo "Windows suite under Wine: FAILED: ${failed[*]}"
    exit 1
fi
echo "Windows suite under Wine: passed, 64-bit and 32-bit ($((SECONDS - started)) s); executables:" \
    "$out and $out_x86, zip: $out/QuenzCalib-windows.zip"
