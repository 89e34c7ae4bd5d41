#!/bin/sh
# Peak memory of kestrel-pack builds, measured with /usr/bin/time -v, against
# the size of the payload: a sparse file (zeros, compressed to almost
# nothing) and a file of random bytes (stored nearly whole), each at two
# sizes, random bytes under Quantum, and a 3 GB sparse payload that must be
# refused before compression. The cabinet's blocks wait in a scratch file and
# the package is streamed, so the peak should not grow with the payload.
#   bench/pack_memory.sh [native build folder, default build/native] [MB, default 256]
set -eu
build=${1:-build/native}
mb=${2:-256}
pack="$build/bin/kestrel-pack"
stub="$build/tests/tools/kestrel-pack/fixture/fixture.exe"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
measure() {  # label, payload folder[, compression]
    /usr/bin/time -v "$pack" build -q --stub "$stub" --output "$work/out.exe" --files "$2" \
        --compression "${3:-mszip}" >"$work/log" 2>&1 || true
    peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/log")
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$work/log")
    input=$(du -b --apparent-size -s "$2" | cut -f1)
    printf '%-28s input %6d MB  peak %6d MB  wall %s  %s\n' "$1" $((input / 1000000)) $((peak / 1024)) "$wall" \
        "$(grep -o 'nothing was compressed' "$work/log" || true)"
}
for size in $((mb / 4)) "$mb"; do
    mkdir -p "$work/sparse$size" "$work/random$size"
    truncate -s "${size}M" "$work/sparse$size/zeros.bin"
    head -c "${size}M" /dev/urandom >"$work/random$size/noise.bin"
    measure "sparse ${size} MB" "$work/sparse$size"
    measure "random ${size} MB" "$work/random$size"
    rm -rf "$work/sparse$size" "$work/random$size"
done
# Quantum keeps a 2 MB window and its match finder per job.
mkdir -p "$work/quantum"
head -c 8M /dev/urandom >"$work/quantum/noise.bin"
measure "random 8 MB, quantum" "$work/quantum" quantum
rm -rf "$work/quantum"
mkdir -p "$work/large"
truncate -s 3G "$work/large/zeros.bin"
measure "sparse 3 GB (refused)" "$work/large"
