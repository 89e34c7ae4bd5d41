# Sourced by scripts/setup.sh, scripts/test.sh and scripts/demo.sh: the one
# place that chooses which Windows build Wine runs on this machine.
#
# Where the machine executes i386 code, Wine (wine32) runs the i686 build, the
# deliverables themselves. Some virtual machines cannot execute i386 code at
# all (exec fails with "Exec format error"), and Wine under qemu's user-mode
# emulator hangs while it builds a prefix; there wine64 runs the x86-64 test
# build of the same sources. KESTREL_WINE64=1 asks for the x86-64 flavour on
# any machine.
#
# Sets winePreset (the CMake preset of the Windows build Wine runs: win32 or
# win64) and nativePreset (the native tree whose Wine tests run that build),
# and exports KESTREL_WINE64 when it chooses wine64, so that the Wine session
# of the tests and of the demo follows the same choice.
if [ -n "${KESTREL_WINE64:-}" ] || ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
    winePreset=win64
    nativePreset=native-wine64
    KESTREL_WINE64=1
    export KESTREL_WINE64
else
    winePreset=win32
    nativePreset=native
fi
