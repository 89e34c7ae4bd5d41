#!/usr/bin/env python3
"""A package signed after it was built, under Wine: it extracts and starts
its program exactly like the unsigned one; a flipped payload byte or a
certificate entry that does not fit shows the integrity error box and runs
nothing; a marker command declines, since it would void the signature."""
import os
import shutil
import struct
import subprocess
import tempfile
import unittest

import run_support as rs
import wineharness as wine

ERROR_CAPTION = "Error encounter"
MESSAGE_TEXT_ID = 65535
TITLE = "Brindlewick Technology"
SIGNED_EXIT_CODE = 50  # the marker commands on a signed package


def certificate_entry_offset(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional = pe + 24
    magic = struct.unpack_from("<H", data, optional)[0]
    return optional + (96 if magic == 0x10B else 112) + 4 * 8


class SignedPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.keys = tempfile.mkdtemp(prefix="kestrel-keys-")
        cls.key = os.path.join(cls.keys, "key.pem")
        cls.cert = os.path.join(cls.keys, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", cls.key, "-out",
                        cls.cert, "-days", "30", "-subj", "/CN=Wine Test Vendor"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.keys, True)

    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kestrel-signed-")
        self.addCleanup(shutil.rmtree, self.root, True)
        rs.clear_ksv_folders()
        self.addCleanup(rs.clear_ksv_folders)
        self.log = os.path.join(self.root, "setup.log")

    def build(self, name, sign):
        folder = os.path.join(self.root, name)
        os.makedirs(folder)
        cab = os.path.join(self.root, name + ".cab")
        setup = rs.read(wine.win32_path("sample_setup.exe"))
        rs.write(cab, rs.cabinet([rs.CabFile("setup.exe", setup),
                                  rs.CabFile("data.bin", bytes(range(256)) * 200)]))
        package = rs.pack(os.path.join(folder, "pkg.exe"), cabinet_path=cab,
                          options=["--program", "setup.exe", "--args", "setup.exe signed-run"])
        if sign:
            result = subprocess.run([wine.native_path("kestrel-pack"), "sign", package, "--cert", self.cert,
                                     "--key", self.key], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(result.returncode, 0, result.stdout)
        return folder, package

    def run_package(self, package, args=(), steps=None):
        if os.path.exists(self.log):
            os.remove(self.log)
        return rs.Run(package, args, steps=steps, extra_env={"KESTREL_SAMPLE_LOG": wine.to_windows(self.log)}).go()

    def error_text(self, package):
        run = self.run_package(package, steps=["find:" + ERROR_CAPTION, "text:%d" % MESSAGE_TEXT_ID, "click:1",
                                               "gone"])
        self.assertFalse(os.path.exists(self.log), "a program started after the integrity check failed")
        self.assertEqual(rs.ksv_folders(), [])
        return run.value("text %d=" % MESSAGE_TEXT_ID)

    def test_signed_package_runs_like_the_unsigned_one(self):
        logs = []
        for name, sign in (("unsigned", False), ("signed", True)):
            _, package = self.build(name, sign)
            run = self.run_package(package)
            self.assertEqual(run.code, 0, name)
            self.assertTrue(os.path.exists(self.log), "%s: the program did not start" % name)
            logs.append([line for line in rs.read(self.log).decode("latin-1").splitlines() if "signed-run" in line])
            self.assertEqual(rs.ksv_folders(), [], name)
        self.assertEqual(len(logs[0]), 1, logs)
        self.assertEqual(logs[0], logs[1])

    def test_flipped_payload_byte_and_misplaced_certificate_entry_are_refused(self):
        _, package = self.build("flipped", True)
        data = bytearray(rs.read(package))
        entry = certificate_entry_offset(data)
        table_offset, table_bytes = struct.unpack_from("<II", data, entry)
        flipped = bytearray(data)
        flipped[table_offset - 9] ^= 0x01  # in the payload, in front of any padding
        rs.write(package, bytes(flipped))
        self.assertRegex(self.error_text(package), r"^File error CRC1,0x[0-9a-f]{8}:0x[0-9a-f]{8}$")

        # A table that does not end at the end of the file: no payload is
        # looked for, even with the check turned off.
        misplaced = bytearray(data)
        struct.pack_into("<II", misplaced, entry, table_offset, table_bytes - 8)
        rs.write(package, bytes(misplaced))
        self.assertEqual(self.error_text(package), "File error ---CRC Err---")

    def test_marker_commands_decline_on_a_signed_package(self):
        folder, package = self.build("marker", True)
        before = rs.read(package)
        for option in ("/crc:off", "/crc:recal"):
            run = self.run_package(package, [option], steps=["find:" + TITLE, "text:%d" % MESSAGE_TEXT_ID, "click:1",
                                                             "gone"])
            self.assertEqual(run.code, SIGNED_EXIT_CODE, option)
            self.assertIn("This package is signed", run.value("text %d=" % MESSAGE_TEXT_ID) or "", option)
            self.assertEqual(rs.read(package), before, option)
            self.assertEqual(sorted(os.listdir(folder)), ["pkg.exe"], option)
            self.assertFalse(os.path.exists(self.log), option)


if __name__ == "__main__":
    unittest.main()
