#!/usr/bin/env python3
"""The progress dialog's bar under Wine: read repeatedly through the window
driver (PBM_GETPOS, PBM_GETRANGE) during the run of a stored payload of tens
of MB with the integrity check on and a further cabinet, it never moves
backwards and stands at the end of its range when the dialog hides; Cancel
half-way still ends the run as before. A screenshot of the dialog mid-run is
saved beside the build's Wine session (wine-run-artifacts/progress_bar.png)."""
import os
import shutil
import tempfile
import unittest

import run_support as rs
import wineharness as wine

TITLE = "Brindlewick Technology"
ITEM_PROGRESS = 1015
MB = 1 << 20


def bar_readings(lines, tag="bar "):
    """(position, low, high) of each driver line with tag."""
    return [tuple(int(v) for v in line[len(tag):].split()) for line in lines if line.startswith(tag)]


def files_of(prefix, count, size):
    # Distinct bytes per file, so a file written from the wrong place shows.
    return [rs.CabFile("%s\\file%02d.bin" % (prefix, i), bytes([(i * 7 + 1) & 0xFF]) * size) for i in range(count)]


class ProgressBar(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kestrel-bar-")
        self.addCleanup(shutil.rmtree, self.root, True)
        rs.clear_ksv_folders()
        self.addCleanup(rs.clear_ksv_folders)
        self.sample = rs.read(wine.win32_path("sample_setup.exe"))
        self.log = os.path.join(self.root, "sample.log")

    def package(self, name, options):
        """40 MB stored in the payload, 8 MB in a further cabinet beside it,
        and the sample program, which records its start."""
        folder = os.path.join(self.root, name)
        cab = os.path.join(self.root, name + ".cab")
        rs.write(cab, rs.cabinet(files_of("main", 40, MB) + [rs.CabFile("sample_setup.exe", self.sample)]))
        rs.write(os.path.join(folder, "more.cab"), rs.cabinet(files_of("more", 8, MB)))
        return rs.pack(os.path.join(folder, "pkg.exe"), cabinet_path=cab,
                       options=["--program", "sample_setup.exe", "--additional", "more.cab"] + list(options))

    def assert_never_backwards(self, readings):
        positions = [p for p, _, _ in readings]
        self.assertEqual(positions, sorted(positions), "the bar moved backwards: %s" % positions)
        ranges = {(low, high) for _, low, high in readings}
        self.assertEqual(len(ranges), 1, ranges)
        low, high = ranges.pop()
        self.assertEqual(low, 0)
        self.assertGreater(high, 0)
        return high

    def test_bar_moves_forward_and_ends_full(self):
        package = self.package("full", ["--no-cleanup"])
        shot = os.path.join(rs.artifacts_dir(), "progress_bar.png")
        if os.path.exists(shot):
            os.remove(shot)
        taken = []

        def screenshot_mid_run(line, driver):
            # bar-to stops at 40 % of the range; its last line is the one.
            readings = bar_readings([line])
            if readings and not taken and readings[0][0] * 100 >= 40 * readings[0][2] > 0:
                taken.append(rs.screenshot(shot))
                driver.stdin.write(b"\n")
                driver.stdin.flush()

        # The program sleeps, so the hidden dialog still exists when the
        # driver reads the bar once more (long enough for a slow screenshot
        # on a loaded machine to come first).
        env = {"KESTREL_SAMPLE_LOG": wine.to_windows(self.log), "KESTREL_SAMPLE_SLEEP_MS": "15000"}
        steps = ["find:" + TITLE, "bar-to:%d:400" % ITEM_PROGRESS, "stdin", "bar:%d" % ITEM_PROGRESS]
        run = rs.Run(package, steps=steps, extra_env=env, on_line=screenshot_mid_run).go()
        self.assertEqual(run.code, 0)

        readings = bar_readings(run.lines)
        print("bar: %d readings, positions %s, at hide %s" % (
            len(readings), [p for p, _, _ in readings], run.values("bar-at-hide ")))
        high = self.assert_never_backwards(readings)
        # Seen on its way, not only at its ends.
        between = {p for p, _, _ in readings if 0 < p < high}
        # (A loaded machine samples fewer of them: three are enough to show it.)
        self.assertGreaterEqual(len(between), 3, readings)
        at_hide = bar_readings(run.lines, "bar-at-hide ")
        self.assertEqual(len(at_hide), 1, run.lines[-5:])
        self.assertEqual(at_hide[0], (high, 0, high))
        self.assertGreaterEqual(at_hide[0][0], readings[-1][0])

        # The run itself is unchanged: every file came out, the program ran.
        self.assertTrue(os.path.exists(self.log))
        self.assertIn("start ", rs.read(self.log).decode("latin-1"))
        self.assertEqual(len(rs.ksv_folders()), 1)
        work = os.path.join(rs.temp_folder(), rs.ksv_folders()[0])
        for prefix, count in (("main", 40), ("more", 8)):
            for i in range(count):
                path = os.path.join(work, prefix, "file%02d.bin" % i)
                self.assertEqual(os.path.getsize(path), MB, path)
        self.assertTrue(taken and taken[0], "no screenshot of the dialog mid-run")

    def test_cancel_half_way(self):
        package = self.package("cancel", ["--check-off"])
        folder = os.path.dirname(package)
        env = {"KESTREL_SAMPLE_LOG": wine.to_windows(self.log)}
        steps = ["find:" + TITLE, "bar-to:%d:500" % ITEM_PROGRESS, "click:1", "gone"]
        run = rs.Run(package, steps=steps, extra_env=env).go()
        self.assertEqual(run.code, 1602)  # cancelled
        self.assertIn("gone", run.lines, run.lines[-5:])
        readings = bar_readings(run.lines)
        print("bar before Cancel: %s" % [p for p, _, _ in readings])
        high = self.assert_never_backwards(readings)
        self.assertGreaterEqual(readings[-1][0] * 2, high)
        # As specified for Cancel: the temporary folder is gone, no program
        # started, nothing left beside the package but its own files.
        self.assertEqual(rs.ksv_folders(), [])
        self.assertFalse(os.path.exists(self.log))
        self.assertEqual(sorted(os.listdir(folder)), ["more.cab", "pkg.exe"])


if __name__ == "__main__":
    unittest.main()
