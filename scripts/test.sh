#!/bin/sh
# Builds everything and runs every test; prints each runner's summary.
#   scripts/test.sh            set up (as root), build, test
# Each tree is a CMake preset (CMakePresets.json) built under build/<preset>:
# win32 (MinGW), native (tests, tools, Wine tests), asan (the unit tests
# again under AddressSanitizer and UBSan), clang and gcc-o3 (the unit tests
# built by Clang and by GCC at -O3, whose warnings differ from the native
# tree's), fuzz (clang libFuzzer targets, replaying their corpora and a short
# bounded run). Warnings are errors in every tree this command builds.
# Where clang-format is installed, the sources' format is checked first;
# KESTREL_SKIP_FORMAT=1 skips that check.
set -eu
cd "$(dirname "$0")/.."
jobs=${KESTREL_JOBS:-$(nproc)}

if [ "$(id -u)" -eq 0 ]; then
    scripts/setup.sh
fi

# winePreset and nativePreset: which Windows build Wine runs here.
. scripts/wine_flavour.sh

step() { echo; echo "==== $*"; }
build() {  # preset [target...]
    preset=$1
    shift
    cmake --preset "$preset" -DKESTREL_WERROR=ON >/dev/null
    cmake --build --preset "$preset" -j "$jobs" "$@"
}

status=0
secondRun=""
formatFailed=""
if [ -n "${KESTREL_SKIP_FORMAT:-}" ]; then
    step "format check skipped (KESTREL_SKIP_FORMAT)"
elif command -v clang-format >/dev/null 2>&1; then
    step "format check"
    scripts/check-format.sh || { status=1; formatFailed=1; }
else
    step "format check skipped (clang-format is not installed)"
fi

step "win32 build"
build win32
if [ "$winePreset" = win64 ]; then
    step "win64 test build (Wine runs the x86-64 build here)"
    build win64
fi

step "native build"
build "$nativePreset"

step "asan build"
build asan

step "clang build"
build clang

step "gcc -O3 build"
build gcc-o3

step "fuzz build"
build fuzz

trees="build/native build/asan build/clang build/gcc-o3 build/fuzz"
for dir in $trees; do rm -f "$dir/Testing/Temporary/LastTestsFailed.log"; done
step "native tests (with the Wine tests)"
if ! ctest --preset "$nativePreset" -j "$jobs"; then
    # A Wine test drives windows by polling them, so a loaded machine can
    # make it miss its moment. When only Wine tests failed, they are run once
    # more, one at a time; the first failure stays in the log above.
    failed=build/native/Testing/Temporary/LastTestsFailed.log
    wineTests=$(cd build/native && ctest -N -L wine | sed -n 's/^ *Test *#[0-9]*: //p')
    failedNames=$(sed 's/^[0-9]*://' "$failed" 2>/dev/null | tr '\n' ' ')
    onlyWine=1
    for name in $failedNames; do
        echo "$wineTests" | grep -qx "$name" || onlyWine=0
    done
    if [ -s "$failed" ] && [ $onlyWine -eq 1 ]; then
        step "native tests: the failed Wine tests once more"
        sed 's/^/    /' "$failed"
        if ctest --preset "$nativePreset" --rerun-failed; then
            secondRun=$failedNames
            rm -f "$failed"
        else
            status=1
        fi
    else
        status=1
    fi
fi
for preset in asan clang gcc-o3; do
    step "$preset unit tests"
    ctest --preset "$preset" -j "$jobs" || status=1
done
step "fuzz regression and short runs"
ctest --preset fuzz -j "$jobs" || status=1

# Repeat the failures last, so that the end of a long log names them.
echo
for dir in $trees; do
    failed="$dir/Testing/Temporary/LastTestsFailed.log"
    if [ -s "$failed" ]; then
        echo "==== failed in $dir:"
        sed 's/^/    /' "$failed"
    fi
done
if [ -n "$formatFailed" ]; then echo "==== the format check failed (see its list at the top)"; fi
if [ -n "$secondRun" ]; then echo "==== passed only on a second run: $secondRun"; fi
if [ $status -eq 0 ]; then echo "==== all test runs passed"; else echo "==== some test run failed"; fi
exit $status
