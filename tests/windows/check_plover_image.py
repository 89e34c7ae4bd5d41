#!/usr/bin/env python3
"""Checks the image of plover.exe: a 32-bit GUI-subsystem program, stripped,
small, importing only system DLLs, whose only resource is its version record
1.0.0.1.

    check_plover_image.py PATH/plover.exe

The image is read through tests/support's pe_image.py: a damaged image
fails a check, it never crashes the script.
"""
import os
import sys
import unittest

from pe_image import MACHINE_I386, PE32_MAGIC, RT_VERSION, PeImage, fixed_file_info

IMAGE_PATH = None  # set from the command line

SUBSYSTEM_WINDOWS_GUI = 2

# System DLLs that plover may import: the kernel, the setup library and the C
# runtime that MinGW's start-up code uses.
ALLOWED_DLLS = {"kernel32.dll", "setupapi.dll", "msvcrt.dll"}
# A budget, not a target: a stray static C++ runtime or debug information
# costs hundreds of KB and would show here.
SIZE_BUDGET_BYTES = 24 * 1024


class PloverImageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with open(IMAGE_PATH, "rb") as f:
            cls.data = f.read()
        cls.image = PeImage(cls.data)
        print(f"plover.exe: {len(cls.data)} bytes", file=sys.stderr)

    def test_is_a_32_bit_gui_program(self):
        self.assertEqual(self.image.machine, MACHINE_I386)
        self.assertEqual(self.image.magic, PE32_MAGIC)
        self.assertEqual(self.image.subsystem, SUBSYSTEM_WINDOWS_GUI)

    def test_is_stripped_and_within_its_size_budget(self):
        self.assertEqual((self.image.symbol_table, self.image.symbol_count), (0, 0))
        self.assertLessEqual(len(self.data), SIZE_BUDGET_BYTES)

    def test_imports_only_system_dlls(self):
        imports = self.image.imports()
        for dll, names in sorted(imports.items()):
            print(f"  {dll}: {len(names)} functions", file=sys.stderr)
        self.assertLessEqual(set(imports), ALLOWED_DLLS)
        self.assertIn("SetupCopyOEMInfA", imports.get("setupapi.dll", []))

    def test_only_resource_is_version_1_0_0_1(self):
        resources = self.image.resources()
        self.assertEqual([(t, n) for t, n, _, _ in resources], [(RT_VERSION, 1)])
        file_version, product_version = fixed_file_info(resources[0][3])
        self.assertEqual(file_version, (1, 0, 0, 1))
        self.assertEqual(product_version, (1, 0, 0, 1))
        # The string table carries the same texts that Explorer shows.
        for key in ("FileVersion", "ProductVersion"):
            pair = (key + "\0").encode("utf-16-le")
            at = resources[0][3].find(pair)
            self.assertGreaterEqual(at, 0, key)
            value_at = (at + len(pair) + 3) & ~3
            self.assertTrue(resources[0][3][value_at:].startswith("1.0.0.1\0".encode("utf-16-le")), key)


if __name__ == "__main__":
    if len(sys.argv) < 2 or not sys.argv[1].endswith(".exe"):
        sys.exit("usage: check_plover_image.py PATH/plover.exe [unittest options]")
    IMAGE_PATH = sys.argv.pop(1)
    if not os.path.exists(IMAGE_PATH):
        sys.exit(f"check_plover_image.py: {IMAGE_PATH} is missing; build the win32 target plover first")
    unittest.main()
