#!/bin/sh
# Installs, as root on a Debian 12 machine, every package that any build or
# test of kestrel needs. Safe to run again: it installs only what is missing.
#   scripts/setup.sh           everything: builds, tests, Wine, the demo
#   scripts/setup.sh --tools   only what building kcab, kestrel-pack and the
#                              Windows programs (and their .deb) needs: no
#                              Wine, no Xvfb, no i386 architecture
set -eu

toolsOnly=0
case "${1:-}" in
    "") ;;
    --tools) toolsOnly=1 ;;
    *) echo "usage: scripts/setup.sh [--tools]" >&2; exit 2 ;;
esac

if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: run as root (it installs Debian packages)" >&2
    exit 1
fi

export DEBIAN_FRONTEND=noninteractive

nativePackages="cmake make g++ clang libclang-rt-14-dev googletest libgtest-dev zlib1g-dev \
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev \
    xvfb x11-apps x11-utils imagemagick python3 file \
    libtomlplusplus-dev libcli11-dev libdeflate-dev liblzma-dev pkg-config osslsigncode openssl help2man \
    clang-format ninja-build ccache \
    g++-mingw-w64-x86-64-posix wine64"
winePackages="wine wine32:i386"
# The tools' build configures the unit tests too, so GoogleTest comes along;
# dpkg-dev gives cpack the dependencies of the .deb.
toolsPackages="cmake make g++ python3 googletest libgtest-dev zlib1g-dev libcli11-dev libtomlplusplus-dev \
    g++-mingw-w64-i686-posix binutils-mingw-w64-i686 mingw-w64-i686-dev help2man dpkg-dev file \
    osslsigncode openssl"
if [ $toolsOnly -eq 1 ]; then
    nativePackages=$toolsPackages
    winePackages=""
else
    nativePackages="$nativePackages dpkg-dev"
fi

missing=""
for package in $nativePackages $winePackages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done

if [ -z "$missing" ]; then
    echo "setup.sh: every package is installed"
else

if [ -n "$winePackages" ]; then
    case " $(dpkg --print-foreign-architectures | tr '\n' ' ') " in
        *" i386 "*) ;;
        *) dpkg --add-architecture i386 ;;
    esac
fi

echo "setup.sh: installing$missing"
apt-get update -q
apt-get install -y -q --no-install-recommends $missing
fi

if [ $toolsOnly -eq 1 ]; then
    echo "setup.sh: the tools and the Windows programs can be built (scripts/test.sh needs a full setup)"
    exit 0
fi

# Wine runs 32-bit Windows programs as 32-bit Linux processes; some machines
# cannot, and there the Wine tests use wine64 (scripts/wine_flavour.sh decides).
. "$(dirname "$0")/wine_flavour.sh"
if [ "$winePreset" = win32 ]; then
    echo "setup.sh: i386 programs run here; the Wine tests use wine32"
else
    echo "setup.sh: the Wine tests use wine64 and the x86-64 test build (this machine cannot execute i386 code, or KESTREL_WINE64 asks for it)"
fi
