#!/usr/bin/env python3
"""kestrel-pack as a vendor uses it: broken inputs refused, package files,
show, reproducible and parallel builds, large payloads.

    kestrel_pack_release_test.py --tool KESTREL-PACK --stub FIXTURE.exe --other-stub NOT-KESTREL.exe

Every refused build must exit with the stated code, say the stated words and
write nothing: the output folder is compared before and after, and an older
package of the output's name must keep its bytes. Exit status 0 when every
check passed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL: " + message)
    return condition


def run(args, env=None, cwd=None):
    full_env = dict(os.environ)
    full_env.pop("SOURCE_DATE_EPOCH", None)
    full_env.update(env or {})
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env, cwd=cwd, timeout=240)
    return result.returncode, result.stdout.decode("utf-8", "replace") + result.stderr.decode("utf-8", "replace")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def snapshot(folder):
    """Every file below folder with its bytes."""
    found = {}
    for base, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(base, name)
            found[os.path.relpath(path, folder)] = read(path)
    return found


def make_payload(folder):
    write(os.path.join(folder, "setup.exe"), bytes((i * 31 + 7) % 251 for i in range(40000)))
    write(os.path.join(folder, "docs", "readme.txt"), b"kestrel release test\r\n" * 300)


def broken_inputs(tool, stub, other_stub, work):
    """The table of broken inputs: each refused with its exit code and words, nothing written."""
    payload = os.path.join(work, "payload")
    make_payload(payload)
    out = os.path.join(work, "out")
    os.makedirs(out)
    package = os.path.join(out, "setup.exe")
    old = b"an older package that must survive every refused build"
    write(package, old)
    write(os.path.join(work, "not-a-cabinet.cab"), b"MSCF but not really a cabinet")
    # A cabinet that is the first of a set: made by building a set with kcab-like limits
    # is out of reach here, so a real cabinet header with the next-cabinet flag is patched.
    base = [tool, "build", "--stub", stub, "--output", package]
    files = base + ["--files", payload]

    def folder_with(name, data=b"x"):
        folder = os.path.join(work, "case-" + str(len(os.listdir(work))))
        make_payload(folder)
        write(os.path.join(folder, name), data)
        return folder

    cases = [
        ("program not in the payload", files + ["--program", "install.exe"], 1, 'the program "install.exe" is not in the payload'),
        ("program with in-place", files + ["--program", "setup.exe", "--in-place"], 1, "never starts programs"),
        ("program with ask-folder", files + ["--program", "setup.exe", "--ask-folder"], 1, "never starts programs"),
        ("program climbing out", files + ["--program", "..\\setup.exe"], 1, "lies outside the payload"),
        ("absolute program", files + ["--program", "C:\\Windows\\setup.exe"], 1, "lies outside the payload"),
        ("stub that is no kestrel", [tool, "build", "--stub", other_stub, "--output", package, "--files", payload], 1,
         "the stub is not kestrel.exe"),
        ("cabinet that is no cabinet", base + ["--cabinet", os.path.join(work, "not-a-cabinet.cab")], 1,
         "the payload does not extract"),
        ("device name", base + ["--files", folder_with("CON.txt")], 1, '"CON.txt" would be skipped'),
        ("characters Windows refuses", base + ["--files", folder_with("a*b?.txt")], 1, "Windows cannot create it"),
        ("trailing dot and blank", base + ["--files", folder_with("trailing. ")], 1, "Windows drops the dot or blank"),
        ("names differing in capitals", base + ["--files", folder_with("SETUP.exe")], 1, "differ only in capitals"),
        ("path too long under KSV000", base + ["--files", folder_with(os.path.join("d" * 120, "f" * 120))], 1,
         "passes the 259 characters"),
        ("name outside the code page", base + ["--files", folder_with("\u4e2d.txt")], 1,
         "cannot be stored in code page 1252"),
        ("text outside the code page", files + ["--browse-title", "\u4e2d"], 1, "browse title cannot be stored"),
        ("unknown code page", files + ["--codepage", "932"], 1, "unknown code page"),
        ("output is the stub", [tool, "build", "--stub", stub, "--output", stub, "--files", payload], 1,
         "is the stub"),
        ("output is the cabinet", base[:4] + ["--output", os.path.join(work, "not-a-cabinet.cab"), "--cabinet",
                                              os.path.join(work, "not-a-cabinet.cab")], 1, "is the payload cabinet"),
        ("output inside the payload", [tool, "build", "--stub", stub, "--output", os.path.join(payload, "p.exe"),
                                       "--files", payload], 1, "lies inside the folder"),
        ("empty parts", files + ["--split-parts", "999"], 1, "would leave parts empty"),
        ("parts too small", files + ["--compression", "none", "--part-size", "10"], 1, "more than the 999"),
        ("head larger than the payload", files + ["--split-parts", "2", "--head-size", "99999999"], 1,
         "larger than the payload"),
        ("signing key that is not there", files + ["--cert", "c.pem", "--key", "k.pem"], 1, "not signed"),
        ("usage: unknown option", files + ["--frobnicate"], 2, "unknown option"),
        ("usage: misspelled option", files + ["--compresion", "none"], 2, "did you mean --compression?"),
        ("usage: --args before --program", files + ["--args", "x"], 2, "right after the --program"),
        ("usage: two payloads", files + ["--cabinet", "x.cab"], 2, "exactly one payload"),
    ]
    for name, args, expected_status, words in cases:
        before = snapshot(work)
        status, text = run(args)
        check(status == expected_status, "%s: exit status %d, expected %d\n%s" % (name, status, expected_status, text))
        check(words in text, "%s: the message does not say %r:\n%s" % (name, words, text))
        after = snapshot(work)
        check(after == before, "%s: files changed: %s" % (name, sorted(set(after.items()) ^ set(before.items()))[:3]))
    check(read(package) == old, "an older package was touched by a refused build")

    # --force turns what kestrel survives into warnings; the rest stays refused.
    status, text = run(files + ["--program", "install.exe", "--force"])
    check(status == 0 and "warning:" in text and "install.exe" in text, "--force builds with a warning: " + text)
    status, text = run(files + ["--program", "..\\x.exe", "--force"])
    check(status == 1, "--force does not let a program climb out of the payload: " + text)
    # A quote right after <tempdir> is only worth a warning.
    status, text = run(files + ["--program", "setup.exe", "--args", 'setup.exe /dir="<tempdir>"'])
    check(status == 0 and "escapes that quote" in text, "<tempdir> before a quote is not warned about: " + text)
    # verify runs the same checks on the package as it stands.
    status, text = run(files + ["--program", "setup.exe", "--ask-folder", "--force"])
    status, text = run([tool, "verify", package])
    check(status == 1 and "never starts programs" in text, "verify does not repeat the build's checks: " + text)


def package_file(tool, stub, work):
    """A package file gives the same bytes as the same options; show then build round-trips."""
    payload = os.path.join(work, "payload")
    make_payload(payload)
    write(os.path.join(payload, "\u00dcbersicht", "caf\u00e9.exe"), b"program with a Latin-1 name")
    options = ["--stub", stub, "--files", payload, "--compression", "quantum:16", "--file-time", "2024-05-06 07:08:10",
               "--program", "\u00dcbersicht\\caf\u00e9.exe", "--args", "caf\u00e9.exe /quiet <tempdir>",
               "--program", "setup.exe", "--no-cleanup", "--browse-title", "W\u00e4hlen Sie einen Ordner",
               "--optional", "lang.cab,extra.cab", "--split-parts", "2", "--title", "Acme Setup",
               "--file-version", "1.2.3.4"]
    by_options = os.path.join(work, "a", "setup.exe")
    os.makedirs(os.path.dirname(by_options))
    status, text = run([tool, "build", "--output", by_options] + options)
    check(status == 0, "build from options: " + text)

    toml = os.path.join(work, "release", "setup.toml")
    os.makedirs(os.path.dirname(toml))
    rel_payload = os.path.relpath(payload, os.path.dirname(toml))
    rel_stub = os.path.relpath(stub, os.path.dirname(toml))
    with open(toml, "w", encoding="utf-8") as f:
        f.write('''# the same release, described in one file; paths relative to it
stub = "%s"
output = "../b/setup.exe"

[payload]
folder = "%s"
compression = "quantum:16"
file-time = "2024-05-06 07:08:10"

[[program]]
file = "\u00dcbersicht\\\\caf\u00e9.exe"
arguments = "caf\u00e9.exe /quiet <tempdir>"

[[program]]
file = "setup.exe"

[run]
cleanup = false
browse-title = "W\u00e4hlen Sie einen Ordner"

[cabinets]
optional = ["lang.cab", "extra.cab"]

[parts]
count = 2

[branding]
title = "Acme Setup"
file-version = "1.2.3.4"
''' % (rel_stub, rel_payload))
    os.makedirs(os.path.join(work, "b"))
    by_file = os.path.join(work, "b", "setup.exe")
    status, text = run([tool, "build", toml])
    check(status == 0, "build from the package file: " + text)
    check(os.path.exists(by_file) and read(by_file) == read(by_options),
          "the package file and the same options give different packages")
    for n in (1, 2):
        part = "setup.%03d" % n
        check(read(os.path.join(work, "a", part)) == read(os.path.join(work, "b", part)), "part %d differs" % n)

    # Options override the file.
    status, text = run([tool, "show", toml, "--compression", "mszip", "--title", "Other"])
    check(status == 0 and 'compression = "mszip"' in text and 'title = "Other"' in text and "[[program]]" in text,
          "show with overrides: " + text)

    # show, then build what it printed: the same package.
    status, shown = run([tool, "show", toml, "--output", os.path.join(work, "c", "setup.exe")])
    check(status == 0, "show: " + shown)
    shown_file = os.path.join(work, "shown.toml")
    with open(shown_file, "w", encoding="utf-8") as f:
        f.write(shown)
    os.makedirs(os.path.join(work, "c"))
    status, text = run([tool, "build", shown_file])
    check(status == 0 and read(os.path.join(work, "c", "setup.exe")) == read(by_file),
          "show then build does not give the same package: " + text)
    status, again = run([tool, "show", shown_file])
    check(again == shown, "show of a shown file differs from it:\n%s\n---\n%s" % (shown, again))

    # The names went in as Windows-1252, and the program entry meets them.
    status, text = run([tool, "verify", by_file])
    check(status == 0 and text.rstrip().endswith(": ok"), "verify of the Latin-1 package: " + text)

    # Typos in a package file are named, not ignored.
    bad = os.path.join(work, "bad.toml")
    with open(bad, "w") as f:
        f.write('stub = "x"\n[run]\ncleanupp = true\n')
    status, text = run([tool, "build", bad])
    check(status == 2 and "cleanupp" in text, "an unknown key in a package file is not named: " + text)
    with open(bad, "w") as f:
        f.write('stub = "x\n')
    status, text = run([tool, "build", bad])
    check(status == 2 and "bad.toml:1" in text, "a TOML syntax error does not name the line: " + text)


def reproducible(tool, stub, work):
    """1 and 2 jobs, two time zones, two output names, clock and SOURCE_DATE_EPOCH."""
    payload = os.path.join(work, "payload")
    make_payload(payload)
    # Enough for several folders (a folder is cut after 4 MB), cheap to compress.
    block = bytes(range(256)) * 4096
    for n in range(3):
        write(os.path.join(payload, "data", "chunk%d.bin" % n), block * 3 + bytes([n]) * 1000)
    builds = [("one.exe", "1", "UTC"), ("two.exe", "2", "America/New_York"), ("three.exe", "2", "Asia/Kolkata")]
    outputs = []
    for name, jobs, zone in builds:
        folder = os.path.join(work, "out-" + jobs + zone.replace("/", "-"))
        os.makedirs(folder)
        path = os.path.join(folder, name)
        status, text = run([tool, "build", "--stub", stub, "--output", path, "--files", payload, "--jobs", jobs,
                            "--program", "setup.exe"], env={"TZ": zone})
        check(status == 0, "build with %s jobs in %s: %s" % (jobs, zone, text))
        outputs.append(read(path) if os.path.exists(path) else b"")
    check(outputs[0] == outputs[1] == outputs[2],
          "the package depends on the number of jobs, the time zone or the output's name")
    # Touched files change nothing under SOURCE_DATE_EPOCH.
    env = {"SOURCE_DATE_EPOCH": "1700000000"}
    first = os.path.join(work, "sde1.exe")
    second = os.path.join(work, "sde2.exe")
    run([tool, "build", "--stub", stub, "--output", first, "--files", payload, "--jobs", "2"], env=env)
    os.utime(os.path.join(payload, "setup.exe"), (1800000000, 1800000000))
    run([tool, "build", "--stub", stub, "--output", second, "--files", payload, "--jobs", "1"],
        env=dict(env, TZ="Europe/Berlin"))
    check(os.path.exists(first) and read(first) == read(second), "SOURCE_DATE_EPOCH does not fix the stamps")
    status, text = run([tool, "build", "--stub", stub, "--output", first, "--files", payload],
                       env={"SOURCE_DATE_EPOCH": "yesterday"})
    check(status == 1 and "SOURCE_DATE_EPOCH" in text, "a bad SOURCE_DATE_EPOCH is not refused: " + text)
    status, text = run([tool, "verify", first])
    check(status == 0, "verify of a package with several folders: " + text)


def parts_and_large(tool, stub, work):
    payload = os.path.join(work, "payload")
    make_payload(payload)
    out = os.path.join(work, "out")
    os.makedirs(out)
    package = os.path.join(out, "big.exe")
    build = [tool, "build", "--stub", stub, "--output", package, "--files", payload, "--compression", "none"]
    status, text = run(build + ["--split-parts", "5"])
    check(status == 0 and os.path.exists(os.path.join(out, "big.005")), "split build: " + text)
    # A rebuild with fewer parts removes the old ones and says so.
    status, text = run(build + ["--part-size", "20000"])
    parts = sorted(n for n in os.listdir(out) if n.startswith("big.0"))
    check(status == 0 and parts == ["big.001", "big.002"], "--part-size 20000 gives two parts: %s %s" % (parts, text))
    check("removed" in text and "big.005" in text, "stale parts are not reported: " + text)
    for part in parts:
        check(os.path.getsize(os.path.join(out, part)) <= 20000, "a part is larger than --part-size")
    status, text = run([tool, "verify", package])
    check(status == 0, "verify of a --part-size package: " + text)

    # A payload larger than a cabinet can hold: refused before anything is compressed.
    large = os.path.join(work, "large")
    os.makedirs(large)
    for n in range(2):
        with open(os.path.join(large, "sparse%d.bin" % n), "wb") as f:
            f.truncate(1_500_000_000)
    status, text = run([tool, "build", "--stub", stub, "--output", os.path.join(work, "large.exe"), "--files", large])
    check(status == 1 and "nothing was compressed" in text and "--additional" in text,
          "a 3 GB payload is not refused early with advice: " + text)
    check(not os.path.exists(os.path.join(work, "large.exe")), "the refused large build wrote its output")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--stub", required=True)
    parser.add_argument("--other-stub", required=True)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="kestrel-pack-release-")
    try:
        for name, test in (("broken", lambda w: broken_inputs(args.tool, args.stub, args.other_stub, w)),
                           ("file", lambda w: package_file(args.tool, args.stub, w)),
                           ("reproducible", lambda w: reproducible(args.tool, args.stub, w)),
                           ("parts", lambda w: parts_and_large(args.tool, args.stub, w))):
            folder = os.path.join(work, name)
            os.makedirs(folder)
            print("== " + name)
            test(folder)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    print("all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
