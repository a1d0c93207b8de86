# Sourced by run.sh, with the window showing at 96 dpi and its origin known:
# the file's own pixels, read at full resolution by the decoder program while
# the window goes on. Ends with the window closed while a read runs.

# Pictures with targets the reduced pixels blur away: one pixel of a 1920x1080
# PNG under the frame's center, a 16-bit grey PNG whose value 8 bits cannot
# hold, and a large 16-bit one whose read takes a while.
python3 - "$app" <<'PY'
import struct, sys, zlib
def png(path, width, height, depth, colour_type, row_of):
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    packer = zlib.compressobj(1)
    body = b''.join(packer.compress(b'\0' + row_of(y)) for y in range(height)) + packer.flush()
    with open(path, 'wb') as out:
        out.write(b'\x89PNG\r\n\x1a\n'
                  + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, depth, colour_type, 0, 0, 0))
                  + chunk(b'IDAT', body) + chunk(b'IEND', b''))
ground = bytes((40, 80, 120)) * 1920
target = ground[:961 * 3] + bytes((250, 10, 20)) + ground[962 * 3:]
png(sys.argv[1] + '/target.png', 1920, 1080, 8, 2, lambda y: target if y == 721 else ground)
grey = struct.pack('>H', 43210) * 2448
png(sys.argv[1] + '/grey16.png', 2448, 2048, 16, 0, lambda y: grey)
huge = struct.pack('>H', 1234) * 10000
png(sys.argv[1] + '/huge16.png', 10000, 8000, 16, 0, lambda y: huge)
PY

# Pixels of exactly colour in the view's part of a screenshot.
exact_in_view() { # colour
    convert "$app/snap.png" -crop "420x320+$((origin_x + 80))+$((origin_y + 20))" +repage \
        -depth 8 txt:- | grep -c "#$1"
}
choose "$app/target.png"
expect 115 4 "图片 1920×1080　中心点原图 960–961,720–721　1 单位 = 2.4 像素" \
    "the readout's center range holds the target pixel 961,721"
# Drawn 4.8 times reduced, the target is blended into its ground; the loupe
# shows it as the file has it once the region has come.
[[ $(pixel 0 0 >/dev/null; exact_in_view FA0A14) == 0 ]] &&
    ok "the reduced picture blends the target" || fail "the target shows unblended before any region"
end=$((SECONDS + deadline))
found=0
while ((SECONDS < end)); do
    xdotool key Right Left # the loupe again, around the same center
    snap
    found=$(exact_in_view FA0A14)
    ((found > 0)) && break
done
((found > 0)) && ok "the loupe shows the target's own colour FA0A14 ($found pixels)" ||
    fail "the loupe never showed the target's own colour"
expect 104 4 "400,300" "the center where it was after the loupe's nudges"

choose "$app/grey16.png"
loaded() { # width height
    [[ $(column 115 4) == "图片 $1×$2　"* ]] && echo yes || column 115 4
}
wait_for yes loaded 2448 2048 && ok "a 16-bit grey PNG loaded" || fail "the grey PNG: '$got'"
xdotool mousemove --sync $(at 187 127)
wanted_value() { [[ $(column 115 4) == "指针 "*"　值 43210" ]] && echo yes || column 115 4; }
wait_for yes wanted_value && ok "the readout names the file's own 16-bit value 43210" ||
    fail "the readout never named the file's value: '$got'"

# Closed while the decoder reads a region: no decoder stays.
decoders() { pgrep -fc 'QuenzPictureDecoder\.exe' || true; }
choose "$app/huge16.png"
wait_for yes loaded 10000 8000 && ok "a 10000x8000 16-bit PNG loaded" || fail "the large PNG: '$got'"
wait_for 0 decoders || fail "the load's decoder stayed: $got"
xdotool mousemove --sync $(at 200 150) mousemove --sync $(at 201 151)
if wait_for 1 decoders; then
    ok "a region read runs in the decoder"
    # Stopped, the decoder can end only by being killed: gone is the window's doing.
    pkill -STOP -f 'QuenzPictureDecoder\.exe'
    keys_reach "$caption" "closing the window while a region is read"
    xdotool key alt+F4
    wait $pid 2>/dev/null
    wait_for 0 decoders && ok "closing the window while a region is read leaves no decoder" ||
        fail "decoders left after the window closed: $got"
else
    fail "no decoder read the region: $got"
fi
