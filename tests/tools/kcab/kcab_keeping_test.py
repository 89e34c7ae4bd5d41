#!/usr/bin/env python3
"""kcab keeps files: cabinet sets, files already in the target, names in code pages.

Usage: kcab_keeping_test.py KCAB
Runs kcab as a user would, in a fresh temporary folder:
  - a three-cabinet set extracted and listed from its first and its second
    cabinet, and with its last cabinet missing;
  - the existing-file cases (same name older and newer, read-only, symbolic
    link, folder) under each of the four policies, and a failed extraction
    that must leave the old file alone;
  - names with é, ß, €, Ü through create and extract, Windows-1252 and
    UTF-8-flagged names, another code page, names that cannot be converted.
"""
import os
import shutil
import stat
import struct
import subprocess
import sys
import tempfile

KCAB = os.path.abspath(sys.argv[1])
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


def run(*args, cwd=None):
    result = subprocess.run([KCAB, *args], cwd=cwd, capture_output=True, text=True, timeout=120)
    return result.returncode, result.stdout, result.stderr


def all_files(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data, when=None):
    os.makedirs(os.path.dirname(path) or ".", exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    if when is not None:
        os.utime(path, (when, when))


def temporaries(root):
    return [n for n in all_files(root) if ".kcab-" in n]


def file_entries(cabinet):
    """(name bytes, size, folder index, attributes) of each file entry."""
    (files_offset,) = struct.unpack_from("<I", cabinet, 16)
    (file_count,) = struct.unpack_from("<H", cabinet, 28)
    entries, at = [], files_offset
    for _ in range(file_count):
        size, _, folder, _, _, attributes = struct.unpack_from("<IIHHHH", cabinet, at)
        end = cabinet.index(b"\0", at + 16)
        entries.append((cabinet[at + 16:end], size, folder, attributes))
        at = end + 1
    return entries


def stored_cabinet(entries):
    """A single-folder stored cabinet from (name bytes, data, attributes)."""
    files, offset = b"", 0
    for name, data, attributes in entries:
        files += struct.pack("<IIHHHH", len(data), offset, 0, (44 << 9) | (1 << 5) | 2, 0, attributes) + name + b"\0"
        offset += len(data)
    payload = b"".join(data for _, data, _ in entries) or b"\0"
    blocks = struct.pack("<IHH", 0, len(payload), len(payload)) + payload
    data_offset = 44 + len(files)
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, data_offset + len(blocks), 0, 44, 0, 3, 1, 1, len(entries),
                                   0, 0, 0)
    return header + struct.pack("<IHH", data_offset, 1, 0) + files + blocks


def sets():
    # Four stored files over three cabinets of at most 40000 bytes: b runs
    # from the first into the second cabinet, c from the second into the third
    # (a file is entered in the cabinet where its first data block begins).
    sizes = {"a.bin": 30000, "b.bin": 40000, "c.bin": 30000, "d.bin": 5000}
    for index, (name, size) in enumerate(sorted(sizes.items())):
        write("setsrc/" + name, bytes((i * 7 + index) & 0xFF for i in range(size)))
    os.makedirs("set")
    code, _, err = run("create", "-m", "none", "--set-size", "40000", "-o", "set/s.cab", "setsrc")
    members = sorted(os.listdir("set"))
    check(code == 0 and members == ["s.cab", "s2.cab", "s3.cab"], "create makes a set of three: %r %s" % (members, err))
    begins, continued = {}, {}
    for member in members:
        for name, _, folder, _ in file_entries(read("set/" + member)):
            (continued if folder in (0xFFFD, 0xFFFF) else begins)[name.decode()] = member
    check(begins["b.bin"] == "s.cab" and begins["c.bin"] == "s2.cab" and "s3.cab" in continued.values(),
          "the set has a file spanning each boundary: %r %r" % (begins, continued))
    onward = {name for name, member in begins.items() if member != "s.cab"}

    # From the first cabinet: everything, each file listed once.
    code, out, err = run("extract", "set/s.cab", "from1")
    check(code == 0 and all_files("from1") == set(sizes), "from the first cabinet, every file: %r %s" % (
        all_files("from1"), err))
    check(all(read("from1/" + n) == read("setsrc/" + n) for n in all_files("from1")), "and every byte")
    code, out, err = run("list", "set/s.cab")
    names = [line.split()[-1] for line in out.splitlines()[:-1]]
    check(code == 0 and sorted(names) == sorted(sizes), "list walks the set, each file once: " + out + err)
    check(out.splitlines()[-1] == "4 file(s), 105000 bytes, 3 cabinet(s), compression: none",
          "list's summary line counts the whole set: " + out)
    code, out, err = run("test", "set/s.cab")
    check(code == 0 and "4 file(s) in 3 cabinet(s)" in out, "test walks the set: " + out + err)

    # From the second: what begins there and after it; b is only announced.
    code, out, err = run("extract", "set/s2.cab", "from2")
    check(code == 0 and all_files("from2") == onward, "from the second, what it holds onward: %r %s" % (
        all_files("from2"), err))
    check(all(read("from2/" + n) == read("setsrc/" + n) for n in all_files("from2")), "and every byte of it")
    check("b.bin" in err and "earlier cabinet" in err, "the file begun earlier is named: " + err)

    # --this-cabinet-only: today's one-cabinet view (files that continue are
    # still finished from the cabinets after it).
    code, out, err = run("list", "--this-cabinet-only", "set/s.cab")
    check(code == 0 and [l.split()[-1] for l in out.splitlines()[:-1]] == ["a.bin", "b.bin"] and
          "1 cabinet(s)" in out, "--this-cabinet-only lists one cabinet: " + out + err)

    # The last cabinet missing: named, status nonzero, nothing half-written.
    os.makedirs("short")
    shutil.copy("set/s.cab", "short/s.cab")
    shutil.copy("set/s2.cab", "short/s2.cab")
    code, out, err = run("extract", "short/s.cab", "partial")
    check(code != 0 and "s3.cab" in err and "missing" in err, "a missing last cabinet is named: %d %s" % (code, err))
    check(all_files("partial") == {"a.bin", "b.bin"}, "only the complete files are there: %r" % all_files("partial"))
    check(read("partial/b.bin") == read("setsrc/b.bin"), "and they are whole")
    code, out, err = run("list", "short/s.cab")
    check(code == 11 and "s3.cab" in err and "missing" in err, "list names the missing cabinet: %d %s" % (code, err))


def existing_files():
    stored_time = 1700000000  # 2023
    older, newer = 946684800, 1900000000  # 2000, 2030
    os.makedirs("existing")
    os.chdir("existing")
    # Built with kcab itself, so the stored times are real DOS times.
    for name in ["older.txt", "newer.txt", "locked.txt", "link.txt", "folder.txt", "fresh.txt"]:
        write("src/" + name, b"new " + name.encode(), stored_time)
    os.chmod("src/locked.txt", 0o444)  # stored read-only
    code, _, err = run("create", "-o", "new.cab", "src")
    check(code == 0, "create the cabinet: " + err)

    def prepare(target):
        write(target + "/older.txt", b"old", older)
        write(target + "/newer.txt", b"old", newer)
        write(target + "/locked.txt", b"old", older)
        os.chmod(target + "/locked.txt", 0o444)
        write("victim-" + target, b"victim")
        os.symlink(os.path.abspath("victim-" + target), target + "/link.txt")
        write(target + "/folder.txt/inside", b"inside")

    # What each name holds after each policy: "new", "old", "link" (the link
    # still there, its target untouched) or "folder".
    table = {
        "default": ({"older.txt": "old", "newer.txt": "old", "locked.txt": "old", "link.txt": "link",
                     "folder.txt": "folder", "fresh.txt": "new"}, 1),
        "--skip-existing": ({"older.txt": "old", "newer.txt": "old", "locked.txt": "old", "link.txt": "link",
                             "folder.txt": "folder", "fresh.txt": "new"}, 0),
        "--keep-newer": ({"older.txt": "new", "newer.txt": "old", "locked.txt": "old", "link.txt": "link",
                          "folder.txt": "folder", "fresh.txt": "new"}, 1),
        "--overwrite": ({"older.txt": "new", "newer.txt": "new", "locked.txt": "new", "link.txt": "new",
                         "folder.txt": "folder", "fresh.txt": "new"}, 1),
    }
    for number, (policy, (expected, status)) in enumerate(table.items()):
        target = "t%d" % number
        prepare(target)
        args = ["extract", "new.cab", target] if policy == "default" else ["extract", policy, "new.cab", target]
        code, out, err = run(*args)
        check(code == status, "%s: exit %d, expected %d: %s" % (policy, code, status, err))
        for name, held in expected.items():
            path = target + "/" + name
            if held == "link":
                ok = os.path.islink(path) and read(path) == b"victim"
            elif held == "folder":
                ok = os.path.isdir(path) and not os.path.islink(path) and read(path + "/inside") == b"inside"
            elif held == "new":
                ok = not os.path.islink(path) and os.path.isfile(path) and read(path) == b"new " + name.encode()
            else:
                ok = not os.path.islink(path) and read(path) == b"old"
            check(ok, "%s: %s holds %s" % (policy, name, held))
        check(read("victim-" + target) == b"victim", "%s: nothing written through the link" % policy)
        check(temporaries(target) == [], "%s: no temporary file stays" % policy)
        if expected["locked.txt"] == "new":
            check(not os.stat(target + "/locked.txt").st_mode & stat.S_IWUSR, "the replacement is read-only as stored")
        if expected["older.txt"] == "new":
            check(os.stat(target + "/older.txt").st_mtime == stored_time, "the replacement has the stored time")
        if status == 1:
            check("not extracted" in err and "folder.txt" in err, "%s: the refused names are reported: %s" % (policy, err))

    # A damaged cabinet: the file that stood there survives, even under
    # --overwrite, and no half-written file takes its name.
    big = bytes((i * 13) & 0xFF for i in range(100000))
    write("bigsrc/big.bin", big)
    run("create", "-o", "big.cab", "bigsrc")
    damaged = bytearray(read("big.cab"))
    damaged[-50] ^= 0xFF
    write("damaged.cab", bytes(damaged))
    write("keep/big.bin", b"precious")
    code, _, err = run("extract", "--overwrite", "damaged.cab", "keep")
    check(code == 14 and read("keep/big.bin") == b"precious" and temporaries("keep") == [],
          "a failed extraction leaves the old file and nothing else: %d %s" % (code, err))
    os.chdir("..")


def names():
    os.makedirs("names")
    os.chdir("names")
    utf8 = ["café.txt", "Straße.txt", "€uro.txt", "Über/grün.txt"]
    for index, name in enumerate(utf8):
        write("src/" + name, ("file %d\n" % index).encode())
    code, _, err = run("create", "-o", "names.cab", "src")
    check(code == 0, "create with non-ASCII names: " + err)
    stored = {name: attributes for name, _, _, attributes in file_entries(read("names.cab"))}
    expected = {"café.txt".encode("cp1252"): 0x20, "Straße.txt".encode("cp1252"): 0x20,
                "€uro.txt".encode("cp1252"): 0x20, "Über\\grün.txt".encode("cp1252"): 0x20}
    check({n: a & 0xA0 for n, a in stored.items()} == expected,
          "names are stored in Windows-1252: %r" % stored)
    # A name the code page cannot hold is refused by name, as kestrel-pack does:
    # kestrel reads 8-bit names only, so a flagged UTF-8 name would be mojibake.
    write("cjk/日本.txt", b"x")
    code, _, err = run("create", "-o", "cjk.cab", "cjk")
    check(code == 1 and "日本" in err and not os.path.exists("cjk.cab"), "a name outside the code page: " + err)
    code, out, err = run("extract", "names.cab", "back")
    check(code == 0 and all_files("back") == set(utf8), "the names come back as the same UTF-8: %r %s" % (
        all_files("back"), err))
    code, out, err = run("list", "names.cab")
    check(code == 0 and "Über\\grün.txt" in out and "€uro.txt" in out, "list shows UTF-8 names: " + out)

    # Hand-made entries: Windows-1252, UTF-8 flagged, another code page, and
    # names that cannot be converted.
    write("mixed.cab", stored_cabinet([
        (b"caf\xe9.txt", b"1", 0x20),
        ("Größe.txt".encode(), b"2", 0xA0),
        (b"bad\x81.txt", b"3", 0x20),          # 0x81 is no character of Windows-1252
        (b"bad\xff\xfe.txt", b"4", 0xA0),     # flagged as UTF-8, but is not
    ]))
    code, out, err = run("extract", "mixed.cab", "mixed")
    check(code == 1 and all_files("mixed") == {"café.txt", "Größe.txt"},
          "unconvertible names are skipped with exit 1: %d %r %s" % (code, all_files("mixed"), err))
    check(err.count("cannot be converted") == 2 and "\\x81" in err, "and each is reported: " + err)
    write("dos.cab", stored_cabinet([(b"\x81ber.txt", b"5", 0x20)]))
    code, out, err = run("extract", "--codepage", "CP850", "dos.cab", "dos")
    check(code == 0 and all_files("dos") == {"über.txt"}, "--codepage CP850 reads 0x81 as ü: %r %s" % (
        all_files("dos"), err))
    code, _, err = run("extract", "--codepage", "NO-SUCH-PAGE", "dos.cab", "none")
    check(code == 2 and "NO-SUCH-PAGE" in err, "an unknown code page is a usage error: " + err)
    os.chdir("..")


def create_output():
    os.makedirs("create")
    os.chdir("create")
    write("same.cab", b"not a cabinet but precious")
    code, _, err = run("create", "-o", "same.cab", "same.cab")
    check(code != 0 and read("same.cab") == b"not a cabinet but precious" and "input" in err,
          "an output that is also an input is refused before anything is written: %d %s" % (code, err))
    code, _, err = run("create", "-o", "nowhere/out.cab", "same.cab")
    check(code != 0 and not os.path.exists("nowhere"), "a missing output folder is refused: " + err)
    # A failing run leaves the earlier cabinet as it was. A file of the
    # kernel's /sys reports 4096 bytes and holds fewer, so the writer fails
    # after it has begun the cabinet, whoever runs the test.
    write("in/a.txt", b"a" * 1000)
    run("create", "-o", "out.cab", "in")
    before = read("out.cab")
    def shrinks(path):
        try:
            return os.path.getsize(path) > len(read(path))
        except OSError:
            return False
    shrinking = "/sys/kernel/mm/transparent_hugepage/enabled"
    if not shrinks(shrinking):
        shrinking = next(os.path.join(d, n) for d, _, ns in os.walk("/sys/kernel") for n in ns
                         if shrinks(os.path.join(d, n)))
    code, _, err = run("create", "-o", "out.cab", "in", shrinking)
    check(code != 0 and read("out.cab") == before and temporaries(".") == [],
          "a failed create leaves the old cabinet and no temporary file: %d %s" % (code, err))
    write("in/b.txt", b"b" * 1000)
    code, _, err = run("create", "-o", "out.cab", "in")
    check(code == 0 and read("out.cab") != before and temporaries(".") == [], "create replaces it whole: " + err)
    os.chdir("..")


def main():
    work = tempfile.mkdtemp(prefix="kcab-keeping-")
    os.chdir(work)
    sets()
    existing_files()
    names()
    create_output()
    if failures:
        print("%d check(s) failed in %s" % (len(failures), work))
        return 1
    print("all kcab keeping checks passed")
    subprocess.run(["chmod", "-R", "u+w", work])
    shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
