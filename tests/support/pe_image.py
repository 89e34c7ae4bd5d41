"""Reads PE files (PE32 and PE32+) for the Python tests: the headers, the
sections, the imports, the resource tree, and the resources the tests look
into (string-table blocks, DIALOG and MENU templates, the version record).

Every field is read through a bounds-checked little-endian reader: a damaged
image raises ImageError, it never crashes a test with a stray exception.
"""
import struct

MACHINE_I386, MACHINE_AMD64 = 0x014C, 0x8664
PE32_MAGIC, PE32_PLUS_MAGIC = 0x010B, 0x020B
DIR_IMPORT, DIR_RESOURCE = 1, 2
RT_ICON, RT_MENU, RT_DIALOG, RT_STRING, RT_ACCELERATOR, RT_GROUP_ICON, RT_VERSION = 3, 4, 5, 6, 9, 14, 16
FIXED_FILE_INFO_SIGNATURE = 0xFEEF04BD


class ImageError(ValueError):
    pass


class Reader:
    """Little-endian fields of a byte string, refusing reads past its end."""

    def __init__(self, data):
        self.data = data

    def _unpack(self, fmt, offset):
        size = struct.calcsize(fmt)
        if offset < 0 or offset + size > len(self.data):
            raise ImageError(f"read of {size} bytes at {offset:#x} past the end ({len(self.data):#x})")
        return struct.unpack_from(fmt, self.data, offset)[0]

    def u16(self, offset):
        return self._unpack("<H", offset)

    def u32(self, offset):
        return self._unpack("<I", offset)

    def cstring(self, offset, limit=256):
        if offset < 0 or offset >= len(self.data):
            raise ImageError(f"string at {offset:#x} past the end")
        end = self.data.find(b"\0", offset, offset + limit)
        if end < 0:
            raise ImageError(f"string at {offset:#x} has no end")
        return self.data[offset:end].decode("ascii", "replace")


class PeImage:
    """The headers of a PE file and what hangs off its data directories.

    | field         | where                                                  |
    |---------------|--------------------------------------------------------|
    | machine       | COFF header + 0                                        |
    | symbol_table  | COFF header + 8 (with symbol_count at + 12)            |
    | magic         | optional header + 0 (0x10B PE32, 0x20B PE32+)          |
    | subsystem     | optional header + 68                                   |
    | directories   | optional header + 96 (PE32) or + 112 (PE32+), after    |
    |               | their count at + 92 or + 108                           |
    """

    def __init__(self, data):
        self.data = bytes(data)
        self.r = Reader(self.data)
        if self.data[:2] != b"MZ":
            raise ImageError("no MZ header")
        pe = self.r.u32(0x3C)
        if self.r.u32(pe) != 0x00004550:
            raise ImageError("no PE signature")
        coff = pe + 4
        self.machine = self.r.u16(coff)
        section_count = self.r.u16(coff + 2)
        self.symbol_table = self.r.u32(coff + 8)
        self.symbol_count = self.r.u32(coff + 12)
        optional_size = self.r.u16(coff + 16)
        opt = coff + 20
        self.magic = self.r.u16(opt)
        fixed = {PE32_MAGIC: 96, PE32_PLUS_MAGIC: 112}.get(self.magic)
        if fixed is None:
            raise ImageError("neither PE32 nor PE32+")
        self.subsystem = self.r.u16(opt + 68)
        dir_count = self.r.u32(opt + fixed - 4)
        self.directories = [(self.r.u32(opt + fixed + 8 * i), self.r.u32(opt + fixed + 4 + 8 * i))
                            for i in range(min(dir_count, 16))]
        self.sections = []
        table = opt + optional_size
        for i in range(section_count):
            s = table + 40 * i
            self.sections.append({"name": self.data[s:s + 8].rstrip(b"\0").decode("ascii", "replace"),
                                  "virtual_size": self.r.u32(s + 8), "rva": self.r.u32(s + 12),
                                  "raw_size": self.r.u32(s + 16), "raw_offset": self.r.u32(s + 20)})

    def offset_of(self, rva):
        for s in self.sections:
            if s["rva"] <= rva < s["rva"] + max(s["virtual_size"], s["raw_size"]):
                return s["raw_offset"] + rva - s["rva"]
        raise ImageError(f"RVA {rva:#x} lies in no section")

    def imports(self):
        """{dll name (lower case): [function names]} (32-bit thunks)"""
        rva, _ = self.directories[DIR_IMPORT]
        result = {}
        if rva == 0:
            return result
        entry = self.offset_of(rva)
        while True:
            lookup_rva, name_rva, thunk_rva = self.r.u32(entry), self.r.u32(entry + 12), self.r.u32(entry + 16)
            if name_rva == 0:
                break
            names = []
            thunk = self.offset_of(lookup_rva or thunk_rva)
            while True:
                value = self.r.u32(thunk)
                if value == 0:
                    break
                names.append(f"#{value & 0xFFFF}" if value & 0x80000000 else self.r.cstring(self.offset_of(value) + 2))
                thunk += 4
            result[self.r.cstring(self.offset_of(name_rva)).lower()] = names
            entry += 20
        return result

    def resources(self):
        """[(type id, name id, language id, data bytes)] of the three-level tree, in tree order"""
        if len(self.directories) <= DIR_RESOURCE or self.directories[DIR_RESOURCE][0] == 0:
            return []
        base = self.offset_of(self.directories[DIR_RESOURCE][0])
        found = []

        def entries(directory):
            named, ids = self.r.u16(directory + 12), self.r.u16(directory + 14)
            for i in range(named + ids):
                e = directory + 16 + 8 * i
                yield self.r.u32(e), self.r.u32(e + 4)

        for type_id, type_ref in entries(base):
            if not type_ref & 0x80000000:
                raise ImageError("resource type entry is not a directory")
            for name_id, name_ref in entries(base + (type_ref & 0x7FFFFFFF)):
                if not name_ref & 0x80000000:
                    raise ImageError("resource name entry is not a directory")
                for lang_id, leaf in entries(base + (name_ref & 0x7FFFFFFF)):
                    data_rva, data_size = self.r.u32(base + leaf), self.r.u32(base + leaf + 4)
                    start = self.offset_of(data_rva)
                    if start + data_size > len(self.data):
                        raise ImageError("resource data past the end")
                    found.append((type_id, name_id, lang_id, self.data[start:start + data_size]))
        return found

    def resources_of(self, rtype):
        """{name id: data bytes} of every resource of rtype (its first language)"""
        found = {}
        for type_id, name_id, _, data in self.resources():
            if type_id == rtype and name_id not in found:
                found[name_id] = data
        return found

    def resource(self, rtype, rid):
        """The data bytes of one resource (its first language); KeyError when it is missing."""
        return self.resources_of(rtype)[rid]


def machine_of(path):
    """The COFF machine field of a PE file: MACHINE_I386 or MACHINE_AMD64."""
    with open(path, "rb") as f:
        head = f.read(4096)
    r = Reader(head)
    return r.u16(r.u32(0x3C) + 4)


def decode_string_block(blob):
    """The 16 texts of one string-table block."""
    strings, at = [], 0
    for _ in range(16):
        length = struct.unpack_from("<H", blob, at)[0]
        strings.append(blob[at + 2:at + 2 + 2 * length].decode("utf-16-le"))
        at += 2 + 2 * length
    return strings


def string_table(image):
    """{id: text} of every non-empty string-table entry."""
    table = {}
    for block, blob in image.resources_of(RT_STRING).items():
        for i, s in enumerate(decode_string_block(blob)):
            if s:
                table[(block - 1) * 16 + i] = s
    return table


def _read_sz_or_ord(blob, at):
    """A template field: 0 (none), 0xFFFF + ordinal, or a NUL-terminated UTF-16 text."""
    first = struct.unpack_from("<H", blob, at)[0]
    if first == 0:
        return None, at + 2
    if first == 0xFFFF:
        return struct.unpack_from("<H", blob, at + 2)[0], at + 4
    end = at
    while struct.unpack_from("<H", blob, end)[0] != 0:
        end += 2
    return blob[at:end].decode("utf-16-le"), end + 2


def decode_dialog(blob):
    """A DIALOG (not DIALOGEX) template as a dict with its controls."""
    style, ex_style, count, x, y, cx, cy = struct.unpack_from("<IIHhhhh", blob, 0)
    at = 18
    menu, at = _read_sz_or_ord(blob, at)
    window_class, at = _read_sz_or_ord(blob, at)
    title, at = _read_sz_or_ord(blob, at)
    dialog = {"style": style, "exstyle": ex_style, "rect": (x, y, cx, cy), "menu": menu,
              "class": window_class, "title": title, "controls": []}
    if style & 0x40:  # DS_SETFONT
        dialog["pointsize"] = struct.unpack_from("<H", blob, at)[0]
        dialog["font"], at = _read_sz_or_ord(blob, at + 2)
    for _ in range(count):
        at = (at + 3) & ~3
        cstyle, cex, x, y, cx, cy, cid = struct.unpack_from("<IIhhhhH", blob, at)
        at += 18
        cclass, at = _read_sz_or_ord(blob, at)
        ctext, at = _read_sz_or_ord(blob, at)
        extra = struct.unpack_from("<H", blob, at)[0]
        at += 2 + extra
        dialog["controls"].append({"id": cid, "class": cclass, "text": ctext, "style": cstyle,
                                   "rect": (x, y, cx, cy)})
    return dialog


def decode_menu(blob):
    """A MENU template as nested lists: (text, id) for items, (text, [items]) for pop-ups."""
    MF_POPUP, MF_END = 0x10, 0x80

    def read_items(at):
        items = []
        while True:
            flags = struct.unpack_from("<H", blob, at)[0]
            at += 2
            item_id = None
            if not flags & MF_POPUP:
                item_id = struct.unpack_from("<H", blob, at)[0]
                at += 2
            text, at = _read_sz_or_ord(blob, at)
            if flags & MF_POPUP:
                children, at = read_items(at)
                items.append((text, children))
            else:
                items.append((text, item_id))
            if flags & MF_END:
                return items, at

    header_size = struct.unpack_from("<H", blob, 2)[0]
    return read_items(4 + header_size)[0]


def fixed_file_info(version_block):
    """(file version, product version) as 4-tuples from a VS_VERSIONINFO block."""
    r = Reader(version_block)
    # VS_VERSIONINFO: wLength, wValueLength, wType, "VS_VERSION_INFO\0" in
    # UTF-16, padding to 32 bits, then VS_FIXEDFILEINFO.
    key_end = version_block.find("VS_VERSION_INFO\0".encode("utf-16-le"), 6)
    if key_end != 6:
        raise ImageError("version block lacks its VS_VERSION_INFO key")
    fixed = (6 + len("VS_VERSION_INFO\0") * 2 + 3) & ~3
    if r.u32(fixed) != FIXED_FILE_INFO_SIGNATURE:
        raise ImageError("VS_FIXEDFILEINFO signature missing")

    def version(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    return (version(r.u32(fixed + 8), r.u32(fixed + 12)), version(r.u32(fixed + 16), r.u32(fixed + 20)))
