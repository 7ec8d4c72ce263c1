#!/usr/bin/env python3
"""Draws the application icon, an open book, and writes every file made from it.

The pictures are pixel art in the 16 colours of the classic Windows palette,
drawn below as character grids, one grid per size (16 and 32 pixels). From
them come:

  icon-16.png, icon-32.png         the window icon as Qt resources
  window_icon.h                    the same two as XPM arrays compiled into the
                                   program, which Qt reads without looking for
                                   image format plugins
  icon-48.png ... icon-256.png     larger renderings for the desktop
  varnoku.ico                      4-bit 16 and 32 pixel images for Windows
  varnoku.svg                      the 32 pixel picture as squares, for scalable

Only the standard library is used, and the output is the same on every run, so
the generated files are kept in the repository and the build needs no python.

Run:  python3 resources/make-icons.py [OUTPUT_DIR]   (default: beside this file)
"""

import os
import struct
import sys
import zlib

# The classic Windows 16-colour palette, in its usual order.
PALETTE = [
    ("k", (0x00, 0x00, 0x00)),  # black
    ("m", (0x80, 0x00, 0x00)),  # maroon
    ("g", (0x00, 0x80, 0x00)),  # green
    ("o", (0x80, 0x80, 0x00)),  # olive
    ("n", (0x00, 0x00, 0x80)),  # navy
    ("p", (0x80, 0x00, 0x80)),  # purple
    ("t", (0x00, 0x80, 0x80)),  # teal
    ("s", (0xC0, 0xC0, 0xC0)),  # silver
    ("d", (0x80, 0x80, 0x80)),  # grey (dark)
    ("r", (0xFF, 0x00, 0x00)),  # red
    ("l", (0x00, 0xFF, 0x00)),  # lime
    ("y", (0xFF, 0xFF, 0x00)),  # yellow
    ("b", (0x00, 0x00, 0xFF)),  # blue
    ("f", (0xFF, 0x00, 0xFF)),  # fuchsia
    ("c", (0x00, 0xFF, 0xFF)),  # aqua
    ("w", (0xFF, 0xFF, 0xFF)),  # white
]
TRANSPARENT = "."
INDEX = {letter: i for i, (letter, _) in enumerate(PALETTE)}

ICON_32 = """
................................
................................
................................
................................
................................
....kkkkkkk.........kkkkkkk.....
..kkwwwwwwwkk.....kkwwwwwwwkk...
.kwwwwwwwwwwwk...kwwwwwwwwwwwk..
.kwddddddddddwk.kwddddddddddwk..
.kwwwwwwwwwwwwskswwwwwwwwwwwwk..
.kwddddddddddwsdswdddddddwwwwk..
.kwwwwwwwwwwwwsdswwwwwwwwwwwwk..
.kwddddddwwwwwsdswddddddddddwk..
.kwwwwwwwwwwwwsdswwwwwwwwwwwwk..
.kwddddddddddwsdswddddddddddwk..
.kwwwwwwwwwwwwsdswwwwwwwwwwwwk..
.kwddddddddddwsdswddddddddddwk..
.kwwwwwwwwwwwwsdswwwwwwwwwwwwk..
.kwddddddddwwwsdswddddddddddwk..
.kwwwwwwwwwwwwsdswwwwwwwwwwwwk..
.kwddddwwwwwwwsdswdddddwwwwwwk..
nkwwwwwwwwwwwwsdswwwwwwwwwwwwkn.
nkwwkkkkkkkwwwsdswwwkrrmkkkwwkn.
nkkkssssssskkwsdswkkkrrmksskkkn.
nkssbbbbbbbssksdsksskrrmkbbsskn.
nsbbnnnnnnnbbskdksbbkrrmknnbbsn.
nbnn.......nnbsksbnnkrrmk..nnbn.
.n...........nbsbn..krrmk....n..
..............nbn...krrmk.......
...............n....krkmk.......
....................kk.kk.......
................................
"""

ICON_16 = """
................
................
................
.kkkkk...kkkkk..
kwwwwwk.kwwwwwk.
kwddddsksddddwk.
kwwwwwskswwwwwk.
kwddddsksddddwk.
kwwwwwskswwwwwk.
kwddwdsksdddwwk.
kwwwwwskswwwwwk.
kkkkkkkskkrmkkk.
nbbbbbbkbbrmbbn.
.nnnnnnbnnrmnn..
.......n..rm....
................
"""


def Parse(grid, size):
    rows = [row for row in grid.strip("\n").split("\n")]
    if len(rows) != size or any(len(row) != size for row in rows):
        raise SystemExit(f"the {size} pixel grid is not {size} x {size}")
    for row in rows:
        for ch in row:
            if ch != TRANSPARENT and ch not in INDEX:
                raise SystemExit(f"unknown colour {ch!r} in the {size} pixel grid")
    return rows


def Scale(rows, factor):
    return ["".join(ch * factor for ch in row) for row in rows for _ in range(factor)]


def Chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def Png(rows):
    # Indexed colour: entry 0 is the transparent one, then the 16 colours.
    size = len(rows)
    lookup = {TRANSPARENT: 0}
    lookup.update({letter: i + 1 for letter, i in INDEX.items()})
    palette = bytes([0, 0, 0]) + b"".join(bytes(rgb) for _, rgb in PALETTE)
    raw = b"".join(b"\x00" + bytes(lookup[ch] for ch in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + Chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 3, 0, 0, 0))
            + Chunk(b"PLTE", palette)
            + Chunk(b"tRNS", b"\x00")
            + Chunk(b"IDAT", zlib.compress(raw, 9))
            + Chunk(b"IEND", b""))


def IcoImage(rows):
    # A 4-bit DIB, bottom-up, followed by its 1-bit transparency mask; rows of
    # both are padded to whole 32-bit words.
    size = len(rows)
    xorStride = (size * 4 + 31) // 32 * 4
    andStride = (size + 31) // 32 * 4
    xorData = b""
    andData = b""
    for row in reversed(rows):
        indices = [INDEX.get(ch, 0) for ch in row]
        packed = bytes((indices[i] << 4) | indices[i + 1] for i in range(0, size, 2))
        xorData += packed.ljust(xorStride, b"\x00")
        bits = 0
        for ch in row:
            bits = (bits << 1) | (ch == TRANSPARENT)
        maskBytes = bits.to_bytes(size // 8, "big")
        andData += maskBytes.ljust(andStride, b"\x00")
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0,
                         len(xorData) + len(andData), 0, 0, 16, 0)
    palette = b"".join(bytes([b, g, r, 0]) for _, (r, g, b) in PALETTE)
    return header + palette + xorData + andData


def Ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    bodies = []
    for rows in images:
        body = IcoImage(rows)
        size = len(rows)
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(body), offset)
        offset += len(body)
        bodies.append(body)
    return out + b"".join(bodies)


def Svg(rows):
    # One path per colour, made of the runs of that colour in each row; crisp
    # edges keep the pixel-art look at any size.
    size = len(rows)
    runs = {}
    for y, row in enumerate(rows):
        x = 0
        while x < size:
            end = x
            while end < size and row[end] == row[x]:
                end += 1
            if row[x] != TRANSPARENT:
                runs.setdefault(row[x], []).append(f"M{x} {y}h{end - x}v1h{x - end}z")
            x = end
    paths = [f'<path fill="#%02x%02x%02x" d="{"".join(runs[letter])}"/>' % rgb
             for letter, rgb in PALETTE if letter in runs]
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            f'<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" '
            f'viewBox="0 0 {size} {size}" shape-rendering="crispEdges">\n'
            + "\n".join(paths) + "\n</svg>\n")


def Xpm(name, rows):
    # The grid's letters are the XPM's characters, the transparent one None.
    size = len(rows)
    used = [(letter, rgb) for letter, rgb in PALETTE if any(letter in row for row in rows)]
    lines = [f"{size} {size} {len(used) + 1} 1", f"{TRANSPARENT} c None"]
    lines += [f"{letter} c #%02X%02X%02X" % rgb for letter, rgb in used]
    lines += rows
    body = ",\n".join(f'    "{line}"' for line in lines)
    return f"inline const char* const {name}[] = {{\n{body}}};\n"


def WindowIcon(icon16, icon32):
    return ("// Made by make-icons.py from its drawings; run it again after changing them.\n"
            "// The window icon as XPM arrays: QImage reads these itself, without\n"
            "// looking through the image format plugins as it does for a PNG.\n"
            "#pragma once\n\n"
            "namespace varnoku {\n\n"
            "// clang-format off\n"
            + Xpm("kWindowIcon16", icon16) + "\n"
            + Xpm("kWindowIcon32", icon32)
            + "// clang-format on\n\n"
            "} // namespace varnoku\n")


def Main():
    outDir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    icon16 = Parse(ICON_16, 16)
    icon32 = Parse(ICON_32, 32)
    files = {
        "icon-16.png": Png(icon16),
        "icon-32.png": Png(icon32),
        # 48 is no whole multiple of 32: the 16 pixel drawing, tripled, keeps
        # every pixel square.
        "icon-48.png": Png(Scale(icon16, 3)),
        "icon-64.png": Png(Scale(icon32, 2)),
        "icon-128.png": Png(Scale(icon32, 4)),
        "icon-256.png": Png(Scale(icon32, 8)),
        "varnoku.ico": Ico([icon16, icon32]),
        "varnoku.svg": Svg(icon32).encode("utf-8"),
        "window_icon.h": WindowIcon(icon16, icon32).encode("utf-8"),
    }
    os.makedirs(outDir, exist_ok=True)
    for name, data in files.items():
        with open(os.path.join(outDir, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    Main()
