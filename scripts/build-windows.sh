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

# Each architecture: its build folder, compiler triple and Wine prefix (the
# arguments of wine_prefix after the folder).
arches=(x64 x86)
declare -A dirs=([x64]=$out [x86]=$out-x86)
builds=("${dirs[x64]}" "${dirs[x86]}") # the 64-bit one first: the session lives in it
declare -A triples=([x64]=x86_64-w64-mingw32 [x86]=i686-w64-mingw32)
declare -A prefixes=([x64]="win64 win10" [x86]="win32 win7")
shipped=(QuenzCalib.exe QuenzPictureDecoder.exe quenzcalib-cli.exe)

# wine32 comes from Debian's i386 architecture; the install below fetches its
# package lists.
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
packages=(g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 g++-mingw-w64-i686-posix
          binutils-mingw-w64-i686 wine wine64 wine32:i386 googletest cmake ninja-build locales
          xvfb openbox xdotool imagemagick x11-utils fonts-wqy-microhei dpkg-dev nasm)
bash scripts/install-packages.sh "${packages[@]}"

# libjpeg-turbo for the window's JPEG path is built from Debian's source
# package of the same library the Linux build links (Debian ships no MinGW
# build of it), fetched once for both builds. apt-get source needs a deb-src
# entry; one is added for this suite if the system has none.
jpeg_source=$out/libjpeg-turbo-src
built_jpeg=1
for arch in "${arches[@]}"; do
    [[ -f ${dirs[$arch]}/libjpeg-turbo/lib/libjpeg.a ]] || built_jpeg=0
done
if ((!built_jpeg)) && ! compgen -G "$jpeg_source/libjpeg-turbo-*/CMakeLists.txt" >/dev/null; then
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
# Windows' own DLLs. The compilers' whole output goes to build-output.log;
# their warnings and errors show.
build() { # ARCH
    local arch=$1 dir=${dirs[$1]} triple=${triples[$1]}
    local toolchain=$root/cmake/mingw-w64-${triple%%-*}.cmake
    compile "$dir" "$toolchain" 2>&1 | tee "$dir/build-output.log" |
        { grep -iE 'warning|error|failed' || true; }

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
    # ...and of those DLLs only what Windows 7 SP1 exports.
    bash tests/win32/check-imports.sh "${shipped[@]/#/$dir/}"
}

compile() { # BUILD_DIR TOOLCHAIN
    local dir=$1 toolchain=$2
    local gtest=$dir/googletest
    if [[ ! -f $gtest/lib/cmake/GTest/GTestConfig.cmake ]]; then
        cmake -S /usr/src/googletest -B "$dir/googletest-build" -G Ninja \
            -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
            -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
        cmake --build "$dir/googletest-build" -j"$(nproc)"
        cmake --install "$dir/googletest-build"
    fi

    # Its SIMD code is required, not merely tried: for 32-bit it needs nasm's
    # win32 output.
    local jpeg=$dir/libjpeg-turbo
    if [[ ! -f $jpeg/lib/libjpeg.a ]]; then
        local src
        src=$(find "$jpeg_source" -maxdepth 1 -mindepth 1 -type d -name 'libjpeg-turbo-*')
        cmake -S "$src" -B "$dir/libjpeg-turbo-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$jpeg" -DENABLE_SHARED=OFF \
            -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DREQUIRE_SIMD=ON -DCMAKE_C_FLAGS=-w -Wno-dev
        cmake --build "$dir/libjpeg-turbo-build" -j"$(nproc)" --target jpeg-static
        mkdir -p "$jpeg/lib" "$jpeg/include"
        cp "$dir/libjpeg-turbo-build/libjpeg.a" "$jpeg/lib/"
        cp "$src/jpeglib.h" "$src/jmorecfg.h" "$src/jerror.h" \
            "$dir/libjpeg-turbo-build/jconfig.h" "$jpeg/include/"
    fi

    # The tests run the executables themselves, once each, rather than a Wine
    # start per test case through ctest.
    cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
        -DQUENZ_BENCH=ON -DQUENZ_TESTS=ON -DGTest_DIR="$gtest/lib/cmake/GTest" \
        -DQUENZ_WINDOWS_JPEG="$jpeg" -DCMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE=PRE_TEST
    cmake --build "$dir" -j"$(nproc)"
}

prefix() { # ARCH
    # shellcheck disable=SC2086 # the version, if any, is a word of its own
    wine_prefix "${dirs[$1]}" ${prefixes[$1]}
}

# The core's tests of one build, in its own prefix. The passing cases' lines
# are left out; failures and the summaries show.
core_tests() { # ARCH
    local dir=${dirs[$1]} test status bad=0
    prefix "$1"
    local suite=(tests/config/config_tests.exe tests/config/save/save_tests.exe
                 tests/calibration/calibration_rules_tests.exe
                 tests/calibration/calibration_save_tests.exe tests/window/window_model_test.exe
                 tests/picture/picture_core_tests.exe tests/win32/win32_tests.exe
                 tests/window/win32/window_pictures_tests.exe)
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

end_to_end() { # ARCH
    local status=0
    prefix "$1"
    bash tests/window/win32/run.sh "${dirs[$1]}" >"${dirs[$1]}/windows-ui.log" 2>&1 || status=$?
    grep -v '^ok - ' "${dirs[$1]}/windows-ui.log" || true
    return $status
}

# Each STEP ARCH for every ARCH, all at once, each one's output kept in its
# build folder as STEP.log and shown, with its time, once all have ended.
failed=()
at_once() { # "ARCH..." STEP...
    local -a arches
    read -ra arches <<<"$1"
    local step arch i status jobs=() names=() logs=()
    shift
    for step in "$@"; do
        for arch in "${arches[@]}"; do
            logs+=("${dirs[$arch]}/$step.log")
            names+=("$arch $step")
            (
                trap 'echo "($((SECONDS - begun)) s)"' EXIT
                # shellcheck disable=SC2034 # read by the trap
                begun=$SECONDS
                "$step" "$arch"
            ) >"${logs[-1]}" 2>&1 &
            jobs+=($!)
        done
    done
    for i in "${!jobs[@]}"; do
        status=0
        wait "${jobs[$i]}" || status=$?
        echo "==== ${names[$i]}$( ((status == 0)) || echo ': FAILED')"
        cat "${logs[$i]}"
        ((status == 0)) || failed+=("${names[$i]}")
    done
}

# Both builds, and the Wine prefixes made meanwhile on the session's X server.
mkdir -p "${builds[@]}"
source scripts/wine-session.sh
wine_session "${builds[@]}"
started=$SECONDS
at_once "${arches[*]}" build prefix
if ((${#failed[@]})); then
    echo "Windows build: FAILED: ${failed[*]}; the whole logs are in ${builds[*]}"
    exit 1
fi

# The zip for Windows users: each build's executables in x64\ and x86\, with
# their debug sections stripped (the build folders keep them whole, to read
# crash reports with), and a short read-me. One zip for both, so that nobody
# has to know which one to fetch before reading it.
package=$out/package
rm -rf "$package" "$out/QuenzCalib-windows.zip"
for arch in "${arches[@]}"; do
    mkdir -p "$package/$arch"
    for exe in "${shipped[@]}"; do
        "${triples[$arch]}-strip" -o "$package/$arch/$exe" "${dirs[$arch]}/$exe"
        echo "$arch\\$exe: $(stat -c %s "${dirs[$arch]}/$exe") bytes built," \
            "$(stat -c %s "$package/$arch/$exe") shipped"
    done
done
# Notepad before Windows 10 knows only CRLF line ends, and takes UTF-8 for
# UTF-8 reliably only when it is marked.
{ printf '\xEF\xBB\xBF'; sed 's/$/\r/' window/win32/README.txt; } >"$package/README.txt"
(cd "$package" && cmake -E tar cf "$out/QuenzCalib-windows.zip" --format=zip README.txt "${arches[@]}")
echo "packed: $out/QuenzCalib-windows.zip"

# The prefixes have Wine servers and temporary folders of their own, and the
# core tests read no screen, pointer, keyboard focus or clipboard, so the two
# builds' core tests run at once; the end-to-end runs drive and read all of
# those on the one X server, so they take turns.
at_once "${arches[*]}" core_tests
for arch in "${arches[@]}"; do
    at_once "$arch" end_to_end
done

if ((${#failed[@]})); then
    echo "Windows suite under Wine: FAILED: ${failed[*]}"
    exit 1
fi
echo "Windows suite under Wine: passed, 64-bit and 32-bit ($((SECONDS - started)) s);" \
    "executables: ${builds[*]}, zip: $out/QuenzCalib-windows.zip"
