#!/usr/bin/env python3
"""Draws the program's icon (a coin with a T on it, as ui/icons.cpp draws it)
into the PNG files of the hicolor theme under config/icons/. Plain Python, no
imaging library: run it again after changing the picture."""
import math
import struct
import zlib
from pathlib import Path

SIZES = (16, 22, 24, 32, 48, 64, 128, 256)
FILL = (0xE8, 0xC3, 0x4A)
RIM = (0x8A, 0x6D, 0x1A)
LETTER = (0x6B, 0x53, 0x10)
SAMPLES = 4  # per pixel and axis


def colour_at(x, y):
    """The picture on its 32 x 32 canvas; None outside it."""
    if 10 - 1.75 <= y <= 10 + 1.75 and 10 <= x <= 22:  # the bar of the T
        return LETTER
    if 16 - 1.75 <= x <= 16 + 1.75 and 10 <= y <= 24:  # its stem
        return LETTER
    r = math.hypot(x - 16, y - 16)
    if r <= 13:
        return FILL
    if r <= 15:  # the rim, 2 wide on the circle of radius 14
        return RIM
    return None


def render(size):
    rows = []
    scale = 32 / size
    for py in range(size):
        row = bytearray([0])
        for px in range(size):
            acc = [0, 0, 0, 0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    c = colour_at((px + (sx + 0.5) / SAMPLES) * scale,
                                  (py + (sy + 0.5) / SAMPLES) * scale)
                    if c:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 1
            n = acc[3]
            if n:
                row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255 * n // SAMPLES ** 2])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


def main():
    out = Path(__file__).resolve().parent.parent / "config" / "icons"
    out.mkdir(parents=True, exist_ok=True)
    for size in SIZES:
        (out / f"tellaro-{size}.png").write_bytes(png(size, render(size)))


if __name__ == "__main__":
    main()
