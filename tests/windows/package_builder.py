"""Test packages, built by kestrel-pack (the native build's) from the Wine
build's kestrel.exe.

- pack(): a package file from a cabinet or a folder of files, with
  kestrel-pack's own options;
- build_package(): the bytes of a package whose payload may be any bytes
  (kestrel-pack warns and stores them) and whose entries and marker a test
  sets as it needs, through kestrel-pack's overrides (--string, --marker);
- verify(): kestrel-pack's verdict on a package, with the checksum that it
  computed over the ranges kestrel checks.
"""
import os
import re
import subprocess
import tempfile

import wineharness as wine

SETTING_IDS = {
    "cleanupWorkDir": 460, "stubSize": 461, "showProgress": 462, "extractInPlace": 463,
    "additionalCabinets": 464, "partBaseName": 465, "splitPartCount": 466, "programCount": 467,
    "payloadSizeEcho": 468, "payloadSize": 469, "optionalCabinets": 470, "askForFolder": 471,
}
# What build_package() stores unless a test says otherwise: no dialog, the
# work folder cleaned up, no program to start.
DEFAULT_SETTINGS = {"showProgress": "0", "cleanupWorkDir": "1", "programCount": "0"}


def tool():
    return wine.native_path("kestrel-pack")


def pack(output, cabinet_path=None, files_dir=None, options=(), stub=None):
    """Builds the package file output with kestrel-pack; returns its path."""
    os.makedirs(os.path.dirname(output), exist_ok=True)
    args = [tool(), "build", "--stub", stub or wine.win32_path("kestrel.exe"), "--output", output]
    if cabinet_path:
        args += ["--cabinet", cabinet_path]
    if files_dir:
        args += ["--files", files_dir]
    # The runs test kestrel with odd packages on purpose (missing programs,
    # payloads that are no cabinet): the checks of a build only warn.
    args += list(options) + ["--force"]
    result = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if result.returncode != 0:
        raise RuntimeError("kestrel-pack failed: %s %s" % (result.stdout, result.stderr))
    return output


def build_package(payload, marker=None, settings=None):
    """The bytes of a package of payload (any bytes).

    settings {field name or entry id: text or None} go over DEFAULT_SETTINGS
    and over what kestrel-pack computes (stubSize, payloadSize and its echo);
    None or "" leaves the entry out. A marker of None is "CRC1,0x" and the
    right checksum."""
    full = dict(DEFAULT_SETTINGS)
    full.update(settings or {})
    options = []
    for key, text in full.items():
        options += ["--string", "%d=%s" % (SETTING_IDS.get(key, key), text or "")]
    if marker is not None:
        assert len(marker) == 15
        options += ["--marker", marker]
    with tempfile.TemporaryDirectory(prefix="kestrel-package-") as work:
        cabinet = os.path.join(work, "payload.bin")
        write(cabinet, payload)
        output = pack(os.path.join(work, "pkg.exe"), cabinet_path=cabinet, options=options)
        with open(output, "rb") as f:
            return f.read()


def verify(path):
    """(kestrel-pack verify's report, the checksum it computed as 8 hex digits or None)."""
    result = subprocess.run([tool(), "verify", path], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            timeout=120)
    report = result.stdout.decode("latin-1")
    found = re.search(r"the checksum ([0-9a-f]{8}) matches the marker", report) or \
        re.search(r'with "CRC.,0x[0-9a-f]{8}:0x([0-9a-f]{8})"', report)
    return report, found.group(1) if found else None


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def one_file_cabinet(name, data):
    """A cabinet holding one stored file, for runs that must extract cleanly
    (a payload that is no cabinet ends a run in the error box)."""
    import cabinets
    return cabinets.cabinet([cabinets.CabFile(name, data)])
