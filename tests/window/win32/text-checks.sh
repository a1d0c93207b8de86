# Sourced by run.sh: whether a control's text is whole, as the probe
# measures it in the control's own font and as the screen shows it. Uses
# run.sh's app, caption, origin_x, origin_y, probe, column, snap, ok and fail.

# The first and last columns and the last row of a client rectangle (device
# pixels) of the last screenshot that differ from its bottom-right pixel, the
# background.
ink_extent() { # x y width height
    convert "$app/snap.png" -crop "$3x$4+$((origin_x + $1))+$((origin_y + $2))" +repage -depth 8 txt:- |
        awk -v w="$3" -v h="$4" 'NR > 1 {
            split($1, at, /[,:]/)
            match($0, /#[0-9A-F]+/)
            colour[at[1] + 0, at[2] + 0] = substr($0, RSTART, RLENGTH)
        }
        END {
            first = -1
            last = -1
            bottom = -1
            for (key in colour) {
                split(key, at, SUBSEP)
                if (colour[key] == colour[w - 1, h - 1])
                    continue
                if (first < 0 || at[1] < first) first = at[1]
                if (at[1] > last) last = at[1]
                if (at[2] > bottom) bottom = at[2]
            }
            print first, last, bottom
        }'
}
# The readout's text whole on its one line: measured in the control's own
# font it fits the control, and on screen it is drawn from where that
# measure starts it to short of the control's right edge, with room left on
# both sides.
expect_readout_whole() { # what
    local measured extent width lines l t w h first last
    if ! measured=$(probe measure "$caption" 115); then
        fail "$1: the readout was not measured: $measured"
        return
    fi
    IFS=$'\t' read -r _ _ extent width _ lines _ <<<"$measured"
    IFS=, read -r l t w h <<<"$(column 115 5)"
    snap
    read -r first last _ <<<"$(ink_extent "$l" "$t" "$w" "$h")"
    # Left-aligned: the first glyph's own margin is at most a pixel or two,
    # and the last ink within the measured extent, inside the box.
    if ((extent <= width && lines == 1 && first >= 0 && first <= 2 &&
        last >= 0 && last <= extent + 1 && last <= width - 1)); then
        ok "$1: '$(column 115 4)' is $extent of $width pixels on one line, drawn in columns $first to $last"
    else
        fail "$1: '$(column 115 4)' measures $extent in $width pixels on $lines lines, drawn in columns $first to $last"
    fi
}
# The note on the two lines it has at 96 dpi, as measured in its own font
# and as drawn. (Wine draws Tahoma's small sizes without smoothing, each
# glyph by a hinted width a pixel off the measured one, so at 96 dpi the end
# of its longest line may touch the right edge.)
expect_note_whole() { # what
    local measured width height lines lineHeight l t w h first bottom
    if ! measured=$(probe measure "$caption" 111); then
        fail "$1: the note was not measured: $measured"
        return
    fi
    IFS=$'\t' read -r _ _ _ width height lines lineHeight _ <<<"$measured"
    IFS=, read -r l t w h <<<"$(column 111 5)"
    snap
    read -r first _ bottom <<<"$(ink_extent "$l" "$t" "$w" "$h")"
    if ((lines == 2 && lines * lineHeight <= height && first >= 0 &&
        bottom >= lineHeight && bottom < lines * lineHeight)); then
        ok "$1: the note on $lines lines of $lineHeight pixels in $width x $height, drawn down to row $bottom"
    else
        fail "$1: the note on $lines lines of $lineHeight pixels in $width x $height, drawn down to row $bottom"
    fi
}
# A PNG of one colour, which compresses to almost nothing at any size.
solid_png() { # file width height r g b
    python3 - "$@" <<'PY'
import struct, sys, zlib
path, width, height, *rgb = sys.argv[1], *map(int, sys.argv[2:])
def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
packer = zlib.compressobj(9)
row = b'\0' + bytes(rgb) * width
body = b''.join(packer.compress(row) for _ in range(height)) + packer.flush()
with open(path, 'wb') as out:
    out.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', width, height, 8, 2, 0, 0, 0))
              + chunk(b'IDAT', body) + chunk(b'IEND', b''))
PY
}
