#!/usr/bin/env python3
"""A declined hostile name ends the run: a package that carries a name that
climbs out of the work folder, names a drive, a stream or a device is broken
or hostile, so nothing after it is extracted, no program starts, the error
box names it and the exit code says the extraction failed. One run per name
(the first such name ends a run); the name rule itself is tested natively."""
import os
import shutil
import unittest

import run_support as rs
import wineharness as wine
from test_no_escape import EXIT_EXTRACT_FAILED, EscapeCase


class HostileNames(EscapeCase):
    def test_declined_hostile_names_end_the_run(self):
        # A package that carries a name that climbs out or names a device is
        # broken or hostile: nothing after it is extracted, no program runs.
        setup = rs.read(wine.win32_path("sample_setup.exe"))
        log = os.path.join(self.root, "setup.log")
        env = {"KESTREL_SAMPLE_LOG": wine.to_windows(log)}
        hostile_names = ["..\\escape1.txt", "a\\..\\..\\escape2.txt", "../escape3.txt", "sub/../../escape4.txt",
                         "C:\\escape5.txt", "C:escape6.txt", "\\escape7.txt", "/escape8.txt", "ads.txt:stream", "CON",
                         "nul.txt", "sub\\COM1.log", "LPT9", "conout$", "..", "deep\\..", "COM\xb9.txt",
                         "sub\\LPT0.log", "lpt\xb3"]
        for hostile in hostile_names:
            with self.subTest(name=hostile):
                home = self.folder("hostile")
                package = self.package(home, [rs.CabFile("setup.exe", setup), rs.CabFile(hostile, b"no"),
                                              rs.CabFile("z.txt", b"z")], ["--program", "setup.exe", "--no-progress"])
                code, text = self.error_run(package, extra_env=env)
                self.assertEqual(code, EXIT_EXTRACT_FAILED, hostile)
                self.assertEqual(text, "File error C:\\windows\\temp\\KSV000\\" + hostile, hostile)
                self.assertFalse(os.path.exists(log), hostile)
                self.assertEqual(rs.ksv_folders(), [], hostile)
                for place in (home, self.root, rs.temp_folder(), wine.drive_c(),
                              os.path.join(wine.drive_c(), "windows")):
                    self.assertEqual([n for n in os.listdir(place) if n.startswith("escape")], [], place)
                shutil.rmtree(home)


if __name__ == "__main__":
    unittest.main()
