# Sourced by the scripts that run Windows programs under Wine: sets Wine up as
# Chinese Windows (code page 936) in a private prefix under the build folder,
# on a private X server with a window manager, and ends both when the sourcing
# script exits. Usage: wine_session BUILD_DIR [VERSION]: with VERSION (win7,
# win10, as winecfg -v names them), the Windows version Wine tells programs,
# set in the prefix unless it is already.

wine_session() {
    local out=$1 version=${2-}
    # A zh_CN.UTF-8 locale of our own gives code page 936; only Wine is meant
    # to see it, bash itself need not know the locale.
    export LOCPATH=$out/locale
    if [[ ! -d $LOCPATH/zh_CN.UTF-8 ]]; then
        mkdir -p "$LOCPATH"
        localedef -i zh_CN -f UTF-8 "$LOCPATH/zh_CN.UTF-8"
    fi
    export LANG=zh_CN.UTF-8 LC_ALL=zh_CN.UTF-8 2>/dev/null
    export WINEPREFIX=$out/wine-prefix WINEARCH=win64 WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    unset WAYLAND_DISPLAY
    # Without a window manager Wine's message boxes do not take the keyboard
    # focus. The X server comes before Wine, so that every Wine process of the
    # run, the prefix's desktop included, uses it.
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
    # One Wine server for the prefix's creation and every program, ended with
    # the script, then the X server.
    wineserver -k >/dev/null 2>&1 || true
    wineserver -p 2>/dev/null || true
    trap 'wineserver -k >/dev/null 2>&1 || true; kill $wine_session_openbox $wine_session_xvfb 2>/dev/null || true' EXIT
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
    # Set only where the prefix says another: Wine 8 makes new ones Windows 7.
    if [[ -n $version ]]; then
        [[ $(wine winecfg -v 2>/dev/null | tr -d '\r') == "$version" ]] ||
            wine winecfg -v "$version" >/dev/null 2>&1
        echo "Wine as $version: $(wine cmd /c ver 2>/dev/null | tr -d '\r' | grep .)"
    fi
}
