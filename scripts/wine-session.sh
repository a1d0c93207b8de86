# Sourced by the scripts that run Windows programs under Wine. A session is
# one private X server with a window manager, and Wine set up as Chinese
# Windows (code page 936); each build folder has its own prefix in it, all of
# them served by that one X server. Both end when the sourcing script exits.
# Usage:
#   wine_session BUILD_DIR...         the X server, for the prefixes of these builds
#   wine_prefix BUILD_DIR ARCH [VER]  use (and make) BUILD_DIR's prefix: ARCH win64
#                                     or win32, VER a Windows version winecfg knows

wine_session() {
    wine_session_builds=("$@")
    local out=$1
    # A zh_CN.UTF-8 locale of our own gives code page 936; only Wine is meant
    # to see it, bash itself need not know the locale.
    export LOCPATH=$out/locale
    if [[ ! -d $LOCPATH/zh_CN.UTF-8 ]]; then
        mkdir -p "$LOCPATH"
        localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8"
    fi
    export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 2>/dev/null
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    unset WAYLAND_DISPLAY
    # Without a window manager Wine's message boxes do not take the keyboard
    # focus. The X server comes before Wine, so that every Wine process of the
    # run, the prefixes' desktops included, uses it.
    rm -f "$out/xvfb.display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -s 0 3>"$out/xvfb.display" \
        >/dev/null 2>&1 &
    wine_session_xvfb=$!
    local end=$((SECONDS + 30))
    until [[ -s $out/xvfb.display ]]; do
        if ((SECONDS >= end)) || ! kill -0 $wine_session_xvfb 2>/dev/null; then
            echo "Xvfb did not report a display"
            return 1
        fi
        sleep 0.1
    done
    export DISPLAY=:$(cat "$out/xvfb.display")
    openbox >/dev/null 2>&1 &
    wine_session_openbox=$!
    trap wine_session_end EXIT
}

# Each prefix's Wine server, then the X server.
wine_session_end() {
    local build
    for build in "${wine_session_builds[@]}"; do
        WINEPREFIX=$build/wine-prefix wineserver -k >/dev/null 2>&1 || true
    done
    kill $wine_session_openbox $wine_session_xvfb 2>/dev/null || true
}

wine_prefix() {
    export WINEPREFIX=$1/wine-prefix WINEARCH=$2
    local version=${3-}
    # One Wine server for the prefix's creation and every program.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -p 2>/dev/null || true
    if [[ ! -f $WINEPREFIX/system.reg ]]; then
        wineboot -i >/dev/null 2>&1 || true
        # Chinese Windows links its Chinese font behind Tahoma and the dialog
        # fonts; here the one Debian ships stands in for it.
        local link='HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontLink\SystemLink' face
        for face in Tahoma "MS Shell Dlg" "MS Shell Dlg 2" "Microsoft Sans Serif" SimSun; do
            wine reg add "$link" /v "$face" /t REG_MULTI_SZ /d "wqy-microhei.ttc,WenQuanYi Micro Hei" \
                /f >/dev/null 2>&1
        done
    fi
    [[ -n $version ]] || return 0
    # The version the programs are told, as `ver` prints it.
    local want seen
    case $version in
    win7) want='6.1.7601' ;;
    win81) want='6.3.9600' ;;
    win10) want='10.0.' ;;
    *)
        echo "wine_prefix: no version check for $version"
        return 1
        ;;
    esac
    seen=$(wine_prefix_version)
    if [[ $seen != *"Windows $want"* ]]; then
        winecfg -v "$version" >/dev/null 2>&1 || true
        seen=$(wine_prefix_version)
    fi
    if [[ $seen != *"Windows $want"* ]]; then
        echo "the Wine prefix $WINEPREFIX is not $version: '$seen'"
        return 1
    fi
    echo "Wine prefix $WINEPREFIX ($WINEARCH): $seen"
}

wine_prefix_version() { wine cmd /c ver 2>/dev/null | tr -d '\r' | grep -v '^$'; }
