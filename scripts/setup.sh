#!/usr/bin/env bash
# Shared by ./run and ./test: installs the Debian packages that are missing, then configures and
# builds Release into a build folder (./run: build/, ./test: build/ and build-test/). Sourced, so
# the caller keeps its options.

PLEXA2_PACKAGES=(
    build-essential cmake pkg-config ccache
    juce-modules-source libsoxr-dev libexpat1-dev
    libasound2-dev libjack-jackd2-dev jackd2
    libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev libxrandr-dev libxinerama-dev
    libxcursor-dev libxcomposite-dev libxrender-dev libgl-dev
    libgtest-dev googletest
    xvfb xauth x11-utils imagemagick
    fonts-dejavu-core fonts-open-sans fonts-league-spartan
    clang sox
    dosfstools fusefat mtools
    clang-format xdotool strace openbox
    libxxhash-dev desktop-file-utils appstream
)

plexa2_install_packages()
{
    local missing=()
    for p in "${PLEXA2_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q || return 1
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# plexa2_build DIR [CMAKE OPTIONS...]: configures Release into DIR with the options and builds it.
plexa2_build()
{
    local build_dir="$1"
    shift
    export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release "$@" || return 1
    cmake --build "$build_dir" -j "$(nproc)"
}
