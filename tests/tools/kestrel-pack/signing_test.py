#!/usr/bin/env python3
"""Signed packages, end to end on Linux: kestrel-pack signs with osslsigncode
and a certificate made here with openssl; verify and osslsigncode verify are
both witnesses.

    signing_test.py --tool KESTREL-PACK --stub STUB.exe

Exit status 0 when every check passed.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def run(args, env=None):
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=120, env=env)
    return result.returncode, result.stdout.decode("latin-1")


def certificate_entry_offset(data):
    """File offset of data-directory entry 4 (PE32 or PE32+)."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    return optional + (96 if magic == 0x10B else 112) + 4 * 8


def make_payload(folder, extra_bytes):
    os.makedirs(folder)
    with open(os.path.join(folder, "readme.txt"), "wb") as f:
        f.write(b"signed payload\r\n" + b"x" * extra_bytes)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--stub", required=True)
    args = parser.parse_args()
    for program in ("osslsigncode", "openssl"):
        if shutil.which(program) is None:
            print("FAIL: %s is not installed (scripts/setup.sh installs it)" % program)
            return 1
    tool = args.tool
    work = tempfile.mkdtemp(prefix="kestrel-sign-")
    try:
        key, cert, p12 = (os.path.join(work, n) for n in ("key.pem", "cert.pem", "vendor.p12"))
        status, out = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                           "-days", "30", "-subj", "/CN=Kestrel Test Vendor/O=Test"])
        check(status == 0, "openssl req: " + out)
        status, out = run(["openssl", "pkcs12", "-export", "-inkey", key, "-in", cert, "-out", p12,
                           "-passout", "pass:s3cret phrase"])
        check(status == 0, "openssl pkcs12: " + out)

        # Payload sizes that leave the package at every remainder modulo 8,
        # so that the signing tool's padding is met in all its lengths.
        remainders = set()
        for extra in range(16):
            folder = os.path.join(work, "pay%d" % extra)
            make_payload(folder, extra)
            plain = os.path.join(work, "plain%d.exe" % extra)
            status, out = run([tool, "build", "--stub", args.stub, "--output", plain, "--files", folder,
                               "--file-time", "2024-01-02", "--compression", "none"])
            if not check(status == 0, "build: " + out):
                continue
            size = os.path.getsize(plain)
            if size % 8 in remainders:
                continue
            remainders.add(size % 8)
            signed = os.path.join(work, "signed%d.exe" % extra)
            status, out = run([tool, "sign", plain, "--output", signed, "--cert", cert, "--key", key,
                               "--sign-description", "Test product", "--sign-url", "https://example.invalid/"])
            check(status == 0, "sign (remainder %d): %s" % (size % 8, out))
            plain_bytes = open(plain, "rb").read()
            signed_bytes = open(signed, "rb").read()
            check(len(signed_bytes) > len(plain_bytes), "the signed package is longer")
            status, out = run(["osslsigncode", "verify", "-CAfile", cert, "-in", signed])
            check(status == 0, "osslsigncode verify (remainder %d): %s" % (size % 8, out))
            status, out = run([tool, "verify", signed, "--ca-file", cert])
            check(status == 0 and "signature: present, verifies" in out and "Kestrel Test Vendor" in out,
                  "kestrel-pack verify of a signed package (remainder %d): %s" % (size % 8, out))
            _, plain_out = run([tool, "verify", plain])
            marker = [line for line in plain_out.splitlines() if "matches the marker" in line]
            check(marker and marker[0].split("checksum ")[1].split()[0] in out,
                  "signed and unsigned package check the same:\n%s\n%s" % (plain_out, out))
            check(plain_bytes[:len(plain_bytes)] != signed_bytes[:len(plain_bytes)],
                  "signing wrote the two header fields")
        check(len(remainders) == 8, "package sizes met every remainder modulo 8: %s" % sorted(remainders))

        # Without --ca-file the self-signed certificate is not trusted, but
        # the signature is intact: reported, and the package passes.
        signed = os.path.join(work, "signed0.exe")
        status, out = run([tool, "verify", signed])
        check(status == 0 and "intact, but its certificate is not trusted" in out, "untrusted signer: " + out)

        # One flipped payload byte: both witnesses fail.
        data = bytearray(open(signed, "rb").read())
        entry = certificate_entry_offset(data)
        table_offset, table_bytes = struct.unpack_from("<II", data, entry)
        flipped = os.path.join(work, "flipped.exe")
        data_flipped = bytearray(data)
        data_flipped[table_offset - 9] ^= 0x01  # inside the payload, in front of any padding
        open(flipped, "wb").write(data_flipped)
        status, out = run(["osslsigncode", "verify", "-CAfile", cert, "-in", flipped])
        check(status != 0, "osslsigncode verify accepts a flipped payload byte: " + out)
        status, out = run([tool, "verify", flipped, "--ca-file", cert])
        check(status != 0 and "DOES NOT VERIFY" in out and "reject" in out,
              "kestrel-pack verify accepts a flipped payload byte: " + out)

        # Certificate entries that cannot belong to the package are refused
        # with a message, never read outside the file.
        size = len(data)
        for what, offset, length in (("past the end", table_offset, table_bytes + 64),
                                     ("not at the end", table_offset, table_bytes - 16),
                                     ("overlapping the payload", table_offset - 32, table_bytes + 32),
                                     ("of zero size", table_offset, 0),
                                     ("at offset zero", 0, size)):
            broken = bytearray(data)
            struct.pack_into("<II", broken, entry, offset, length)
            path = os.path.join(work, "broken.exe")
            open(path, "wb").write(broken)
            status, out = run([tool, "verify", path])
            check(status == 1 and "certificate-table entry" in out and "Traceback" not in out,
                  "a certificate entry %s: %s" % (what, out))

        # Signing as the last step of build, with a PKCS#12 key whose password
        # comes from the environment; a wrong password leaves nothing behind.
        built = os.path.join(work, "built-signed.exe")
        env = dict(os.environ, VENDOR_PASS="s3cret phrase")
        status, out = run([tool, "build", "--stub", args.stub, "--output", built, "--files",
                           os.path.join(work, "pay0"), "--pkcs12", p12, "--password-env", "VENDOR_PASS"], env=env)
        check(status == 0 and "signed" in out, "build with signing: " + out)
        status, out = run([tool, "verify", built, "--ca-file", cert])
        check(status == 0 and "verifies" in out, "verify of a package signed on build: " + out)
        before = open(built, "rb").read()
        env = dict(os.environ, VENDOR_PASS="wrong")
        status, out = run([tool, "sign", built, "--pkcs12", p12, "--password-env", "VENDOR_PASS"], env=env)
        check(status == 1 and "signing failed" in out, "a wrong password fails: " + out)
        check(open(built, "rb").read() == before, "a failed signing leaves the package as it was")
        check(sorted(n for n in os.listdir(work) if n.startswith(".kestrel-pack-signing")) == [],
              "a failed signing leaves no temporary file")
        status, out = run([tool, "sign", built, "--pkcs12", p12, "--cert", cert])
        check(status == 2 and "not both" in out, "conflicting key options are a usage error: " + out)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("%d failure(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
