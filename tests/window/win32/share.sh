# Sourced by run.sh, after its other sections, with its helpers: the window
# editing a file on a share, and started from one. Wine finds
# \\fileserver\share in the prefix's dosdevices/unc/fileserver/share, here a
# link to a folder of the run. The window starts in C:\, which holds a decoy
# at C:\fileserver\share\data\, where the path lands once it has lost one of
# its two leading backslashes: the save must land on the share, the tooltip
# name the share's path, and the decoy stay as it is, byte for byte.

share=$app/share
servers=$WINEPREFIX/dosdevices/unc/fileserver
decoy=$WINEPREFIX/drive_c/fileserver
rm -rf "$share" "$decoy"
mkdir -p "$share/data" "$servers" "$decoy/share/data"
ln -sfn "$share" "$servers/share"
config_bytes 400 300 0.95 >"$share/data/config.ini"
config_bytes 7 8 0.7 >"$decoy/share/data/config.ini"
cp "$decoy/share/data/config.ini" "$app/decoy.ini"

probe gone "$caption" >/dev/null || fail "a share: the window before it is still there"
(cd "$WINEPREFIX/drive_c" &&
    exec wine "$app/QuenzCalib.exe" --config '\\fileserver\share\data\config.ini' >/dev/null 2>&1) &
pid=$!
client_origin
expect 114 4 "已保存：中心点 400,300　阈值 0.95" "a share: the saved values read from it"
expect_tooltip '\\fileserver\share\data\config.ini
使用已保存的值：Ctrl+R' "a share: the tooltip names the file on the share"
type_into 237 399 104 "420,290"
click 450 399 105
expect_box "中心点已保存!" none "a share: save center"
cmp -s <(config_bytes 420 290 0.95) "$share/data/config.ini" && ok "a share: the file on it saved" ||
    fail "a share: its file is $(od -c "$share/data/config.ini" | head -3)"
cmp -s "$app/decoy.ini" "$decoy/share/data/config.ini" && ok "a share: the decoy on C: untouched" ||
    fail "a share: the decoy on C: is $(od -c "$decoy/share/data/config.ini" | head -3)"
expect 114 4 "已保存：中心点 420,290　阈值 0.95" "a share: the line follows the file on it"
stop_window

# Started from the share with no --config, the window edits data\config.ini
# beside itself there and runs the picture decoder from beside itself. (The
# PNG is named through a drive: Wine's open-file dialog turns a typed
# \\server\share\... into C:\server\share\... before the window sees it.)
cp "$app/QuenzCalib.exe" "$app/QuenzPictureDecoder.exe" "$share/"
(cd "$WINEPREFIX/drive_c" && exec wine '\\fileserver\share\QuenzCalib.exe' >/dev/null 2>&1) &
pid=$!
client_origin
expect 114 4 "已保存：中心点 420,290　阈值 0.95" "started from a share: the saved values beside it"
expect_tooltip '\\fileserver\share\data\config.ini
使用已保存的值：Ctrl+R' "started from a share: the tooltip names the file beside it"
choose "$app/wide.png"
expect 115 4 "图片 400×200　中心点原图 200,150　1 单位 = 0.5 像素" "started from a share: a PNG decoded by the decoder there"
type_into 237 399 104 "430,280"
click 450 399 105
expect_box "中心点已保存!" none "started from a share: save center"
cmp -s <(config_bytes 430 280 0.95) "$share/data/config.ini" &&
    ok "started from a share: the file beside it saved" ||
    fail "started from a share: the file beside it is $(od -c "$share/data/config.ini" | head -3)"
cmp -s "$app/decoy.ini" "$decoy/share/data/config.ini" &&
    ok "started from a share: the decoy on C: untouched" ||
    fail "started from a share: the decoy on C: is $(od -c "$decoy/share/data/config.ini" | head -3)"
stop_window

rm -f "$servers/share"
rmdir "$servers" "$(dirname "$servers")" 2>/dev/null
rm -rf "$decoy"
