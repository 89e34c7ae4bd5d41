#!/usr/bin/env python3
"""A run writes, deletes and follows nothing outside what it made, and no
program starts on a payload that was not extracted whole.

Each case plants something in or beside the folder a run writes to: a folder
link or a file link (Unix symbolic links, which Wine shows to the program)
with a sentinel folder behind it, a "zelka_ms.cab" that is a file, a folder
or a link, a name no file can have in the middle of a cabinet, a program
entry that climbs out of the work folder, a read-only "tmp000.exe". After the
run the sentinel folder is compared, on the Linux side, with its state
before: same names, same bytes, same link targets.

Where Wine differs from Windows: Wine 8 reports a Unix symbolic link to a
folder as a reparse point, but a link to a file as the plain file it points
to (GetFileAttributesA, FindFirstFileA and a handle opened with
FILE_FLAG_OPEN_REPARSE_POINT all follow it). On Windows kestrel refuses a
file link named like an entry as it refuses a folder link; under Wine the
"Replace file" prompt comes, and Replace renames the new file over the link
itself, so the file behind it is still not touched. Deleting the link would
delete its target under Wine; kestrel never deletes an entry it replaces."""
import os
import shutil
import stat
import subprocess
import tempfile
import unittest

import run_support as rs
import wineharness as wine

TITLE = "Brindlewick Technology"
ERROR_CAPTION = "Error encounter"
REPLACE = "Replace file"
BROWSE = "Browse for Folder"
MESSAGE_TEXT_ID = 65535
ITEM_REPLACE, ITEM_PATH = 1009, 1014
EXIT_EXTRACT_FAILED = 1603
SENTINEL = b"sentinel: must stay as it is"


def snapshot(top):
    """Every entry under top: a link as ("link", target), a file as its bytes,
    a folder as "dir"; links are not followed."""
    found = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            key = os.path.relpath(path, top)
            if os.path.islink(path):
                found[key] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                found[key] = "dir"
            else:
                found[key] = rs.read(path)
    return found


class EscapeCase(unittest.TestCase):
    """A sentinel folder outside every folder a run writes to, and helpers."""

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kestrel-escape-")
        self.addCleanup(shutil.rmtree, self.root, True)
        rs.clear_ksv_folders()
        self.addCleanup(rs.clear_ksv_folders)
        # The sentinel folder that links point into.
        self.outside = os.path.join(self.root, "outside")
        rs.write(os.path.join(self.outside, "sentinel.txt"), SENTINEL)
        rs.write(os.path.join(self.outside, "inner", "keep.bin"), bytes(range(256)))
        self.before = snapshot(self.outside)

    def assertOutsideUntouched(self, case):
        self.assertEqual(snapshot(self.outside), self.before, case)

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def package(self, folder, files, options=()):
        cab = os.path.join(self.root, os.path.basename(folder) + ".cab")
        rs.write(cab, rs.cabinet(files))
        return rs.pack(os.path.join(folder, "pkg.exe"), cabinet_path=cab, options=["--check-off"] + list(options))

    def error_run(self, package, args=(), before_error=(), extra_env=None):
        """A run that must end in the error box; returns (whole exit code, box text)."""
        steps = list(before_error) + ["find:" + ERROR_CAPTION, "text:%d" % MESSAGE_TEXT_ID, "click:1", "gone"]
        run = rs.Run(package, args, steps=steps, extra_env=extra_env, whole_code=True).go()
        return run.code, run.value("text %d=" % MESSAGE_TEXT_ID)

    def picked_folder(self, name):
        """A folder at the top of the prefix's C: drive, which the browser can
        be sent to (Wine's browser finds neither folders on Z: nor deeper
        ones)."""
        path = os.path.join(wine.drive_c(), os.path.basename(self.root) + "-" + name)
        os.makedirs(path)
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def pick(self, folder):
        """Driver steps that select folder (on C:) in the folder browser and
        press OK."""
        windows = "C:\\" + os.path.relpath(folder, wine.drive_c()).replace("/", "\\")
        return ["find:" + BROWSE, "browse-to:" + windows, "sleep:500", "click:1", "gone"]

    def windows_path(self, path):
        if path.startswith(wine.drive_c() + os.sep):
            return "C:\\" + os.path.relpath(path, wine.drive_c()).replace("/", "\\")
        return wine.to_windows(path)



class NoEscape(EscapeCase):
    def test_folder_links_are_never_written_through(self):
        # An entry whose way passes a folder link, in the /decom folder and in
        # a picked folder: refused, the run ends in the error box.
        files = [rs.CabFile("first.txt", b"first"), rs.CabFile("linkdir\\owned.txt", b"owned"),
                 rs.CabFile("after.txt", b"after")]
        for mode in ("decom", "picked"):
            with self.subTest(mode=mode):
                home = self.folder(mode)
                target = home if mode == "decom" else self.picked_folder(mode + "-target")
                os.symlink(self.outside, os.path.join(target, "linkdir"))
                if mode == "decom":
                    code, text = self.error_run(self.package(home, files), ["/decom"])
                else:
                    package = self.package(home, files, ["--ask-folder"])
                    code, text = self.error_run(package, before_error=self.pick(target))
                self.assertEqual(code, EXIT_EXTRACT_FAILED, mode)
                self.assertEqual(text, "File error " + self.windows_path(target) + "\\linkdir\\owned.txt")
                self.assertOutsideUntouched(mode)
                self.assertEqual(rs.read(os.path.join(target, "first.txt")), b"first")
                self.assertFalse(os.path.exists(os.path.join(target, "after.txt")))
                self.assertTrue(os.path.islink(os.path.join(target, "linkdir")))
                # The run's own work cabinet is gone, nothing else beside it.
                self.assertEqual(sorted(os.listdir(home)), ["pkg.exe"] if mode == "picked" else
                                 ["first.txt", "linkdir", "pkg.exe"])
                self.assertEqual(sorted(os.listdir(target)), ["first.txt", "linkdir"] + (["pkg.exe"] if mode == "decom" else []))

    def test_file_links_are_never_written_through(self):
        # A file link named like an entry. Wine shows it as a plain file: the
        # prompt comes and Replace puts the new file in place of the link.
        files = [rs.CabFile("linked.txt", b"new contents")]
        for mode in ("decom", "picked"):
            with self.subTest(mode=mode):
                home = self.folder("file-" + mode)
                target = home if mode == "decom" else self.picked_folder("file-" + mode + "-target")
                link = os.path.join(target, "linked.txt")
                os.symlink(os.path.join(self.outside, "sentinel.txt"), link)
                replace = ["find:" + REPLACE, "text:%d" % ITEM_PATH, "click:%d" % ITEM_REPLACE, "gone"]
                if mode == "decom":
                    run = rs.Run(self.package(home, files), ["/decom"], steps=replace, whole_code=True).go()
                else:
                    package = self.package(home, files, ["--ask-folder"])
                    run = rs.Run(package, steps=self.pick(target) + replace, whole_code=True).go()
                self.assertEqual(run.value("text %d=" % ITEM_PATH), self.windows_path(link), run.lines)
                self.assertEqual(run.code, 0)
                self.assertOutsideUntouched(mode)
                self.assertFalse(os.path.islink(link))
                self.assertEqual(rs.read(link), b"new contents")
                self.assertEqual(sorted(os.listdir(target)), ["linked.txt"] + (["pkg.exe"] if mode == "decom" else []))

    def test_work_cabinet_name_taken(self):
        # "zelka_ms.cab" beside the package is a file, a folder, a file link,
        # a folder link or a link to nothing: the run uses a name of its own
        # and leaves that one as it was.
        def plant_file(path):
            rs.write(path, b"the user's own zelka_ms.cab")

        def plant_folder(path):
            rs.write(os.path.join(path, "inside.txt"), b"in the folder")

        cases = {
            "file": plant_file,
            "folder": plant_folder,
            "file-link": lambda path: os.symlink(os.path.join(self.outside, "sentinel.txt"), path),
            "folder-link": lambda path: os.symlink(self.outside, path),
            "dangling-link": lambda path: os.symlink(os.path.join(self.outside, "absent.cab"), path),
        }
        files = [rs.CabFile("x.txt", b"extracted"), rs.CabFile("sub\\y.txt", b"y")]
        for name, plant in cases.items():
            with self.subTest(taken_by=name):
                home = self.folder("cab-" + name)
                package = self.package(home, files)
                # zelka001.cab is taken too: the run goes on to zelka002.cab.
                plant(os.path.join(home, "zelka_ms.cab"))
                rs.write(os.path.join(home, "zelka001.cab"), b"taken as well")
                planted = snapshot(home)
                run = rs.Run(package, ["/decom"], whole_code=True).go()
                self.assertEqual(run.code, 0, name)
                self.assertOutsideUntouched(name)
                after = snapshot(home)
                self.assertEqual(after.pop("x.txt"), b"extracted")
                self.assertEqual(after.pop("sub/y.txt"), b"y")
                self.assertEqual(after.pop("sub"), "dir")
                self.assertEqual(after, planted, name)

    def test_no_program_on_an_incomplete_payload(self):
        # A name that no file can have, and a cabinet cut short inside a
        # file: the error box names the file, the program never starts, the
        # temporary folder goes, the exit code says the extraction failed.
        setup = rs.read(wine.win32_path("sample_setup.exe"))
        log = os.path.join(self.root, "setup.log")
        env = {"KESTREL_SAMPLE_LOG": wine.to_windows(log)}
        whole = [rs.CabFile("setup.exe", setup), rs.CabFile("a.txt", b"a" * 5000)]
        cut = rs.cabinet(whole + [rs.CabFile("big.bin", bytes(range(256)) * 400)])
        cases = [
            ("wildcard", rs.cabinet(whole + [rs.CabFile("bad*name.txt", b"x"), rs.CabFile("z.txt", b"z")]),
             "bad*name.txt"),
            ("pipe", rs.cabinet(whole + [rs.CabFile("sub\\a|b.txt", b"x"), rs.CabFile("z.txt", b"z")]),
             "sub\\a|b.txt"),
            ("control", rs.cabinet(whole + [rs.CabFile("tab\there.txt", b"x")]), "tab\there.txt"),
            ("cut short", cut[:len(cut) - 30000], "big.bin"),
        ]
        for name, cabinet_bytes, failed in cases:
            with self.subTest(case=name):
                home = self.folder("incomplete-" + name.replace(" ", "-"))
                cab = os.path.join(self.root, "incomplete.cab")
                rs.write(cab, cabinet_bytes)
                package = rs.pack(os.path.join(home, "pkg.exe"), cabinet_path=cab,
                                  options=["--check-off", "--program", "setup.exe"])
                code, text = self.error_run(package, extra_env=env)
                self.assertEqual(code, EXIT_EXTRACT_FAILED, name)
                self.assertEqual(text, "File error C:\\windows\\temp\\KSV000\\" + failed, name)
                self.assertFalse(os.path.exists(log), "the program started: " + name)
                self.assertEqual(rs.ksv_folders(), [], name)
                self.assertEqual(os.listdir(home), ["pkg.exe"], name)
                self.assertOutsideUntouched(name)

    def test_program_entry_outside_the_work_folder_is_never_deleted(self):
        # kestrel-pack refuses such an entry; stored on purpose (--string),
        # the program starts as configured, and its file stays.
        refused = subprocess.run([wine.native_path("kestrel-pack"), "build", "--stub", wine.win32_path("kestrel.exe"),
                                  "--output", os.path.join(self.root, "refused.exe"), "--files", self.outside,
                                  "--program", "..\\escape.exe"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertNotEqual(refused.returncode, 0)
        self.assertIn(b"not a file inside the payload", refused.stderr + refused.stdout)
        self.assertFalse(os.path.exists(os.path.join(self.root, "refused.exe")))

        escape = os.path.join(rs.temp_folder(), "escape.exe")
        setup = rs.read(wine.win32_path("sample_setup.exe"))
        rs.write(escape, setup)
        self.addCleanup(lambda: os.path.exists(escape) and os.remove(escape))
        log = os.path.join(self.root, "setup.log")
        home = self.folder("climb")
        package = self.package(home, [rs.CabFile("inside.txt", b"i")],
                               ["--no-progress", "--string", "467=1", "--string", "200=..\\escape.exe"])
        run = rs.Run(package, extra_env={"KESTREL_SAMPLE_LOG": wine.to_windows(log)}, whole_code=True).go()
        self.assertTrue(os.path.exists(log), "the program did not start")
        self.assertEqual(rs.read(escape), setup)
        self.assertEqual(rs.ksv_folders(), [])
        self.assertIsNotNone(run.code)

    def test_marker_rewrite_beside_a_planted_read_only_copy(self):
        # A read-only tmp000.exe is there: it is never patched, started or
        # deleted, so the rewrite fails cleanly (exit code 29): the package unchanged,
        # nothing left over, the planted file as it was.
        home = self.folder("marker")
        package = self.package(home, [rs.CabFile("x.txt", b"x")])
        planted = os.path.join(home, "tmp000.exe")
        rs.write(planted, b"planted, never to be started")
        os.chmod(planted, stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        before = rs.read(package)
        for command in ("/crc:on", "/crc:recal"):
            run = rs.Run(package, [command]).go()
            self.assertEqual(run.code, 29, command)  # ERROR_WRITE_FAULT: the copy cannot be written
            wine.wait_idle(timeout=120)
            self.assertEqual(rs.read(package), before, command)
            self.assertEqual(sorted(os.listdir(home)), ["pkg.exe", "tmp000.exe"], command)
            self.assertEqual(rs.read(planted), b"planted, never to be started", command)
            self.assertFalse(os.stat(planted).st_mode & stat.S_IWUSR, command)
        # Once the name is free, the same command rewrites the marker.
        os.chmod(planted, stat.S_IRWXU)
        os.remove(planted)
        rs.Run(package, ["/crc:on"]).go()
        wine.wait_idle(timeout=120)
        self.assertNotEqual(rs.read(package), before)
        self.assertEqual(len(rs.read(package)), len(before))
        self.assertEqual(os.listdir(home), ["pkg.exe"])


if __name__ == "__main__":
    unittest.main()
