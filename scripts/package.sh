#!/bin/sh
# Builds the Debian package of the tools, build/package/kestrel-tools_*.deb:
# kcab and kestrel-pack with their man pages, and the stub kestrel.exe and
# plover.exe (cross-built with MinGW) under /usr/share/kestrel.
#   scripts/setup.sh --tools   (as root, once) installs what this needs
#   scripts/package.sh
#   apt install ./build/package/kestrel-tools_*.deb
set -eu
cd "$(dirname "$0")/.."
root=$(pwd)
jobs=${KESTREL_JOBS:-$(nproc)}

cmake -S . -B build/win32 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=MinSizeRel >/dev/null
cmake --build build/win32 -j "$jobs" --target kestrel plover
# Only the installed programs are built; the package does not wait for the tests.
cmake -S . -B build/package -DCMAKE_BUILD_TYPE=Release -DKESTREL_PE32_DIR="$root/build/win32" \
    -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON >/dev/null
cmake --build build/package -j "$jobs" --target kcab kestrel-pack man_pages
(cd build/package && cpack -G DEB)
