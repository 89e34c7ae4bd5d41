#!/usr/bin/env python3
"""kcab looks into kestrel packages: list, test and extract, plain, split and
signed, and a package whose payload was damaged.

Usage: kcab_package_test.py --kcab KCAB --pack KESTREL-PACK --stub STUB.EXE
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


def run(*args):
    result = subprocess.run(list(args), capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


def all_files(root):
    return {os.path.relpath(os.path.join(d, n), root) for d, _, names in os.walk(root) for n in names}


def read(path):
    with open(path, "rb") as f:
        return f.read()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kcab", required=True)
    parser.add_argument("--pack", required=True)
    parser.add_argument("--stub", required=True)
    args = parser.parse_args()
    kcab, pack, stub = (os.path.abspath(p) for p in (args.kcab, args.pack, args.stub))
    work = tempfile.mkdtemp(prefix="kcab-package-")
    os.chdir(work)

    os.makedirs("app/docs")
    contents = {"setup.ini": b"[setup]\n", "docs/readme.txt": b"kestrel " * 3000,
                "data.bin": bytes((i * 31) & 0xFF for i in range(70000))}
    for name, data in contents.items():
        with open("app/" + name, "wb") as f:
            f.write(data)
    code, out, err = run(pack, "build", "--stub", stub, "--output", "pkg.exe", "--files", "app")
    check(code == 0, "kestrel-pack builds the package: " + err)

    # list: the verdict on the marker, every file, a summary.
    code, out, err = run(kcab, "list", "pkg.exe")
    check(code == 0, "list accepts a package: %d %s" % (code, err))
    check("kestrel package" in out and "marker \"CRC1,0x" in out and "would accept" in out,
          "list reports the package and its marker: " + out)
    listed = {line.split()[-1] for line in out.splitlines() if line.startswith(" ")}
    check({"setup.ini", "docs\\readme.txt", "data.bin"} <= listed, "list shows the payload's files: " + out)
    check("3 file(s)" in out.splitlines()[-1], "list ends with the summary: " + out)
    code, out, err = run(kcab, "test", "pkg.exe")
    check(code == 0 and "3 file(s)" in out, "test decodes the payload: " + out + err)
    code, out, err = run(kcab, "extract", "pkg.exe", "out")
    check(code == 0 and all_files("out") == set(contents), "extract writes the payload's files: %r %s" % (
        all_files("out"), err))
    check(all(read("out/" + n) == d for n, d in contents.items()), "and their bytes")

    # A payload split into parts beside the package.
    os.makedirs("split")
    code, _, err = run(pack, "build", "--stub", stub, "--output", "split/pkg.exe", "--files", "app",
                       "--split-parts", "2")
    code, out, err = run(kcab, "extract", "split/pkg.exe", "splitout")
    check(code == 0 and all_files("splitout") == set(contents), "a split package extracts whole: " + err)
    os.remove("split/pkg.002")
    code, out, err = run(kcab, "list", "split/pkg.exe")
    check(code != 0 and "pkg.002" in err, "a missing split part is named: %d %s" % (code, err))

    # A damaged payload: kestrel's verdict and the decoder both say so.
    package = bytearray(read("pkg.exe"))
    package[-2000] ^= 0x55
    with open("damaged.exe", "wb") as f:
        f.write(package)
    code, out, err = run(kcab, "list", "damaged.exe")
    check(code == 1 and "would reject" in out, "list reports a damaged package: %d %s %s" % (code, out, err))
    code, out, err = run(kcab, "test", "damaged.exe")
    check(code != 0 and "would reject" in err, "test fails a damaged package: %d %s" % (code, err))
    code, out, err = run(kcab, "extract", "damaged.exe", "damagedout")
    check(code != 0 and "would reject" in err, "extract reports a damaged package: %d %s" % (code, err))

    # An executable that is no package, and a signed package.
    code, _, err = run(kcab, "list", stub)
    check(code == 12 and "not a kestrel package" in err, "a bare stub is no package: %d %s" % (code, err))
    if shutil.which("osslsigncode") and shutil.which("openssl"):
        code, _, err = run("openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "key.pem",
                           "-out", "cert.pem", "-days", "2", "-subj", "/CN=kcab test")
        code, _, err = run(pack, "sign", "pkg.exe", "--output", "signed.exe", "--cert", "cert.pem", "--key", "key.pem")
        check(code == 0, "the package is signed: " + err)
        code, out, err = run(kcab, "extract", "signed.exe", "signedout")
        check(code == 0 and all_files("signedout") == set(contents), "a signed package extracts: %s %s" % (out, err))

    if failures:
        print("%d check(s) failed in %s" % (len(failures), work))
        return 1
    print("all kcab package checks passed")
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
