#!/usr/bin/env bash
# End-to-end tests of the Windows window: the real QuenzCalib.exe under Wine
# on an X server with a window manager, driven with xdotool and read back
# with window_probe.exe (controls, texts, places, accessible names), the
# screen (import) and the bytes of the configuration file.
# Usage: run.sh BUILD_DIR. Expects DISPLAY, WINEPREFIX and the Chinese
# locale set up by scripts/build-windows.sh.
set -uo pipefail
build=$1
caption='QUENZ校准工具'
sample=$(dirname "$0")/../../../resources/sample.jpg
title='Quenzcalib'
app=$build/windows-ui-run
rm -rf "$app"
mkdir -p "$app/data"
cp "$build/QuenzCalib.exe" "$build/QuenzPictureDecoder.exe" "$build/window_probe.exe" \
    "$build/window_probe_hook.dll" "$app/"

failures=0
ok() { echo "ok - $*"; }
fail() {
    echo "FAIL - $*"
    failures=$((failures + 1))
}

# The configuration file in code page 936, as the consuming program keeps it.
config_bytes() { # x0 y0 aivalue
    printf '# 相机参数\r\nx0=%s\r\ny0=%s\r\naivalue=%s\r\n' "$1" "$2" "$3" | iconv -f UTF-8 -t GBK
}
config_bytes 1 2 0.5 >"$app/data/config.ini"
expect_file() { # x0 y0 aivalue what
    if cmp -s <(config_bytes "$1" "$2" "$3") "$app/data/config.ini"; then
        ok "$4: config.ini holds x0=$1 y0=$2 aivalue=$3 in code page 936"
    else
        fail "$4: config.ini is $(od -c "$app/data/config.ini" | head -5)"
    fi
}

probe() { (cd "$app" && wine ./window_probe.exe "$@" 2>/dev/null); }
# One column of a control's line: 4 text, 5 place in the client area, 7
# accessible name, 8 role, 9 tab stop, 10 visibility, 11 enabled.
column() { # id column
    probe window "$caption" | awk -F'\t' -v id="$1" -v c="$2" '$1 == "control" && $2 == id { print $c }'
}
# Every wait below polls for the state it needs until this deadline, which
# only a failure reaches; got holds what was seen last.
deadline=30
got=
wait_for() { # wanted command...
    local wanted=$1 end=$((SECONDS + deadline))
    shift
    while :; do
        got=$("$@")
        [[ $got == "$wanted" ]] && return 0
        ((SECONDS < end)) || return 1
        sleep 0.1
    done
}
# Waits for a control's column to read expected.
expect() { # id column expected what
    if wait_for "$3" column "$1" "$2"; then ok "$4: $3"; else fail "$4: wanted '$3', got '$got'"; fi
}
# Keys go to the X window the window manager focused, which follows Wine's
# foreground window only a moment later.
active_title() { xdotool getactivewindow getwindowname 2>/dev/null; }
keys_reach() { # title what
    wait_for "$1" active_title || fail "$2: keys would go to '$got', not to '$1'"
}
expect_focus() { # id what
    local seen
    if seen=$(probe focus "$caption" "$1"); then ok "$2"; else fail "$2: wanted $1, $seen"; fi
}

origin_x=0
origin_y=0
client_origin() {
    local line
    line=$(probe window "$caption" | awk -F'\t' '$1 == "window" { print $5 }')
    origin_x=${line%%,*}
    line=${line#*,}
    origin_y=${line%%,*}
}
# Screen positions from client positions in layout units (96 dpi).
at() { echo $((origin_x + $1)) $((origin_y + $2)); }
# Clicks once the click would reach the control, shown and enabled, in a
# window no box holds.
click() { # x y id
    local hit
    if hit=$(probe hit "$caption" $(at "$1" "$2") "$3"); then
        xdotool mousemove --sync $(at "$1" "$2") click 1
    else
        fail "a click at $1,$2 would not reach control $3: $hit"
    fi
}
# Replaces a field's text, once the field has the keys, and waits until it
# reads shown (the text itself unless given).
type_into() { # x y id text [shown]
    click "$1" "$2" "$3"
    local seen
    seen=$(probe focus "$caption" "$3") || fail "field $3 did not take the focus: $seen"
    keys_reach "$caption" "typing into field $3"
    xdotool key ctrl+a
    xdotool type --delay 30 "$4"
    wait_for "${5-$4}" column "$3" 4 || fail "field $3 reads '$got' after typing '$4'"
}
# A pixel of a fresh screenshot, or of the last one.
snap() { import -window root "$app/snap.png"; }
snapped() { # client x y -> RRGGBB
    convert "$app/snap.png" -crop "1x1+$((origin_x + $1))+$((origin_y + $2))" -depth 8 txt:- |
        grep -o '#[0-9A-F]\{6\}' | head -1 | tr -d '#'
}
pixel() { # client x y -> RRGGBB
    snap
    snapped "$@"
}
# A pixel of the built-in picture as decoded here.
sample_pixel() { # x y -> RRGGBB
    convert "$sample" -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -1 | tr -d '#'
}
# Colours within 8 per channel of the wanted one: a JPEG's red is near red.
near() { # got wanted
    local shift a b
    for shift in 16 8 0; do
        a=$(((0x$1 >> shift) & 255)) b=$(((0x$2 >> shift) & 255))
        ((a - b <= 8 && b - a <= 8)) || return 1
    done
}
# Waits until a pixel on screen comes near colour.
expect_pixel() { # x y colour what
    local end=$((SECONDS + deadline)) seen
    while :; do
        seen=$(pixel "$1" "$2")
        if near "$seen" "$3"; then
            ok "$4: $seen at $1,$2"
            return
        fi
        ((SECONDS < end)) || break
    done
    fail "$4: wanted $3 at $1,$2, got $seen"
}
# Waits for one screenshot in which every named pixel comes near its colour,
# or, with a leading !, is not exactly it. A retrigger command, if any, is run
# before each new screenshot: for a state that lasts only a moment.
expect_snap() { # what retrigger x y colour [x y colour...]
    local what=$1 retrigger=$2 end=$((SECONDS + deadline)) seen all
    shift 2
    while :; do
        [[ -z $retrigger ]] || $retrigger
        snap
        all=1 seen=
        local -a spots=("$@")
        while ((${#spots[@]})); do
            local x=${spots[0]} y=${spots[1]} want=${spots[2]} colour
            spots=("${spots[@]:3}")
            colour=$(snapped "$x" "$y")
            seen+=" $x,$y=$colour"
            if [[ $want == !* ]]; then
                [[ $colour != "${want#!}" ]] || all=0
            else
                near "$colour" "$want" || all=0
            fi
        done
        if ((all)); then
            ok "$what:$seen"
            return
        fi
        ((SECONDS < end)) || break
    done
    fail "$what: wanted $* in one screenshot, got$seen"
}

# Whether a control's text is whole: ink_extent, expect_readout_whole,
# expect_note_whole; and solid_png for pictures of any size.
source "$(dirname "$0")/text-checks.sh"

# The box owned by the window: caption, text, its one button, the icon, and
# Enter closes it once the box takes the keys with its default button focused.
expect_box() { # text icon(visible|none) what
    local box
    if ! box=$(probe dialog "$caption"); then
        fail "$3: no box took the keys: $box"
        return
    fi
    local boxCaption text buttons icon focus
    boxCaption=$(awk -F'\t' '$1 == "dialog" { print $2 }' <<<"$box")
    text=$(awk -F'\t' '$1 == "control" && $3 == "Static" { print $4 }' <<<"$box")
    buttons=$(awk -F'\t' '$1 == "control" && $3 == "Button" { print $4 }' <<<"$box" | paste -sd'|')
    icon=$(awk -F'\t' '$1 == "icon" { print $2 }' <<<"$box")
    [[ -n $icon ]] || icon=none
    focus=$(awk -F'\t' '$1 == "focus" { print $4 "|" $5 }' <<<"$box")
    # shellcheck disable=SC2053 # the text may be a pattern
    if [[ $boxCaption == "$title" && $text == $1 && $buttons == 确定 && $icon == "$2" ]]; then
        ok "$3: box '$title' says '$1' with 确定, icon $2"
    else
        fail "$3: box caption '$boxCaption', text '$text', buttons '$buttons', icon $icon"
    fi
    [[ $focus == "确定|default" ]] || fail "$3: the focus on '$focus', not the default 确定"
    keys_reach "$title" "$3"
    xdotool key Return
    if probe nodialog "$caption" >/dev/null; then ok "$3: Enter closed the box"; else fail "$3: Enter left the box open"; fi
}

# The saved-values line's tooltip: the pointer comes to the line from aside
# once no tip shows, so the tip shows anew with the text it has now.
# The tooltip's last line: what the saved center's numbers are, for an
# 800x600 picture (the built-in one).
units_hint="x0、y0 以 800×600 图片的像素计，读取此文件的程序也这样读取。"
expect_tooltip() { # text-above-the-units-line what
    local end=$((SECONDS + deadline)) seen
    set -- "$1"$'\n'"$units_hint" "$2"
    while :; do
        xdotool mousemove --sync $(at 30 462)
        probe notooltip "$caption" >/dev/null
        xdotool mousemove --sync $(at 150 462) mousemove --sync $(at 152 463)
        seen=$(probe tooltip "$caption" | tr -d '\r')
        [[ $seen == "$1" ]] && break
        ((SECONDS < end)) || break
    done
    if [[ $seen == "$1" ]]; then ok "$2"; else fail "$2: wanted '$1', got '$seen'"; fi
    xdotool mousemove --sync $(at 30 462)
}
# A text as a pattern that matches only itself: paths hold backslashes.
literal() { sed 's/[][\\*?]/\\&/g' <<<"$1"; }
windows_path() { echo "Z:$(realpath -m "$1" | tr / '\\')"; }

(cd "$app" && exec wine ./QuenzCalib.exe >/dev/null 2>&1) &
pid=$!
trap 'kill $pid 2>/dev/null' EXIT
# Ends the window and waits until Wine has taken its windows down too, so the
# next start is not mistaken for it.
stop_window() {
    kill $pid 2>/dev/null
    wait $pid 2>/dev/null
    probe gone "$caption" >/dev/null || fail "the window stayed after its process was killed"
}

# --- Start-up: window, layout, texts, names, tab stops ----------------------
window=$(probe window "$caption" | awk -F'\t' '$1 == "window"')
IFS=$'\t' read -r _ class text outer client style exstyle dpi name _ <<<"$window"
[[ $text == "$caption" && $name == "$caption" ]] && ok "caption $caption" || fail "caption '$text' named '$name'"
[[ $client == *,*,573,475 ]] && ok "client area 573x475" || fail "client area $client"
screen=$(xdpyinfo 2>/dev/null | awk '/dimensions:/ { print $2 }')
IFS=, read -r wx wy ww wh <<<"$outer"
if [[ $wx == $(((${screen%x*} - ww) / 2)) && $wy == $(((${screen#*x} - wh) / 2)) ]]; then
    ok "centred on the screen at $wx,$wy"
else
    fail "placed at $wx,$wy ($ww x $wh) on $screen"
fi
# A dialog border: caption and system menu, no sizing, minimise or maximise box.
if ((0x$style & 0x00C80000)) && ! ((0x$style & 0x00070000)) && ((0x$exstyle & 0x1)); then
    ok "dialog border without sizing, minimise or maximise ($style/$exstyle)"
else
    fail "window styles $style/$exstyle"
fi
[[ $dpi == 96 ]] || echo "note: window at $dpi dpi"
client_origin
expect_tooltip "$(windows_path "$app/data/config.ini")
使用已保存的值：Ctrl+R" "the saved-values line's tooltip names the file and the shortcut"

# id class text place accessible-name tab-stop: the layout table.
layout_table="101|Button|载入图片|320,339,75,25|载入图片|tab
102|Button|显示校准框|413,339,75,25|显示校准框|tab
103|Static|当前中心点X,Y：|88,392,88,13|当前中心点X,Y：|notab
104|Edit|400,300|177,389,121,21|当前中心点X,Y：|tab
105|Button|保存中心点|413,387,75,25|保存中心点|tab
106|Static|当前返回阈值：|88,432,84,13|当前返回阈值：|notab
107|Edit|0.95|177,429,121,21|当前返回阈值：|tab
108|Button|恢复默认|320,387,75,25|恢复默认|tab
109|Button|恢复默认|320,427,75,25|恢复默认|tab
110|Button|保存阈值|413,427,75,25|保存阈值|tab
111|Static|注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！|88,340,210,46|注意：中心点初始默认为400,300,返回阈值默认为0.95,均需要保存,方可生效！|notab
112|QuenzFrameHandle|校准框|188,103,200,150|校准框|tab
113|QuenzPictureView|图片|88,28,400,300|图片|notab
114|Static|已保存：中心点 1,2　阈值 0.5|88,457,483,16|已保存：中心点 1,2　阈值 0.5|notab"
expect 114 4 "已保存：中心点 1,2　阈值 0.5" "the saved values read at start-up"
controls=$(probe window "$caption" | awk -F'\t' '$1 == "control" { print $2 "|" $3 "|" $4 "|" $5 "|" $7 "|" $9 }')
while IFS= read -r row; do
    if grep -qxF "$row" <<<"$controls"; then ok "control $row"; else
        fail "control $row not found; have: $(grep "^${row%%|*}|" <<<"$controls")"
    fi
done <<<"$layout_table"
tab_order=$(probe window "$caption" | awk -F'\t' '$1 == "control" && $9 == "tab" { print $2 }' | paste -sd' ')
[[ $tab_order == "101 102 104 105 107 108 109 110 112" ]] && ok "tab order $tab_order" || fail "tab order $tab_order"
# The edit fields read as text for assistive technology.
[[ $(column 104 8) == "$(column 107 8)" && $(column 104 8) != "$(column 105 8)" ]] &&
    ok "fields have their own role: $(column 104 8)" || fail "field roles $(column 104 8) $(column 107 8)"

# The red frame comes without a click: 2 units one unit outside the handle,
# and the square around its middle (288,178).
expect_pixel 187 150 FF0000 "frame's left edge drawn at start-up"
expect_pixel 388 150 FF0000 "frame's right edge drawn at start-up"
expect_pixel 283 178 FF0000 "frame's square drawn at start-up"
# Where the loupe's crosshair will come, the picture as it is without it.
loupe_spot=$(pixel 100 260)

# The keyboard walks the tab order from the first button, and round again.
xdotool search --name "$caption" windowactivate --sync >/dev/null 2>&1 || true
expect_focus 101 "the first button has the focus at start-up"
keys_reach "$caption" "the window at start-up"
for next in 102 104 105 107 108 109 110 112 101; do
    xdotool key Tab
    expect_focus "$next" "Tab gives the focus to $next"
done

# --- A drag of the frame, with the live readout -----------------------------
# Grabbed at 250,150, moved 20 right and 10 up in steps, held there.
probe hit "$caption" $(at 250 150) 112 >/dev/null || fail "the frame is not under 250,150"
xdotool mousemove --sync $(at 250 150) mousedown 1
for step in 5 10 15 20; do
    xdotool mousemove --sync $(at $((250 + step)) $((150 - step / 2)))
done
expect 104 4 "440,280" "center field follows the drag"
expect 115 4 "指针 364,224　原图 364,224　RGB $(column 115 4 | sed -n 's/.*RGB //p')" \
    "readout names the pixel under the pointer"
xdotool mouseup 1
expect 112 5 "208,93,200,150" "handle where it was dropped"
expect 104 4 "440,280" "center after the drop"
expect_pixel 207 160 FF0000 "frame drawn at its new place"

# --- Arrow keys: one picture pixel, ten with Shift ---------------------------
# The loupe comes at once in the corner away from the center, 92,196 for
# 441,280: its crosshair's cell 61..66 units in shows that very pixel.
loupe_shows() { # x y center-x center-y what [retrigger]
    expect_snap "$5: the loupe's middle cell is pixel $3,$4, its crosshair and border" "${6:-}" \
        $(($1 + 63)) $(($2 + 63)) "$(sample_pixel "$3" "$4")" \
        $(($1 + 8)) $(($2 + 64)) FF0000 $(($1 + 64)) $(($2 + 120)) FF0000 "$1" "$2" 000000
}
xdotool key Right
loupe_shows 92 196 441 280 "Right arrow"
expect 104 4 "441,280" "Right arrow nudges one pixel"
# The view paints the loupe: assistive technology finds no object for it.
ids=$(probe window "$caption" | awk -F'\t' '$1 == "control" { print $2 }' | sort -n | paste -sd' ')
[[ $ids == "$(seq -s' ' 101 115)" ]] && ok "no control beyond the window's own: $ids" ||
    fail "controls $ids"
xdotool key shift+Down
expect 104 4 "441,290" "Shift+Down nudges ten pixels"
# The drag left the frame the keys: the loupe stays as long as it has them.
# Only waiting past its linger shows that; a slow machine can only make this
# pass falsely, never fail.
sleep 2
expect_pixel 100 260 FF0000 "the loupe stays while the frame has the focus"
xdotool key Tab
expect_pixel 100 260 "$loupe_spot" "the loupe goes a second after the frame lost the focus"

# --- A typed center moves the frame to the nearest unit ----------------------
type_into 237 399 104 "413,287"
# The loupe lingers a second only: each Enter shows it anew, until a
# screenshot has caught it.
loupe_shows 92 196 413 287 "a typed center" "xdotool key Return"
expect 112 5 "194,96,200,150" "typed center moved the frame"
expect_pixel 100 260 "$loupe_spot" "the loupe goes a second after a typed center"

# --- Saving the center: the box, Enter, the bytes ----------------------------
click 450 399 105
expect_box "中心点已保存!" none "save center"
expect_file 413 287 0.5 "save center"
expect 114 4 "已保存：中心点 413,287　阈值 0.5" "saved-values line after the save"

# --- A file another Windows program holds open is in use: nothing written ---
(cd "$app" && exec wine ./window_probe.exe hold 'data\config.ini' >"$app/hold.out" 2>/dev/null) &
holder=$!
wait_for held cat "$app/hold.out" || fail "the holder did not open the file: '$got'"
type_into 237 399 104 "420,290"
click 450 399 105
expect_box "配置文件config.ini不存在或者正在被使用" none "save while another program holds the file"
expect_file 413 287 0.5 "save while held"
held_note="未保存：文件正被其他程序使用"
expect 114 4 "$held_note　已保存：中心点 413,287　阈值 0.5" "the line says why the save was refused"
expect_tooltip "$held_note
已保存：中心点 413,287　阈值 0.5
$(windows_path "$app/data/config.ini")
使用已保存的值：Ctrl+R" "the tooltip gives the reason above the values and the path"
kill $holder 2>/dev/null
wait $holder 2>/dev/null
type_into 237 399 104 "413,287"
xdotool key Return

# --- The threshold: filtered typing, rounding, saving ------------------------
type_into 237 439 107 "0.8x7a6" "0.876"
expect 107 4 "0.876" "only digits and the decimal symbol get into the threshold"
click 450 439 110
expect_box "返回阈值已保存!" none "save threshold"
expect 107 4 "0.88" "threshold shown as written"
expect_file 413 287 0.88 "save threshold"
expect 114 4 "已保存：中心点 413,287　阈值 0.88" "the reason goes after a successful save"

# --- A refused threshold writes nothing --------------------------------------
type_into 237 439 107 "1.5"
click 450 439 110
expect_box "无法保存，返回阈值必须是大于0且小于1，最多两位小数，请检查!" none "refused threshold"
expect_file 413 287 0.88 "refused threshold"

# --- An unparsable threshold: the error report with the stop icon ------------
type_into 237 439 107 "."
click 450 439 110
expect_box "'.' is not a valid floating point value." visible "error report"
expect 113 10 visible "window still there after the error report"

# --- Enter on a focused button: restore the threshold ------------------------
click 237 439 107
expect_focus 107 "a click gives the threshold field the focus"
xdotool key Tab Tab # restore center, restore threshold
expect_focus 109 "Tab reached the threshold's restore button"
xdotool key Return
expect_box "返回阈值已恢复默认，需要保存后生效!" none "Enter on restore threshold"
expect 107 4 "0.95" "threshold field restored"

# --- Restore the center --------------------------------------------------------
# While the box is up the red frame stays where it was (left edge at 193),
# as on Linux; it is drawn home once the box is closed.
click 357 399 108
probe dialog "$caption" >/dev/null
expect_snap "the frame still drawn at its place, not yet drawn home, while the box is up" "" \
    193 150 FF0000 187 150 '!FF0000'
expect 112 5 "188,103,200,150" "the handle home while the box is up"
expect_box "中心点已恢复默认，需要保存后生效!" none "restore center"
expect 104 4 "400,300" "center field restored"
expect 112 5 "188,103,200,150" "frame back home"
expect_pixel 187 150 FF0000 "the frame drawn home once the box is closed"
expect_file 413 287 0.88 "restoring saves nothing"

# --- Loading pictures through the system's open-file dialog ------------------
convert -size 400x200 xc:'#0000FF' "$app/wide.png"
convert -size 1600x1200 gradient:'#FF0000-#00FF00' -quality 90 "$app/large.jpg"
echo "no picture" >"$app/notes.txt"
choose() { # file [x y]: "载入图片" at x,y (client pixels), then the file's full
    # name typed into the dialog, once it has the keys
    click "${2:-357}" "${3:-351}" 101
    local dialog name dialogTitle
    if ! dialog=$(probe dialog "$caption"); then
        fail "no open-file dialog took the keys for $1: $dialog"
        return
    fi
    dialogTitle=$(awk -F'\t' '$1 == "dialog" { print $2 }' <<<"$dialog")
    keys_reach "$dialogTitle" "the open-file dialog for $1"
    name="Z:$(tr / '\\' <<<"$1")"
    xdotool type --delay 20 "$name"
    if dialog=$(probe dialog "$caption" "$name"); then
        xdotool key Return
        probe gone "$dialogTitle" >/dev/null || fail "the open-file dialog stayed after Enter on $1"
    else
        fail "the open-file dialog's field does not read $name: $dialog"
    fi
}
choose "$app/wide.png"
expect 115 4 "图片 400×200　中心点原图 200,150　1 单位 = 0.5 像素" "a PNG loaded"
expect_pixel 98 38 0000FF "the PNG drawn from the view's corner at its own size"
[[ $(pixel 98 278) != 0000FF ]] && ok "nothing below the PNG" || fail "the PNG drawn past its height"
expect 104 4 "400,300" "frame restored after loading"
choose "$app/large.jpg"
expect 115 4 "图片 1600×1200　中心点原图 800–801,600–601　1 单位 = 2 像素" "a 1600x1200 JPEG loaded"
expect_pixel 90 30 FF0000 "the JPEG fills the view from its corner"
choose "$app/notes.txt"
expect_box "Invalid stream format." visible "a text file is no picture"
expect 112 10 visible "the frame shown again after a failed load, as on Linux"
expect 115 4 "图片 1600×1200　中心点原图 800–801,600–601　1 单位 = 2 像素" "the picture kept after a failed load"
# A hostile picture: a 30000x30000 PNG that inflates to 900 MB and more. The
# decoder process dies at its limits while the window goes on answering.
python3 - "$app/bomb.png" <<'PY'
import struct, sys, zlib
side = 30000
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
packer = zlib.compressobj(9)
row = bytes(side + 1)
body = b''.join(packer.compress(row) for _ in range(side)) + packer.flush()
with open(sys.argv[1], 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', side, side, 8, 0, 0, 0, 0))
              + chunk(b'IDAT', body) + chunk(b'IEND', b''))
PY
choose "$app/bomb.png"
started=$(date +%s)
answered=$(column 104 4)
[[ $answered == 400,300 ]] && ok "the window answers while the decoder runs" || fail "window did not answer: '$answered'"
# Refused at a limit, or drawn true within them (a decoder that streams its
# rows may manage it in the memory allowed): either way within the limits,
# timed from the file's choice to the outcome on screen.
outcome=""
while (($(date +%s) - started < 2 * deadline)); do
    if [[ $(column 115 4) == "图片 30000×30000　"* ]]; then
        outcome=drawn
        break
    fi
    if probe hasdialog "$caption" >/dev/null; then
        outcome=refused
        break
    fi
    sleep 0.1
done
took=$(($(date +%s) - started))
if [[ $outcome == drawn ]]; then
    ok "a hostile picture drawn true within the limits"
else
    expect_box "Invalid stream format." visible "a hostile picture refused"
    expect 115 4 "图片 1600×1200　中心点原图 800–801,600–601　1 单位 = 2 像素" "the picture kept after the refusal"
fi
((took <= 25)) && ok "decided within its limits ($took s)" || fail "deciding took $took s"

choose "$app/missing.png"
# The system's description comes without its own full stop, whichever
# script's, so the report ends in exactly one.
missing=$(probe dialog "$caption" | awk -F'\t' '$1 == "control" && $3 == "Static" { print $4 }')
described=${missing#*'missing.png". '}
described=${described%.}
if [[ $missing == *. && -n $described && $described != *[.\ ] && $described != *。 &&
    $described != *． ]]; then
    ok "a missing file: the system's description '$described' and one full stop"
else
    fail "a missing file: the report '$missing' does not end in one full stop after the description"
fi
expect_box "Cannot open file \"Z:?*missing.png\". ?*." visible "a missing file"

# --- The readout's longest texts and the note, whole --------------------------
# A 9999x9999 picture is drawn 300x300 units: its far corner at 387,327.
solid_png "$app/big.png" 9999 9999 200 150 100
choose "$app/big.png"
expect 115 4 "图片 9999×9999　中心点原图 6666–6681,4999–5015　1 单位 = 16.66 像素" "a 9999x9999 PNG loaded"
xdotool mousemove --sync $(at 387 327)
expect 115 4 "指针 598,598　原图 9965–9981,9965–9981　RGB 200,150,100" "the readout at the picture's far corner"
expect_readout_whole "96 dpi, a 9999x9999 picture"
expect_note_whole "96 dpi"
# Five digits: the readout holds them on its line above the picture.
solid_png "$app/bigger.png" 10200 10200 200 150 100
choose "$app/bigger.png"
expect 115 4 "图片 10200×10200　中心点原图 6800–6816,5100–5116　1 单位 = 17 像素" "a 10200x10200 PNG loaded"
xdotool mousemove --sync $(at 387 327)
expect 115 4 "指针 598,598　原图 10166–10182,10166–10182　RGB 200,150,100" "the readout of five digits"
expect_readout_whole "96 dpi, a 10200x10200 picture"
IFS=, read -r saved_left saved_top saved_width _ <<<"$(column 114 5)"
IFS=, read -r readout_left readout_top readout_width _ <<<"$(column 115 5)"
if ((saved_left == 88 && saved_top == 457 && saved_width == 483 &&
    readout_left == 88 && readout_top == 8 && readout_width == 483)); then
    ok "the saved values keep the bottom edge, the readout its line above the picture"
else
    fail "the saved-values line at $saved_left,$saved_top+$saved_width, the readout at $readout_left,$readout_top+$readout_width"
fi

# --- The file's own pixels, read while the window goes on --------------------
source "$(dirname "$0")/regions.sh"

# --- At 144 dpi the 96-dpi layout is scaled by 1.5 ---------------------------
stop_window
desktop='HKCU\Control Panel\Desktop'
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1
trap 'kill $pid 2>/dev/null; wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1' EXIT
(cd "$app" && exec wine ./QuenzCalib.exe >/dev/null 2>&1) &
pid=$!
scaled() { echo $(((3 * $1 + 1) / 2)); } # MulDiv(v, 144, 96), halves rounded up
window=$(probe window "$caption" | awk -F'\t' '$1 == "window"')
IFS=$'\t' read -r _ _ _ _ client _ <<<"$window"
[[ $client == *,*,$(scaled 573),$(scaled 475) ]] &&
    ok "144 dpi: client area $client" || fail "144 dpi: client area $client"
controls=$(probe window "$caption" | awk -F'\t' '$1 == "control" { print $2 "|" $5 }')
while IFS='|' read -r id _ _ place _ _; do
    IFS=, read -r l t w h <<<"$place"
    want="$id|$(scaled "$l"),$(scaled "$t"),$(($(scaled $((l + w))) - $(scaled "$l")))"
    want+=",$(($(scaled $((t + h))) - $(scaled "$t")))"
    if grep -qxF "$want" <<<"$controls"; then ok "144 dpi: control $want"; else
        fail "144 dpi: wanted $want, have $(grep "^$id|" <<<"$controls")"
    fi
done <<<"$layout_table"
# The font scales with the layout: the note keeps its two lines and the
# readout holds the picture's longest text.
client_origin
expect_note_whole "144 dpi"
choose "$app/big.png" $(scaled 357) $(scaled 351)
expect 115 4 "图片 9999×9999　中心点原图 6666–6681,4999–5015　1 单位 = 16.66 像素" "144 dpi: a 9999x9999 PNG loaded"
xdotool mousemove --sync $(at $(scaled 387) $(scaled 327))
expect 115 4 "指针 598,598　原图 9965–9981,9965–9981　RGB 200,150,100" "144 dpi: the readout at the far corner"
expect_readout_whole "144 dpi, a 9999x9999 picture"
stop_window
wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1

# --- --help, --version and wrong arguments: redirected text, or a box --------
help=$(cd "$app" && wine ./QuenzCalib.exe --help 2>/dev/null | tr -d '\r')
[[ $help == "Usage: "*"QuenzCalib.exe [options]"*"--config <PATH>  Edits the file at PATH"*"2  Wrong arguments." ]] &&
    ok "--help into a pipe" || fail "--help into a pipe: '$help'"
version=$(cd "$app" && wine ./QuenzCalib.exe -v 2>/dev/null)
[[ $version == "QuenzCalib 1.0" ]] && ok "-v into a pipe: $version" || fail "-v into a pipe: '$version'"
usage=$(cd "$app" && wine ./QuenzCalib.exe --config 2>&1 >/dev/null; echo "status $?")
usage=$(tr -d '\r' <<<"$usage")
[[ $usage == "QuenzCalib: "*"config"*"
Try 'QuenzCalib --help'.
status 2" ]] && ok "a wrong argument exits with 2: ${usage//$'\n'/ }" ||
    fail "a wrong argument: '$usage'"
# Without a file or a pipe to write to, in a message box of its own.
for asked in --version --bogus; do
    (cd "$app" && exec wine ./QuenzCalib.exe $asked >/dev/null 2>&1) &
    teller=$!
    box=$(probe box "$title") || fail "$asked: no box took the keys: $box"
    text=$(awk -F'\t' '$1 == "control" && $3 == "Static" { print $4 }' <<<"$box")
    icon=$(awk -F'\t' '$1 == "icon" { print $2 }' <<<"$box")
    keys_reach "$title" "$asked in a box"
    xdotool key Return
    wait $teller
    status=$?
    case $asked in
    --version) want="QuenzCalib 1.0|none|0" ;;
    *) want="QuenzCalib: Unknown option 'bogus'. Try 'QuenzCalib --help'.|visible|2" ;;
    esac
    [[ "$text|$icon|$status" == "$want" ]] && ok "$asked in a box: $want" ||
        fail "$asked in a box: wanted '$want', got '$text|$icon|$status'"
done

# --- --config PATH, and a copy left by an interrupted save told at start-up ---
other=$app/其他
mkdir -p "$other"
config_bytes 5 6 0.25 >"$other/config.ini"
printf 'x0=1\r\n' >"$other/.config.ini.quenz-backup"
(cd "$app" && exec wine ./QuenzCalib.exe --config "$(windows_path "$other/config.ini")" >/dev/null 2>&1) &
pid=$!
copy_note="$(windows_path "$other/.config.ini.quenz-backup") 里是一次中断的保存之前的内容，未动它；不再需要时请删除"
expect_box "$(literal "$copy_note")" none "the copy is told once at start-up"
client_origin
expect 114 4 "$copy_note　已保存：中心点 5,6　阈值 0.25" "the copy told in front of the line"
expect_tooltip "$copy_note
已保存：中心点 5,6　阈值 0.25
$(windows_path "$other/config.ini")
使用已保存的值：Ctrl+R" "the tooltip names the file given with --config"
rm "$other/.config.ini.quenz-backup"
type_into 237 399 104 "420,290"
click 450 399 105
expect_box "中心点已保存!" none "save with --config"
cmp -s <(config_bytes 420 290 0.25) "$other/config.ini" && ok "--config: the named file saved" ||
    fail "--config: the named file is $(od -c "$other/config.ini" | head -3)"
expect_file 413 287 0.88 "--config: the file beside the program untouched"
expect 114 4 "已保存：中心点 420,290　阈值 0.25" "the note goes after a successful save"
kill $pid 2>/dev/null
wait $pid 2>/dev/null

# --- A file on a share, and the window started from one ----------------------
source "$(dirname "$0")/share.sh"

if ((failures)); then
    echo "Windows window end to end: $failures FAILED"
    exit 1
fi
echo "Windows window end to end: passed"
