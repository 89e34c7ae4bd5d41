"""Builds kestrel test packages from the test stub (kestrel-teststub.exe).

The test stub carries placeholder entries 448..479 (tests/win32/
kestrel_test.rc); build_stub() rewrites them with the settings a test needs,
keeping both string blocks the same size, so the stub's length is unchanged
and stubSize can be set to it. A package is then the stub, optional bytes
between stub and marker, the 15-character marker and the payload.
"""
import os
import struct

import pe_resources

SETTING_IDS = {
    "cleanupWorkDir": 460, "stubSize": 461, "showProgress": 462, "extractInPlace": 463,
    "additionalCabinets": 464, "partBaseName": 465, "splitPartCount": 466, "programCount": 467,
    "payloadSizeEcho": 468, "payloadSize": 469, "optionalCabinets": 470, "askForFolder": 471,
}
FIRST_BLOCK_FILLER, SECOND_BLOCK_FILLER = 448, 479


def checksum(chunks):
    """The package checksum over the given byte strings, in order (32-bit, never cut)."""
    a = 0
    for chunk in chunks:
        for b in chunk:
            d = b << 8
            for _ in range(8):
                a = ((a << 1) ^ 0x1021) if (a ^ d) & 0x8000 else (a << 1)
                a &= 0xFFFFFFFF
                d <<= 1
    return a


def build_stub(stub_bytes, settings):
    """The stub with the given settings {field name or id: text}; an absent
    setting stays absent. Returns bytes of the same length."""
    image = pe_resources.PeImage(stub_bytes)
    entries = {}
    for key, text in settings.items():
        entries[SETTING_IDS.get(key, key)] = text
    for block_first, filler in ((448, FIRST_BLOCK_FILLER), (464, SECOND_BLOCK_FILLER)):
        block = block_first // 16 + 1
        own = {i - block_first: t for i, t in entries.items() if block_first <= i < block_first + 16}
        pe_resources.rewrite_string_block(image, block, own, filler - block_first)
    return bytes(image.data)


def build_package(stub_bytes, payload, marker=None, settings=None, between=b""):
    """A package: the stub with its settings, then between, the marker and the payload.

    settings default to a working package (stubSize = the stub's length,
    payloadSize = the payload's length, no progress dialog); a marker of None
    is "CRC1,0x" and the right checksum.
    """
    full = {"stubSize": str(len(stub_bytes)), "payloadSize": str(len(payload)),
            "payloadSizeEcho": str(len(payload)), "showProgress": "0", "cleanupWorkDir": "1",
            "programCount": "0"}
    if settings:
        full.update(settings)
    full = {k: v for k, v in full.items() if v is not None}
    stub = build_stub(stub_bytes, full)
    if marker is None:
        marker = "CRC1,0x%08x" % checksum([stub[:int(full["stubSize"])], payload])
    assert len(marker) == 15
    return stub + between + marker.encode("ascii") + payload


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def one_file_cabinet(name, data):
    """A cabinet holding one stored file (block checksum 0: not checked), for
    runs that must extract cleanly; a payload that is no cabinet ends a run
    in the error box."""
    name = name.encode("latin-1")
    # CFFILE: cbFile, uoffFolderStart, iFolder, date, time, attribs, szName
    file_entry = struct.pack("<IIHHHH", len(data), 0, 0, (40 << 9) | (5 << 5) | 17, 0, 0x20) + name + b"\0"
    files_offset = 36 + 8  # CFHEADER, one CFFOLDER
    data_offset = files_offset + len(file_entry)
    block = struct.pack("<IHH", 0, len(data), len(data)) + data  # CFDATA: csum, cbData, cbUncomp
    total = data_offset + len(block)
    header = b"MSCF" + struct.pack("<IIIIIBBHHHHH", 0, total, 0, files_offset, 0, 3, 1, 1, 1, 0, 0x4B53, 0)
    folder = struct.pack("<IHH", data_offset, 1, 0)  # coffCabStart, cCFData, typeCompress none
    return header + folder + file_entry + block
