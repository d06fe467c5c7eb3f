#!/bin/sh
# The whole export against its floor, as processes: `brushveil render` of a generated
# photo-like JPEG with a soft mask over ~43 % (blur 15, 60, 100) against `vips copy` of the same
# JPEG into the same format (decode + encode, JPEG at quality 90, TIFF as LZW with the
# horizontal predictor: the least any export must do), alternated, medians, with the ratio and
# each one's peak resident memory. With `metadata` the photo carries a camera's metadata (EXIF
# with a thumbnail, GPS, XMP, IPTC, ICC profile), which both carry over.
#
# With `detailed` the photo holds text and a stronger grain (bench_encoders --detailed); with
# `fullmask` the mask has the photo's own size instead of the editor's preview size.
#
#   bench/imagefiles/export_vs_floor.sh [megapixels] [runs] [jpg|tif|png|gif|bmp] [metadata]
#                                       [detailed] [fullmask]
#   taskset -c 0,1 bench/imagefiles/export_vs_floor.sh 24 3 jpg - detailed fullmask
#
# Needs a build (make test) and, for the floor, vips (bench/imagefiles/setup-peers.sh).
set -eu
megapixels=${1:-24}
runs=${2:-3}
format=${3:-jpg}
metadata=
detailed=
fullmask=
if [ $# -ge 3 ]; then shift 3; else shift $#; fi
for word in "$@"; do
    case $word in
    metadata) metadata=yes ;;
    detailed) detailed=yes ;;
    fullmask) fullmask=yes ;;
    esac
done
build=${BUILD_DIR:-build}
here=$(cd "$(dirname "$0")/../.." && pwd)
brushveil="$here/$build/brushveil"
encoders="$here/$build/bench/bench_encoders"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT INT TERM

cores=$(nproc)
echo "export vs floor, $megapixels MP, $format${metadata:+ with metadata}${detailed:+, detailed photo}${fullmask:+, full-size mask}, $cores cores allowed, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$encoders" --megapixels "$megapixels" --write-inputs "$dir" \
    ${metadata:+--with-metadata} ${detailed:+--detailed} ${fullmask:+--full-mask} | tail -1
case $format in
jpg) floor_options="[Q=90]" ;;
tif) floor_options="[compression=lzw,predictor=horizontal]" ;;
*) floor_options="" ;;
esac

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

have_vips=no
command -v vips >/dev/null 2>&1 && have_vips=yes
for blur in 15 60 100; do
    : > "$dir/ours"
    : > "$dir/floor"
    for run in $(seq "$runs"); do
        rm -f "$dir/out.$format"
        /usr/bin/time -f "%e %M" -o "$dir/t" \
            "$brushveil" render "$dir/photo.jpg" "$dir/out.$format" --mask "$dir/mask.png" \
            --blur "$blur" --quality 0.9 2>/dev/null
        cat "$dir/t" >> "$dir/ours"
        if [ "$have_vips" = yes ]; then
            rm -f "$dir/floor.$format"
            /usr/bin/time -f "%e %M" -o "$dir/t" \
                vips copy "$dir/photo.jpg" "$dir/floor.$format$floor_options"
            cat "$dir/t" >> "$dir/floor"
        fi
    done
    ours=$(cut -d' ' -f1 "$dir/ours" | median)
    ours_kb=$(cut -d' ' -f2 "$dir/ours" | sort -n | tail -1)
    if [ -s "$dir/floor" ]; then
        floor=$(cut -d' ' -f1 "$dir/floor" | median)
        floor_kb=$(cut -d' ' -f2 "$dir/floor" | sort -n | tail -1)
        echo "blur $blur: BrushVeil $ours s, peak $((ours_kb / 1024)) MB; floor (vips copy) $floor s, peak $((floor_kb / 1024)) MB; ratio $(echo "$ours $floor" | awk '{ printf "%.2f", $1 / $2 }')"
    else
        echo "blur $blur: BrushVeil $ours s, peak $((ours_kb / 1024)) MB (vips absent: no floor)"
    fi
done
echo "load at the end $(cut -d' ' -f1-3 /proc/loadavg)"
