#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test and run.
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends \
    build-essential cmake ninja-build ccache pkg-config \
    juce-modules-source \
    libasound2-dev libcurl4-gnutls-dev libfreetype-dev libfontconfig1-dev \
    libx11-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev libxcomposite-dev libxrender-dev \
    libgl-dev libgtk-3-dev libwebkit2gtk-4.0-dev \
    zlib1g-dev libpng-dev libjpeg-dev libfftw3-dev libflac-dev libvorbis-dev libogg-dev \
    libgtest-dev googletest \
    libhwy-dev \
    xvfb xauth x11-utils fonts-dejavu-core \
    python3
