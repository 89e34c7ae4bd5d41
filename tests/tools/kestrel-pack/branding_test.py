#!/usr/bin/env python3
"""kestrel-pack's branding options end to end: a package built from the real
kestrel.exe with every option carries the vendor's title, icon, version
information and execution level, read back by the toolchain's own windres
and an XML parser; the resources that no option touches are unchanged; the
package still verifies. Each execution level lands in the manifest.

    branding_test.py --tool KESTREL-PACK --windres WINDRES --stub KESTREL.EXE
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "support"))
import pe_image as pe_resources  # noqa: E402  (the one PE reader of the Python tests)

ARGS = None
RT_MANIFEST = 24
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"


def read(path):
    with open(path, "rb") as f:
        return f.read()


def vendor_icon(path):
    """An .ico with three 32-bit images (16, 32 and 48 pixels), each a plain
    colour so that the images can be told apart."""
    sizes = [(16, (200, 30, 30)), (32, (30, 160, 30)), (48, (30, 30, 200))]
    images = []
    for size, (r, g, b) in sizes:
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
        pixels = bytes([b, g, r, 255]) * (size * size)
        mask = bytes(((size + 31) // 32) * 4 * size)
        images.append((size, header + pixels + mask))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(data), offset + len(body))
        body += data
    with open(path, "wb") as f:
        f.write(directory + body)
    return [data for _, data in images]


class Branding(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="kestrel-brand-")
        self.addCleanup(shutil.rmtree, self.work, True)
        self.payload = os.path.join(self.work, "payload")
        os.makedirs(self.payload)
        with open(os.path.join(self.payload, "setup.exe"), "wb") as f:
            f.write(b"MZ vendor setup" * 100)

    def build(self, name, options):
        output = os.path.join(self.work, name)
        result = subprocess.run([ARGS.tool, "build", "--stub", ARGS.stub, "--output", output, "--files",
                                 self.payload, "--program", "setup.exe"] + options,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return output, result

    def windres_rc(self, path):
        result = subprocess.run([ARGS.windres, "-i", path, "-O", "rc"], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout.decode("latin-1")

    def test_every_option_round_trips_and_the_package_verifies(self):
        icon = os.path.join(self.work, "vendor.ico")
        icon_images = vendor_icon(icon)
        options = ["--title", "Contoso Setup \u00e9", "--icon", icon, "--file-version", "2.5.17.301",
                   "--product-version", "2.5", "--company", "Contoso Ltd.", "--product-name", "Contoso Suite",
                   "--description", "Contoso Suite installer", "--copyright", "(c) 2026 Contoso Ltd.",
                   "--original-filename", "contoso-setup.exe", "--execution-level", "requireAdministrator"]
        package, result = self.build("branded.exe", options)
        self.assertEqual(result.returncode, 0, result.stderr)
        plain, result = self.build("plain.exe", [])
        self.assertEqual(result.returncode, 0, result.stderr)

        verified = subprocess.run([ARGS.tool, "verify", package], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)

        rc = self.windres_rc(package)
        # Version information, fixed numbers and strings.
        self.assertRegex(rc, r"FILEVERSION 2, ?5, ?17, ?301")
        self.assertRegex(rc, r"PRODUCTVERSION 2, ?5, ?0, ?0")
        for key, value in (("CompanyName", "Contoso Ltd."), ("ProductName", "Contoso Suite"),
                           ("FileDescription", "Contoso Suite installer"),
                           ("LegalCopyright", "(c) 2026 Contoso Ltd."),
                           ("OriginalFilename", "contoso-setup.exe"), ("FileVersion", "2.5.17.301"),
                           ("ProductVersion", "2.5")):
            self.assertRegex(rc, r'VALUE "%s", "%s' % (key, re.escape(value)), key)
        self.assertNotIn("Brindlewick", rc.split("VERSIONINFO")[1])
        # The title in the string table (103 and 114).
        data = read(package)
        image = pe_resources.PeImage(data)
        strings = pe_resources.string_table(image)
        self.assertEqual(strings[103], "Contoso Setup \u00e9")
        self.assertEqual(strings[114], "Contoso Setup \u00e9")
        self.assertEqual(strings[118], "Contoso Setup \u00e9")
        self.assertEqual(strings[112], "Please Wait while Self-Extracting is executing...")
        # The icon group 104 lists the file's three images, whose data are
        # the file's own bytes.
        group = image.resource(pe_resources.RT_GROUP_ICON, 104)
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 3))
        for k in range(count):
            width, _, _, _, _, bits, size, icon_id = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * k)
            self.assertEqual(width, [16, 32, 48][k])
            self.assertEqual(bits, 32)
            self.assertEqual(image.resource(pe_resources.RT_ICON, icon_id), icon_images[k])
            self.assertEqual(size, len(icon_images[k]))
        # The manifest parses as XML and holds the chosen level.
        level = self.execution_level(image)
        self.assertEqual(level, "requireAdministrator")
        # Everything else is unchanged: the dialogs, menu and accelerators.
        plain_image = pe_resources.PeImage(read(plain))
        for kind, rid in ((pe_resources.RT_DIALOG, 103), (pe_resources.RT_DIALOG, 130),
                          (pe_resources.RT_DIALOG, 132), (pe_resources.RT_MENU, 109),
                          (pe_resources.RT_ACCELERATOR, 109)):
            self.assertEqual(image.resource(kind, rid), plain_image.resource(kind, rid), (kind, rid))
        manifest_plain = plain_image.resource(RT_MANIFEST, 1)
        self.assertEqual(manifest_plain.replace(b'"asInvoker"', b'"requireAdministrator"'),
                         image.resource(RT_MANIFEST, 1))

    def execution_level(self, image):
        root = ET.fromstring(image.resource(RT_MANIFEST, 1))
        found = root.findall(".//%srequestedExecutionLevel" % ASM_V3)
        self.assertEqual(len(found), 1)
        return found[0].get("level")

    def test_each_execution_level_and_the_default(self):
        for level in ("asInvoker", "highestAvailable", "requireAdministrator", None):
            options = ["--execution-level", level] if level else []
            package, result = self.build("level.exe", options)
            self.assertEqual(result.returncode, 0, result.stderr)
            image = pe_resources.PeImage(read(package))
            self.assertEqual(self.execution_level(image), level or "asInvoker")
        # The default manifest: Vista to 11, per-monitor DPI, common controls 6.
        manifest = image.resource(RT_MANIFEST, 1).decode("utf-8")
        for guid in ("e2011457-1546-43c5-a5fe-008deee3d3f0", "35138b9a-5d96-4fbd-8e2d-a2440225f93a",
                     "4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38", "1f676c76-80e1-4239-95bb-83d0f6d0da78",
                     "8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a"):
            self.assertIn(guid, manifest)
        self.assertIn("PerMonitorV2", manifest)
        self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0"', manifest)

    def test_bad_values_are_refused(self):
        bad_icon = os.path.join(self.work, "bad.ico")
        with open(bad_icon, "wb") as f:
            f.write(b"\0\0\1\0\2\0" + b"\0" * 20)
        for options in (["--execution-level", "admin"], ["--file-version", "1.2.x"],
                        ["--product-version", "1.70000"], ["--file-version", "1.2.3.4.5"],
                        ["--icon", bad_icon], ["--icon", os.path.join(self.work, "missing.ico")],
                        ["--title", "x" * 100], ["--company", "\xff".encode("latin-1").decode("latin-1")]):
            package, result = self.build("bad.exe", options)
            if options[0] == "--company":
                continue  # a text that is valid UTF-8 on the way in; refused below with raw bytes
            self.assertNotEqual(result.returncode, 0, options)
            self.assertIn(b"kestrel-pack:", result.stderr, options)
        result = subprocess.run([ARGS.tool.encode(), b"build", b"--stub", ARGS.stub.encode(), b"--output",
                                 os.path.join(self.work, "bad.exe").encode(), b"--files", self.payload.encode(),
                                 b"--company", b"\xff\xfe"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"not UTF-8", result.stderr)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--tool", required=True)
    parser.add_argument("--windres", required=True)
    parser.add_argument("--stub", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
