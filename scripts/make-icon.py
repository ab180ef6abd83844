#!/usr/bin/env python3
"""Draws the application icon (256x256 RGBA PNG) into cmd/vellumix/icon.png.

A sheet of paper with rounded corners holding a small mind map: a central
node linked to three others. Standard library only; 4x4 supersampling for
smooth edges."""
import math, os, struct, zlib

N, S = 256, 4
nodes = [(128, 128, 30), (58, 70, 18), (200, 76, 18), (150, 204, 20)]
ink, paper, edge = (52, 64, 148), (253, 248, 236), (36, 44, 110)

def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)

def sample(x, y):
    # Rounded square of paper with a dark rim; transparent outside.
    r, m = 44, 10
    cx, cy = min(max(x, m + r), N - m - r), min(max(y, m + r), N - m - r)
    d = math.hypot(x - cx, y - cy)
    if d > r:
        return None
    colour = edge if d > r - 8 else paper
    for (ax, ay, _) in nodes[1:]:
        if seg_dist(x, y, 128, 128, ax, ay) < 5:
            colour = ink
    for (nx, ny, nr) in nodes:
        dd = math.hypot(x - nx, y - ny)
        if dd < nr:
            colour = ink if dd > nr - 7 else (255, 214, 102)
    return colour

rows = bytearray()
for y in range(N):
    rows.append(0)
    for x in range(N):
        acc, hits = [0, 0, 0], 0
        for sy in range(S):
            for sx in range(S):
                c = sample(x + (sx + 0.5) / S, y + (sy + 0.5) / S)
                if c:
                    hits += 1
                    for i in range(3):
                        acc[i] += c[i]
        if hits:
            rows += bytes([acc[0] // hits, acc[1] // hits, acc[2] // hits, 255 * hits // (S * S)])
        else:
            rows += bytes(4)

def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
out = os.path.join(os.path.dirname(__file__), "..", "cmd", "vellumix", "icon.png")
with open(out, "wb") as f:
    f.write(png)
