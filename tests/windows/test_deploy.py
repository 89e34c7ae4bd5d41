#!/usr/bin/env python3
"""A package run the way a deployment tool runs it, under Wine: the exit code
of every way a run can end (read whole through exit_runner.exe), /quiet
without any window, what /quiet does with existing files, the /log record,
/?, the switches looked for only after the package's own path and in the
whole line, and a setup program that hands over to a child process.

Every program is a copy of sample_setup.exe (tests/windows/programs), which logs what
it was started with and ends with KESTREL_SAMPLE_EXIT."""
import os
import shutil
import struct
import tempfile
import unittest

import run_support as rs
import wineharness as wine

TITLE = "Brindlewick Technology"
MESSAGE_TEXT_ID = 65535

# The exit codes (kestrel/portable/exit_codes.h).
EXIT_CANCELLED = 1602
EXIT_EXTRACT_FAILED = 1603
EXIT_SOURCE_ABSENT = 1612
EXIT_PACKAGE_INVALID = 1620
EXIT_NOT_STARTED = 1627
EXIT_BAD_COMMAND_LINE = 1639
EXIT_NO_WORK_FOLDER = 82


def vendor_icon(path):
    """An .ico with 16, 32 and 48 pixel images: a red square with a white
    cross, easy to tell from kestrel's own icon in a screenshot."""
    directory, body, count = b"", b"", 0
    for size in (16, 32, 48):
        rows = []
        for y in range(size):
            for x in range(size):
                cross = abs(x - size // 2) < size // 8 or abs(y - size // 2) < size // 8
                rows.append(bytes([255, 255, 255, 255]) if cross else bytes([30, 30, 220, 255]))
        data = (struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0) + b"".join(rows) +
                bytes(((size + 31) // 32) * 4 * size))
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), 0)
        body += data
        count += 1
    header = struct.pack("<HHH", 0, 1, count)
    entries, offset = b"", 6 + 16 * count
    for k in range(count):
        entry = bytearray(directory[16 * k:16 * k + 16])
        struct.pack_into("<I", entry, 12, offset)
        offset += struct.unpack_from("<I", entry, 8)[0]
        entries += bytes(entry)
    rs.write(path, header + entries + body)


def set_dpi(dpi):
    """The session's display resolution for programs started from now on."""
    wine.run(["reg", "add", "HKCU\\Control Panel\\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
              str(dpi), "/f"])
    wine.wait_idle()


class Deploy(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kestrel-deploy-")
        self.addCleanup(shutil.rmtree, self.root, True)
        rs.clear_ksv_folders()
        self.addCleanup(rs.clear_ksv_folders)
        self.sample = rs.read(wine.win32_path("sample_setup.exe"))
        self.log = os.path.join(self.root, "sample.log")
        self.env = {"KESTREL_SAMPLE_LOG": wine.to_windows(self.log)}

    def folder(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, exist_ok=True)
        return path

    def package(self, name, files, options=(), folder=None):
        folder = folder or self.folder(name)
        cab = os.path.join(self.root, name + ".cab")
        rs.write(cab, rs.cabinet(files))
        return rs.pack(os.path.join(folder, "pkg.exe"), cabinet_path=cab, options=options)

    def setup_package(self, name, options=(), folder=None, extra=(), args=None):
        files = [rs.CabFile("setup.exe", self.sample), rs.CabFile("data.txt", b"payload data\r\n")] + list(extra)
        program = ["--program", "setup.exe"] + (["--args", args] if args is not None else [])
        return self.package(name, files, program + list(options), folder)

    def sample_records(self):
        if not os.path.exists(self.log):
            return []
        return rs.read(self.log).decode("latin-1").splitlines()

    def test_each_way_a_quiet_run_ends_has_its_code_and_shows_no_window(self):
        files = [rs.CabFile("x%d.bin" % i, bytes([i]) * 30000) for i in range(3)]
        cases = []  # (name, package, args, env, expected code)
        cases.append(("damaged", self.package("damaged", files, ["--marker", "CRC1,0x12345678"]), [], {},
                      EXIT_PACKAGE_INVALID))
        split = self.package("split", files, ["--split-parts", "2", "--check-off"])
        os.remove(os.path.join(os.path.dirname(split), "pkg.002"))
        cases.append(("missing part", split, [], {}, EXIT_SOURCE_ABSENT))
        cases.append(("missing cabinet", self.package("extra", files, ["--additional", "gone.cab", "--check-off"]),
                      [], {}, EXIT_SOURCE_ABSENT))
        junk = os.path.join(self.root, "junk.bin")
        rs.write(junk, b"MSCX not a cabinet at all " * 200)
        cases.append(("no cabinet", rs.pack(os.path.join(self.folder("junk"), "pkg.exe"), cabinet_path=junk,
                                            options=["--check-off", "--program", "setup.exe"]),
                      [], {}, EXIT_EXTRACT_FAILED))
        cases.append(("refused name", self.package("hostile", files + [rs.CabFile("..\\out.txt", b"x")],
                                                   ["--check-off"]), [], {}, EXIT_EXTRACT_FAILED))
        cases.append(("not started", self.package("missing-program", files, ["--check-off", "--program", "none.exe"]),
                      [], {}, EXIT_NOT_STARTED))
        cases.append(("reboot required", self.setup_package("reboot", ["--check-off"]), [],
                      {"KESTREL_SAMPLE_EXIT": "3010"}, 3010))
        cases.append(("setup failed", self.setup_package("setup-failed", ["--check-off"]), [],
                      {"KESTREL_SAMPLE_EXIT": "1603"}, 1603))
        cases.append(("must ask for a folder", self.setup_package("ask", ["--check-off", "--ask-folder"]), [], {},
                      EXIT_BAD_COMMAND_LINE))
        cases.append(("log switch without a file", self.setup_package("nolog", ["--check-off"]), ["/log:"], {},
                      EXIT_BAD_COMMAND_LINE))
        complete = self.setup_package("complete", ["--check-off"])
        cases.append(("complete", complete, [], {}, 0))
        # A log that cannot be written does not stop the run.
        cases.append(("unwritable log", complete, ["/log:C:\\no such folder\\run.log"], {}, 0))
        for name, package, args, env, expected in cases:
            rs.clear_ksv_folders()
            run = rs.Run(package, ["/quiet"] + args, steps=["windows:6000"], extra_env=dict(self.env, **env)).go()
            self.assertEqual(run.code, expected, name)
            self.assertIn("windows done", run.lines, name)
            shown = [line for line in run.lines if line.startswith("window pkg.exe")]
            self.assertEqual(shown, [], name)
            self.assertEqual(rs.ksv_folders(), [], name)

        # No work folder can be made: every candidate exists.
        temp = rs.temp_folder()
        for i in range(1000):
            os.makedirs(os.path.join(temp, "KSV%03d" % i))
        run = rs.Run(self.setup_package("full", ["--check-off"]), ["/quiet"]).go()
        self.assertEqual(run.code, EXIT_NO_WORK_FOLDER)

    def test_cancel_and_the_folder_browser_give_the_cancel_code(self):
        files = [rs.CabFile("big\\f%03d.bin" % i, bytes([i & 0xFF]) * 100000) for i in range(300)]
        package = self.package("cancel", files, ["--check-off"])
        run = rs.Run(package, steps=["find:" + TITLE, "watch-for:1006:big\\f", "escape", "gone"]).go()
        self.assertEqual(run.code, EXIT_CANCELLED)
        browse = self.setup_package("browse", ["--check-off", "--ask-folder"])
        run = rs.Run(browse, steps=["find:Browse for Folder", "click:2"]).go()
        self.assertEqual(run.code, EXIT_CANCELLED)
        # The switch that stands in for the browser.
        target = self.folder("target")
        run = rs.Run(browse, ["/quiet", "/target:" + wine.to_windows(target)]).go()
        self.assertEqual(run.code, 0)
        self.assertEqual(sorted(os.listdir(target)), ["data.txt", "setup.exe"])

    def test_quiet_keeps_existing_files_unless_told_to_overwrite(self):
        folder = self.folder("inplace")
        files = [rs.CabFile("old.txt", b"new old.txt"), rs.CabFile("fresh.txt", b"new fresh.txt")]
        package = self.package("inplace", files, ["--check-off", "--in-place"], folder=folder)
        for args, expected in ((["/quiet"], b"kept"), (["/quiet", "/overwrite"], b"new old.txt")):
            rs.write(os.path.join(folder, "old.txt"), b"kept")
            if os.path.exists(os.path.join(folder, "fresh.txt")):
                os.remove(os.path.join(folder, "fresh.txt"))
            run = rs.Run(package, args, steps=["windows:5000"]).go()
            self.assertEqual(run.code, 0, args)
            self.assertEqual([l for l in run.lines if l.startswith("window pkg.exe")], [], args)
            self.assertEqual(rs.read(os.path.join(folder, "old.txt")), expected, args)
            self.assertEqual(rs.read(os.path.join(folder, "fresh.txt")), b"new fresh.txt", args)

    def test_log_records_the_run(self):
        record = os.path.join(self.root, "logs", "run.log")
        os.makedirs(os.path.dirname(record))
        rs.write(record, b"an earlier line\r\n")
        package = self.setup_package("logged", ["--check-off"], extra=[rs.CabFile("..\\bad.txt", b"x")], args="-s")
        run = rs.Run(package, ["/quiet", "/log:" + wine.to_windows(record)],
                     extra_env=dict(self.env, KESTREL_SAMPLE_EXIT="3010")).go()
        self.assertEqual(run.code, EXIT_EXTRACT_FAILED)
        lines = rs.read(record).decode("latin-1").splitlines()
        self.assertEqual(lines[0], "an earlier line")  # appended, not replaced
        # Each line: local date and time, then the record.
        body = [l[20:] for l in lines[1:]]
        package_win = wine.to_windows(package)
        work = "C:\\windows\\temp\\KSV000\\"
        size = os.path.getsize(package)
        expected_in_order = [
            "package: %s, %d bytes" % (package_win, size),
            "integrity: not checked (CRC0,0x",
            "work folder: " + work,
            "file written: setup.exe (%d bytes)" % len(self.sample),
            "file written: data.txt (14 bytes)",
            "file declined: ..\\bad.txt (name refused)",
            # A refused name stops the run: no program starts on a payload
            # that was not extracted whole.
            "extraction failed: ",
            "exit code: %d" % EXIT_EXTRACT_FAILED,
        ]
        at = 0
        for want in expected_in_order:
            found = [i for i in range(at, len(body)) if body[i].startswith(want)]
            self.assertTrue(found, "%r not found after line %d in %r" % (want, at, body))
            at = found[0] + 1
        # A complete run records each program with its command line and code.
        clean = self.setup_package("logged-clean", ["--check-off"], args="-s")
        clean_record = os.path.join(self.root, "logs", "clean.log")
        run = rs.Run(clean, ["/quiet", "/log:" + wine.to_windows(clean_record)],
                     extra_env=dict(self.env, KESTREL_SAMPLE_EXIT="3010")).go()
        self.assertEqual(run.code, 3010)
        body = [l[20:] for l in rs.read(clean_record).decode("latin-1").splitlines()]
        at = 0
        for want in ("file written: setup.exe (%d bytes)" % len(self.sample),
                     "program started: %ssetup.exe, command line: -s" % work,
                     "program ended: %ssetup.exe, exit code 3010" % work,
                     "clean-up: work folder C:\\windows\\temp\\KSV000 removed",
                     "exit code: 3010"):
            found = [i for i in range(at, len(body)) if body[i].startswith(want)]
            self.assertTrue(found, "%r not found after line %d in %r" % (want, at, body))
            at = found[0] + 1
        # No log without the switch.
        os.remove(record)
        rs.Run(package, ["/quiet"]).go()
        self.assertFalse(os.path.exists(record))

    def test_help_box_extracts_nothing(self):
        folder = self.folder("help")
        package = self.setup_package("help", ["--check-off", "--in-place"], folder=folder)
        run = rs.Run(package, ["/?"], steps=["find:" + TITLE, "text:%d" % MESSAGE_TEXT_ID, "click:1", "gone"]).go()
        self.assertEqual(run.code, 0)
        text = run.value("text %d=" % MESSAGE_TEXT_ID)
        for word in ("/quiet", "/log:FILE", "/target:FOLDER", "1602", "1603", "1612", "1620", "1627", "1639"):
            self.assertIn(word, text)
        self.assertEqual(sorted(os.listdir(folder)), ["pkg.exe"])
        self.assertEqual(rs.ksv_folders(), [])

    def test_switches_only_after_the_package_path_and_in_the_whole_line(self):
        # A package under a folder named like "decompiled", started through a
        # path with forward slashes, runs its program normally.
        decompiled = self.folder("decompiled")
        package = self.setup_package("decompiled", ["--check-off", "--no-progress"], folder=decompiled)
        forward = wine.to_windows(package).replace("\\", "/")
        run = rs.Run(package, [], path_text=forward, extra_env=self.env).go()
        self.assertEqual(run.code, 0)
        self.assertIn("end ", [l[:4] for l in self.sample_records()])
        self.assertEqual(sorted(os.listdir(decompiled)), ["pkg.exe"])
        self.assertEqual(rs.ksv_folders(), [])

        # /decom far behind a long argument is still seen: extracted in place,
        # no program.
        os.remove(self.log)
        run = rs.Run(package, ["/1:" + "x" * 240, "/decom"], extra_env=self.env).go()
        self.assertEqual(run.code, 0)
        self.assertEqual(sorted(os.listdir(decompiled)), ["data.txt", "pkg.exe", "setup.exe"])
        self.assertFalse(os.path.exists(self.log))

        # Text handed on to a program can never be a chain step.
        victim = os.path.join(self.root, "victim.txt")
        rs.write(victim, b"stays")
        plain = self.setup_package("forwarded", ["--check-off", "--no-progress"])
        run = rs.Run(plain, ["/1:/delete:" + wine.to_windows(victim)], extra_env=self.env).go()
        wine.wait_idle()
        self.assertEqual(run.code, 0)
        self.assertEqual(rs.read(victim), b"stays")
        self.assertIn("args  /delete:" + wine.to_windows(victim), self.sample_records())

    def test_the_whole_setup_is_waited_for(self):
        # setup.exe hands over to a child and ends at once; the child reads a
        # file of the payload 1.5 s later. The work folder must still be there.
        package = self.setup_package("handover", ["--check-off", "--no-progress"])
        env = dict(self.env, KESTREL_SAMPLE_CHILD="data.txt", KESTREL_SAMPLE_EXIT="3010")
        run = rs.Run(package, [], extra_env=env).go()
        records = self.sample_records()
        self.assertIn("handed-over ", records)
        self.assertIn("child payload data", records)
        # The first process's code is passed on, not the child's (7).
        self.assertEqual(run.code, 3010)
        self.assertEqual(rs.ksv_folders(), [])


    def test_branded_progress_dialog_at_three_scales(self):
        # The vendor's title and icon on the progress dialog, photographed at
        # 100 %, 150 % and 200 % (the screenshots are test artifacts). The
        # dialog grows with the resolution.
        icon = os.path.join(self.root, "vendor.ico")
        vendor_icon(icon)
        files = [rs.CabFile("big\\f%03d.bin" % i, bytes([i & 0xFF]) * 100000) for i in range(300)]
        package = self.package("branded", files, ["--check-off", "--title", "Contoso Setup", "--icon", icon,
                                                  "--company", "Contoso Ltd.", "--file-version", "2.5.0.1"])
        self.addCleanup(set_dpi, 96)
        widths = {}
        for dpi in (96, 144, 192):
            set_dpi(dpi)
            shot = os.path.join(rs.artifacts_dir(), "branded_progress_dialog_%d.png" % dpi)
            if os.path.exists(shot):
                os.remove(shot)
            steps = ["find:Contoso Setup", "title", "rect", "text:1008", "watch-for:1006:big\\f", "stdin",
                     "click:1"]
            run = rs.Run(package, steps=steps, on_line=rs.screenshot_at("big\\f", shot)).go()
            self.assertEqual(run.code, EXIT_CANCELLED, dpi)
            self.assertEqual(run.value("title "), "Contoso Setup")
            self.assertEqual(run.value("text 1008="), "Please Wait while Self-Extracting is executing...")
            self.assertTrue(os.path.exists(shot), dpi)
            widths[dpi] = int(run.value("rect ").split()[0])
        self.assertGreater(widths[144], widths[96] * 1.3, widths)
        self.assertGreater(widths[192], widths[144] * 1.2, widths)


if __name__ == "__main__":
    unittest.main()
