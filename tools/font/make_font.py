#!/usr/bin/env python3
"""Writes the graphics screen's 8 x 16 font: one glyph for each of the 256 CP437 codes, taken
from a PCF font (Terminus, ter-u16n, from Debian's xfonts-terminus) through the program's own
CP437 table.

    make_font.py FONT.pcf[.gz] CP437_CODES OUT.cpp

CP437_CODES is the program cp437_codes (tools/font/cp437_codes.cpp, built with
src/video/cp437.cpp), run here: it prints 256 lines, each a CP437 code and the Unicode
code point it shows, both in hexadecimal. Every code must find a
glyph of the font's 8 x 16 cell; a missing glyph or a font of another size stops the build.

OUT.cpp defines gmecm::video::kFont8x16 (video/font_8x16.hpp): 16 bytes per code, the
rows from the top, the leftmost pixel in bit 7.

The PCF reading follows the format as the X server reads it: a table of contents, then
tables that each begin with their own format word, which says the byte order of the
numbers in it, the bit order and row padding of bitmaps, and whether metrics are packed.
"""

import gzip
import struct
import subprocess
import sys
from pathlib import Path

PCF_MAGIC = b"\x01fcp"
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

PCF_GLYPH_PAD_MASK = 3
PCF_BYTE_MASK = 1 << 2  # numbers most significant byte first
PCF_BIT_MASK = 1 << 3  # bitmap bytes most significant bit first
PCF_SCAN_UNIT_MASK = 3 << 4
PCF_COMPRESSED_METRICS = 0x100

CELL_WIDTH = 8
CELL_HEIGHT = 16
NO_GLYPH = 0xFFFF


class FontError(Exception):
    pass


class Table:
    """One table of the font: its bytes and the byte order its format word names."""

    def __init__(self, data, offset, size):
        # A table may claim more than the file holds (the accelerators of some fonts do):
        # only what is read must be there.
        if size < 4 or offset + 4 > len(data):
            raise FontError("a table lies outside the file")
        self.data = data[offset : offset + size]
        (self.format,) = struct.unpack_from("<I", self.data, 0)
        self.order = ">" if self.format & PCF_BYTE_MASK else "<"

    def unpack(self, fmt, at):
        try:
            return struct.unpack_from(self.order + fmt, self.data, at)
        except struct.error as error:
            raise FontError("a table is shorter than its contents") from error


def read_tables(data):
    if data[:4] != PCF_MAGIC:
        raise FontError("not a PCF font")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, _fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = Table(data, offset, size)
    return tables


def read_metrics(table):
    if table.format & PCF_COMPRESSED_METRICS:
        (count,) = table.unpack("H", 4)
        metrics = []
        for i in range(count):
            values = struct.unpack_from("5B", table.data, 6 + 5 * i)
            metrics.append(tuple(v - 0x80 for v in values))
        return metrics
    (count,) = table.unpack("I", 4)
    return [table.unpack("5h", 8 + 12 * i) for i in range(count)]


def read_bitmaps(table):
    (count,) = table.unpack("I", 4)
    offsets = table.unpack(f"{count}I", 8)
    sizes = table.unpack("4I", 8 + 4 * count)
    start = 8 + 4 * count + 16
    size = sizes[table.format & PCF_GLYPH_PAD_MASK]
    if start + size > len(table.data):
        raise FontError("the bitmap table is shorter than it says")
    return offsets, table.data[start : start + size]


def read_encodings(table):
    min_b2, max_b2, min_b1, max_b1, _default = table.unpack("5H", 4)
    per_row = max_b2 - min_b2 + 1
    count = per_row * (max_b1 - min_b1 + 1)
    indices = table.unpack(f"{count}H", 14)

    def glyph_of(code_point):
        b1, b2 = code_point >> 8, code_point & 0xFF
        if not (min_b1 <= b1 <= max_b1 and min_b2 <= b2 <= max_b2):
            return None
        index = indices[(b1 - min_b1) * per_row + (b2 - min_b2)]
        return None if index == NO_GLYPH else index

    return glyph_of


def read_font_ascent(tables):
    table = tables.get(PCF_BDF_ACCELERATORS) or tables.get(PCF_ACCELERATORS)
    if table is None:
        raise FontError("the font has no accelerator table")
    ascent, descent = table.unpack("ii", 12)
    if ascent + descent != CELL_HEIGHT:
        raise FontError(f"the font is {ascent + descent} pixels high, not {CELL_HEIGHT}")
    return ascent


def glyph_rows(bitmap_format, bits, offset, metric, font_ascent):
    """The glyph in the 8 x 16 cell, 16 row bytes with the leftmost pixel in bit 7."""
    left, right, _width, ascent, descent = metric
    width, height = right - left, ascent + descent
    top = font_ascent - ascent
    if left < 0 or right > CELL_WIDTH or top < 0 or top + height > CELL_HEIGHT:
        raise FontError("a glyph does not fit the 8 x 16 cell")
    pad = 1 << (bitmap_format & PCF_GLYPH_PAD_MASK)
    unit = 1 << ((bitmap_format & PCF_SCAN_UNIT_MASK) >> 4)
    row_bytes = (width + 7) // 8
    row_bytes = (row_bytes + pad - 1) // pad * pad
    msb_first = bool(bitmap_format & PCF_BIT_MASK)
    big_endian = bool(bitmap_format & PCF_BYTE_MASK)
    rows = [0] * CELL_HEIGHT
    for y in range(height):
        start = offset + y * row_bytes
        if start + row_bytes > len(bits):
            raise FontError("a glyph's bitmap runs past the table")
        row = bytearray(bits[start : start + row_bytes])
        if big_endian != msb_first and unit > 1:
            # Bytes stored in scan units of the other order: put them in reading order.
            for u in range(0, row_bytes, unit):
                row[u : u + unit] = row[u : u + unit][::-1]
        for x in range(width):
            byte = row[x // 8]
            lit = (byte >> (7 - x % 8)) & 1 if msb_first else (byte >> (x % 8)) & 1
            if lit:
                rows[top + y] |= 0x80 >> (left + x)
    return rows


def read_codes(program):
    listing = subprocess.run([program], check=True, capture_output=True, text=True).stdout
    codes = {}
    for line in listing.splitlines():
        code, code_point = (int(field, 16) for field in line.split())
        codes[code] = code_point
    if sorted(codes) != list(range(256)):
        raise FontError("the CP437 table does not list the codes 0-255 once each")
    return codes


def main(argv):
    if len(argv) != 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 2
    font_path, codes_program, out_path = argv[1:]
    raw = Path(font_path).read_bytes()
    data = gzip.decompress(raw) if raw[:2] == b"\x1f\x8b" else raw
    tables = read_tables(data)
    for kind, name in ((PCF_METRICS, "metrics"), (PCF_BITMAPS, "bitmaps"),
                       (PCF_BDF_ENCODINGS, "encodings")):
        if kind not in tables:
            raise FontError(f"the font has no {name} table")
    metrics = read_metrics(tables[PCF_METRICS])
    offsets, bits = read_bitmaps(tables[PCF_BITMAPS])
    glyph_of = read_encodings(tables[PCF_BDF_ENCODINGS])
    font_ascent = read_font_ascent(tables)
    bitmap_format = tables[PCF_BITMAPS].format

    lines = [
        "// Written by tools/font/make_font.py from " + Path(font_path).name + ": do not edit.",
        "#include \"video/font_8x16.hpp\"",
        "",
        "namespace gmecm::video {",
        "",
        "const std::array<Glyph8x16, 256> kFont8x16 = {{",
    ]
    codes = read_codes(codes_program)
    for code in range(256):
        code_point = codes[code]
        index = glyph_of(code_point)
        if index is None or index >= len(metrics) or index >= len(offsets):
            raise FontError(f"the font has no glyph for U+{code_point:04X} (CP437 {code:#04x})")
        rows = glyph_rows(bitmap_format, bits, offsets[index], metrics[index], font_ascent)
        body = ", ".join(f"0x{row:02X}" for row in rows)
        lines.append(f"    {{{body}}},  // {code:#04x} U+{code_point:04X}")
    lines += ["}};", "", "}  // namespace gmecm::video", ""]
    Path(out_path).write_text("\n".join(lines))
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv))
    except (FontError, OSError, ValueError, subprocess.CalledProcessError) as error:
        print(f"make_font.py: {error}", file=sys.stderr)
        sys.exit(1)
