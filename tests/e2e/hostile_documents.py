#!/usr/bin/env python3
"""Writes hostile documents for the printer application's end-to-end test.

  hostile_documents.py RECEIPT.pwg DIR

DIR receives tiny PNG pictures of huge dimensions (1x100000, 10x2000 and
18900x18900 pixels, flat gray, a few hundred bytes to a few hundred KB) and
PWG raster streams made from RECEIPT.pwg (one 8-bit page) whose header
claims more rows than the stream carries: 200000 and 1200000 rows (longer
than any media) and 5000 rows (within the default media, so the stream ends
inside the page).
"""
import struct
import sys
import zlib


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def flat_png(width, height, gray=0):
    z = zlib.compressobj(9)
    row = b"\0" + bytes([gray]) * width
    parts = []
    step = max(1, (1 << 20) // len(row))
    for y in range(0, height, step):
        parts.append(z.compress(row * min(step, height - y)))
    parts.append(z.flush())
    header = struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", b"".join(parts)) + chunk(b"IEND", b"")


# cupsHeight in a version-2 PWG stream: after the 4-byte sync word, 256
# bytes of strings and 116 bytes of fields before cupsWidth.
HEIGHT_OFFSET = 4 + 256 + 116 + 4


def claiming_rows(pwg, rows):
    return pwg[:HEIGHT_OFFSET] + struct.pack(">I", rows) + pwg[HEIGHT_OFFSET + 4:]


def main():
    pwg = open(sys.argv[1], "rb").read()
    out = sys.argv[2]
    assert pwg[:4] == b"RaS2" and struct.unpack(">I", pwg[HEIGHT_OFFSET - 4:HEIGHT_OFFSET])[0] == 576, "not a 576-dot PWG page"
    docs = {
        "tall-1x100000.png": flat_png(1, 100000),
        "strip-10x2000.png": flat_png(10, 2000),
        "square-18900.png": flat_png(18900, 18900, 255),
        "claims-200000-rows.pwg": claiming_rows(pwg, 200000),
        "claims-1200000-rows.pwg": claiming_rows(pwg, 1200000),
        "cut-inside-page.pwg": claiming_rows(pwg, 5000),
    }
    for name, data in docs.items():
        with open(f"{out}/{name}", "wb") as f:
            f.write(data)
        print(f"{name}: {len(data)} bytes")


if __name__ == "__main__":
    main()
