#!/bin/sh
# Installs the peers the image-file benchmarks compare against (Debian 12): vips,
# ImageMagick and OpenCV's encoders. Not needed by `make test`; re-run cmake afterwards so that
# bench_encoders links OpenCV.
set -eu
SUDO=""
[ "$(id -u)" = 0 ] || SUDO=sudo
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends \
    libvips-tools imagemagick libopencv-dev time
