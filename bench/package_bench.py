#!/usr/bin/env python3
"""Wall time of a whole package run under Wine against the native extraction.

    bench/package_bench.py [BUILD_ROOT [MEGABYTES]]   (default: build/ of this checkout, 256 MB)

Builds a folder of text-like and binary-like files (256 MB by default),
packs it twice, as a stored and as an MSZIP cabinet, each into a package
with kestrel-pack (no programs, the progress dialog on), and in one run measures:
  copy     a plain copy of the payload bytes (the floor of any extraction)
  kcab     `kcab extract` of the same cabinet, natively
  wine     Wine starting and ending a trivial program without a window
  window   Wine starting and ending a program with one window (the X11
           driver, fonts and the desktop process come only with a window):
           Wine's start-up of any windowed program, kestrel among them
  dialog   a package with a one-file payload: the window start-up and
           kestrel's own fixed costs
  package  the package run under Wine: checksum, payload copy, extraction,
           status texts and clean-up
and prints the times, for each cabinet, and the package's ratios to kcab
plus each start-up, and what is left for the package's own work.
Needs the native build (kcab, kestrel-pack) and a Windows build whose
programs Wine runs here (scripts/test.sh makes both).
"""
import hashlib
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
sys.path.insert(0, os.path.join(root, "tests", "windows"))
sys.path.insert(0, os.path.join(root, "tests", "support"))
import winesession  # noqa: E402
import wineharness  # noqa: E402

FILE_BYTES = 4 << 20


def base_blocks():
    """One 4 MB text-like and one 4 MB binary-like block, from a fixed seed."""
    rng = random.Random(20261211)
    words = ("cabinet folder block window marker package setup extract quantum deflate "
             "kestrel plover driver stage checksum progress cancel replace archive").split()
    chunks, total = [], 0
    while total < FILE_BYTES:
        line = " ".join(rng.choice(words) for _ in range(rng.randint(4, 14))) + "\n"
        chunks.append(line)
        total += len(line)
    text = "".join(chunks).encode()[:FILE_BYTES]
    records = bytearray()
    while len(records) < FILE_BYTES:
        records += rng.randint(0, 4096).to_bytes(4, "little") + bytes(rng.choice((0, 0, 0xFF, 0x90)) for _ in range(12))
        if rng.random() < 0.3:
            records += rng.randbytes(16)
    return text, bytes(records[:FILE_BYTES])


def make_corpus(folder, target_bytes):
    """Deterministic files of 4 MB, text-like and binary-like in turn; each
    is its base block turned by a different amount behind a header of its
    own, so that no two files are the same."""
    text, binary = base_blocks()
    written = 0
    index = 0
    while written < target_bytes:
        path = os.path.join(folder, f"part{index // 8}", f"file{index:03d}.{'txt' if index % 2 == 0 else 'bin'}")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        base = text if index % 2 == 0 else binary
        turn = (index * 40961) % len(base)
        header = f"file {index}\n".encode()
        data = (header + base[turn:] + base[:turn])[:FILE_BYTES]
        with open(path, "wb") as f:
            f.write(data)
        written += len(data)
        index += 1
    return written


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def tree_digest(folder):
    digest = hashlib.sha256()
    for path, _, names in sorted(os.walk(folder)):
        for name in sorted(names):
            digest.update(os.path.relpath(os.path.join(path, name), folder).encode())
            with open(os.path.join(path, name), "rb") as f:
                digest.update(f.read())
    return digest.hexdigest()[:16]


def main():
    build = os.path.abspath(sys.argv[1]) if len(sys.argv) > 1 else os.path.join(root, "build")
    megabytes = int(sys.argv[2]) if len(sys.argv) > 2 else 256
    kcab = os.path.join(build, "native", "bin", "kcab")
    pack = os.path.join(build, "native", "bin", "kestrel-pack")
    wine_dir = os.path.join(build, "win32", "bin")
    if not winesession.machine_runs_i386():
        wine_dir = os.path.join(build, "win64", "bin")
    stub = os.path.join(wine_dir, "kestrel.exe")
    work = tempfile.mkdtemp(prefix="kestrel-bench-")
    try:
        data_dir = os.path.join(work, "data")
        total = make_corpus(data_dir, megabytes << 20)
        source_digest = tree_digest(data_dir)
        methods = ("none", "mszip")
        cabs, packages = {}, {}
        for method in methods:
            cabs[method] = os.path.join(work, f"bench-{method}.cab")
            subprocess.run([kcab, "create", "-m", method, "-o", cabs[method], data_dir], check=True,
                           stdout=subprocess.DEVNULL)
            packages[method] = os.path.join(work, f"bench-{method}.exe")
            subprocess.run([pack, "build", "--stub", stub, "--output", packages[method], "--cabinet", cabs[method],
                            "--string", "467=0"], check=True, stdout=subprocess.DEVNULL)
        tiny_dir = os.path.join(work, "tiny")
        os.makedirs(tiny_dir)
        with open(os.path.join(tiny_dir, "readme.txt"), "w") as f:
            f.write("one small file\n")
        tiny_cab = os.path.join(work, "tiny.cab")
        subprocess.run([kcab, "create", "-o", tiny_cab, tiny_dir], check=True, stdout=subprocess.DEVNULL)
        tiny_package = os.path.join(work, "tiny.exe")
        subprocess.run([pack, "build", "--stub", stub, "--output", tiny_package, "--cabinet", tiny_cab,
                        "--string", "467=0"], check=True, stdout=subprocess.DEVNULL)
        print(f"stub {os.path.getsize(stub)} bytes; corpus {total / 1e6:.1f} MB, source sha256 {source_digest}")
        for method in methods:
            print(f"  {method:<6} cabinet {os.path.getsize(cabs[method]) / 1e6:8.1f} MB")

        copy_s, kcab_s = {}, {}
        for method in methods:
            copy_s[method] = timed(lambda: shutil.copyfile(cabs[method], os.path.join(work, "copy.cab")))
            os.remove(os.path.join(work, "copy.cab"))
            out = os.path.join(work, f"kcab-{method}")
            kcab_s[method] = timed(lambda: subprocess.run([kcab, "extract", cabs[method], out], check=True,
                                                          stdout=subprocess.DEVNULL))
            digest = tree_digest(out)
            shutil.rmtree(out)
            print(f"  {method:<6} kcab output sha256 {digest}{'' if digest == source_digest else '  MISMATCH'}")

        state = os.path.join(work, "wine")
        winesession.start(state)
        os.environ["KESTREL_WINE_STATE"] = state
        package_s = {}
        try:
            trivial = os.path.join(wine_dir, "demo_setup.exe")
            wine_s = min(timed(lambda: wineharness.run([trivial], extra_env={"KESTREL_DEMO_LOG": "NUL"})) for _ in range(3))
            window = os.path.join(wine_dir, "window_baseline.exe")
            window_s = min(timed(lambda: wineharness.run([window])) for _ in range(3))
            dialog_s = min(timed(lambda: wineharness.run([tiny_package])) for _ in range(3))
            for method in methods:
                package_s[method] = timed(lambda: wineharness.run([packages[method]], timeout=3600))
        finally:
            winesession.stop(state)

        print(f"{'step':<16}{'seconds':>10}{'MB/s':>10}")
        rows = [("wine", wine_s), ("window", window_s), ("dialog", dialog_s)]
        for method in methods:
            rows += [(f"copy {method}", copy_s[method]), (f"kcab {method}", kcab_s[method]),
                     (f"package {method}", package_s[method])]
        for name, seconds in rows:
            print(f"{name:<16}{seconds:>10.2f}{total / 1e6 / seconds:>10.1f}")
        for method in methods:
            p, k = package_s[method], kcab_s[method]
            print(f"{method}: package / (kcab + wine start-up) = {p / (k + wine_s):.2f}; "
                  f"package / (kcab + windowed start-up) = {p / (k + window_s):.2f}; "
                  f"package / (kcab + one-file package) = {p / (k + dialog_s):.2f}; "
                  f"package - kcab - one-file package = {p - k - dialog_s:.2f} s")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
