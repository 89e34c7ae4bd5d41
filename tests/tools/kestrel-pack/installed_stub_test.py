#!/usr/bin/env python3
"""An installed kestrel-pack finds its stub without --stub.

Usage: installed_stub_test.py --tool KESTREL-PACK --stub STUB.EXE
Lays out PREFIX/bin/kestrel-pack and PREFIX/share/kestrel/kestrel.exe as an
installation does, builds a package without --stub and verifies it; without
the stub there, build fails and names where it looked.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--stub", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kestrel-installed-")
    prefix = os.path.join(work, "prefix")
    os.makedirs(prefix + "/bin")
    tool = prefix + "/bin/kestrel-pack"
    shutil.copy(args.tool, tool)
    os.makedirs(work + "/app")
    with open(work + "/app/a.txt", "w") as f:
        f.write("payload\n")

    def run(*arguments):
        result = subprocess.run([tool, *arguments], capture_output=True, text=True, timeout=120, cwd=work)
        return result.returncode, result.stdout + result.stderr

    code, out = run("build", "--output", "p.exe", "--files", "app")
    check(code != 0 and "share/kestrel/kestrel.exe" in out, "without an installed stub, build names where it looked: " + out)
    os.makedirs(prefix + "/share/kestrel")
    shutil.copy(args.stub, prefix + "/share/kestrel/kestrel.exe")
    code, out = run("build", "--output", "p.exe", "--files", "app")
    check(code == 0, "build without --stub uses the installed stub: " + out)
    code, out = run("verify", "p.exe")
    check(code == 0 and out.rstrip().endswith("ok"), "verify accepts the package: " + out)
    if failures:
        print("%d check(s) failed in %s" % (len(failures), work))
        return 1
    shutil.rmtree(work)
    print("installed stub checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
