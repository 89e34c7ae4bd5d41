"""Cabinets for the Python tests, written by cab_build (tests/support's
byte-level cabinet builder as a command): one stored folder, any names,
any set id and index.

cab_build is found in KESTREL_NATIVE_DIR (the native build's bin/) unless
a tool path is given."""
import os
import subprocess
import tempfile


def dos_date(year, month, day):
    return ((year - 1980) << 9) | (month << 5) | day


def dos_time(hour, minute, second):
    return (hour << 11) | (minute << 5) | (second // 2)


class CabFile:
    """One file of a cabinet: its stored name (text is taken as Windows-1252
    bytes), its bytes, DOS date and time and attributes."""

    def __init__(self, name, data, date=dos_date(2020, 5, 17), time_=dos_time(13, 45, 30), attributes=0x20):
        self.name = name.encode("latin-1") if isinstance(name, str) else name
        self.data = data
        self.date = date
        self.time = time_
        self.attributes = attributes


def cabinet(files, set_id=0x4B53, index=0, checksums="none", tool=None):
    """The bytes of a cabinet of files (CabFile) in one stored folder."""
    tool = tool or os.path.join(os.environ["KESTREL_NATIVE_DIR"], "cab_build")
    with tempfile.TemporaryDirectory(prefix="cab-build-") as work:
        manifest = b""
        for n, f in enumerate(files):
            path = os.path.join(work, "%05d" % n)
            with open(path, "wb") as out:
                out.write(f.data)
            manifest += b"%s\t%d\t%d\t%d\t%s\n" % (path.encode(), f.date, f.time, f.attributes, f.name)
        output = os.path.join(work, "out.cab")
        subprocess.run([tool, "--set-id", str(set_id), "--index", str(index), "--checksums", checksums, output],
                       input=manifest, check=True)
        with open(output, "rb") as f:
            return f.read()
