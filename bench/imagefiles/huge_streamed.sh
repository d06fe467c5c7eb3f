#!/bin/sh
# Huge but real pictures from small files, streamed: uniform 20000 x 20000 PNGs of every layout
# the photo row decoder takes (grey, RGBA with translucent pixels, 16-bit RGB, palette), an
# interlaced one (decoded whole: Adam7 needs the whole picture) and a 30000 x 30000 tiled TIFF,
# each rendered by `brushveil render` into JPEG with nothing composed and with a small mask,
# against `vips copy` of the same file into the same JPEG (its decode and encode, streamed),
# alternated, medians, with the ratio and each one's peak resident memory. The masked export
# holds the mask at the photo's size (400 MB at 20000 x 20000).
#
#   bench/imagefiles/huge_streamed.sh [runs]
#   taskset -c 2,3 bench/imagefiles/huge_streamed.sh 3
#
# Needs a build (make test), python3 and, for the peer, vips (bench/imagefiles/setup-peers.sh).
set -eu
runs=${1:-3}
build=${BUILD_DIR:-build}
here=$(cd "$(dirname "$0")/../.." && pwd)
brushveil="$here/$build/brushveil"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM
echo "huge streamed pictures, $(nproc) cores allowed, load $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$dir" <<'PY'
import os, struct, sys, zlib
out = sys.argv[1]

def chunk(kind, body):
    return struct.pack('>I', len(body)) + kind + body + struct.pack('>I', zlib.crc32(kind + body))

def png(name, size, depth, colour, pixel, palette=b'', interlace=0):
    packer = zlib.compressobj(9)
    parts = [b'\x89PNG\r\n\x1a\n',
             chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, depth, colour, 0, 0, interlace))]
    if palette:
        parts.append(chunk(b'PLTE', palette))
    data = []
    # Adam7's passes of a uniform picture are rows of the same pixel, of each pass's width.
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4), (1, 0, 2, 2),
              (0, 1, 1, 2)] if interlace else [(0, 0, 1, 1)]
    for x0, y0, dx, dy in passes:
        width, height = (size - x0 + dx - 1) // dx, (size - y0 + dy - 1) // dy
        row = b'\0' + pixel * width
        for _ in range(height):
            data.append(packer.compress(row))
    data.append(packer.flush())
    parts += [chunk(b'IDAT', b''.join(data)), chunk(b'IEND', b'')]
    with open(os.path.join(out, name), 'wb') as f:
        f.write(b''.join(parts))

def tiled_tiff(name, size, tile, pixel):
    blob = zlib.compress(pixel * (tile * tile), 9)
    count = ((size + tile - 1) // tile) ** 2
    data = bytearray(b'II*\0\0\0\0\0')
    bits = len(data)
    data += struct.pack('<HHH', 8, 8, 8)
    offsets = []
    for _ in range(count):
        offsets.append(len(data))
        data += blob + (b'\0' if len(blob) % 2 else b'')
    at_offsets = len(data)
    data += struct.pack('<%dI' % count, *offsets)
    at_counts = len(data)
    data += struct.pack('<%dI' % count, *([len(blob)] * count))
    struct.pack_into('<I', data, 4, len(data))
    fields = [(256, 4, 1, size), (257, 4, 1, size), (258, 3, 3, bits), (259, 3, 1, 8),
              (262, 3, 1, 2), (277, 3, 1, 3), (284, 3, 1, 1), (322, 3, 1, tile),
              (323, 3, 1, tile), (324, 4, count, at_offsets), (325, 4, count, at_counts)]
    data += struct.pack('<H', len(fields))
    for tag, kind, n, value in fields:
        data += (struct.pack('<HHIHH', tag, kind, n, value, 0) if kind == 3 and n == 1
                 else struct.pack('<HHII', tag, kind, n, value))
    data += b'\0\0\0\0'
    with open(os.path.join(out, name), 'wb') as f:
        f.write(data)

png('grey.png', 20000, 8, 0, bytes([120]))
png('rgba.png', 20000, 8, 6, bytes([90, 140, 200, 128]))
png('rgb16.png', 20000, 16, 2, bytes([0x5a, 0x11, 0x8c, 0x22, 0xc8, 0x33]))
png('palette.png', 20000, 8, 3, bytes([7]), palette=bytes(range(256)) * 3)
png('interlaced.png', 20000, 8, 0, bytes([120]), interlace=1)
tiled_tiff('tiled.tif', 30000, 256, bytes([90, 140, 200]))
raw = b''.join(b'\0' + b'\xff' * 500 + b'\0' * 500 for _ in range(1000))
with open(os.path.join(out, 'mask.png'), 'wb') as f:
    f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', 1000, 1000, 8, 0, 0, 0, 0))
            + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
PY

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
have_vips=no
command -v vips >/dev/null 2>&1 && have_vips=yes
for photo in grey.png rgba.png rgb16.png palette.png interlaced.png tiled.tif; do
    for mask in none mask.png; do
        : > "$dir/ours"
        : > "$dir/peer"
        for run in $(seq "$runs"); do
            rm -f "$dir/out.jpg" "$dir/peer.jpg"
            if [ "$mask" = none ]; then
                /usr/bin/time -f "%e %M" -o "$dir/t" \
                    "$brushveil" render "$dir/$photo" "$dir/out.jpg" 2>/dev/null || echo "failed" > "$dir/t"
            else
                /usr/bin/time -f "%e %M" -o "$dir/t" \
                    "$brushveil" render "$dir/$photo" "$dir/out.jpg" --mask "$dir/$mask" 2>/dev/null ||
                    echo "failed" > "$dir/t"
            fi
            cat "$dir/t" >> "$dir/ours"
            if [ "$have_vips" = yes ]; then
                /usr/bin/time -f "%e %M" -o "$dir/t" vips copy "$dir/$photo" "$dir/peer.jpg[Q=90]"
                cat "$dir/t" >> "$dir/peer"
            fi
        done
        ours=$(cut -d' ' -f1 "$dir/ours" | median)
        ours_kb=$(cut -d' ' -f2 "$dir/ours" | sort -n | tail -1)
        line="$photo, mask $mask: BrushVeil $ours s, peak $((ours_kb / 1024)) MB"
        if [ -s "$dir/peer" ]; then
            peer=$(cut -d' ' -f1 "$dir/peer" | median)
            peer_kb=$(cut -d' ' -f2 "$dir/peer" | sort -n | tail -1)
            line="$line; vips copy $peer s, peak $((peer_kb / 1024)) MB; ratio $(echo "$ours $peer" | awk '{ printf "%.2f", $1 / $2 }')"
        fi
        echo "$line"
    done
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
