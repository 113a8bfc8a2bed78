#!/usr/bin/env python3
"""Writes a layout of about BOXES boxes by tiling one cell in a square
array, the cells GAP lambda apart (0: abutting, so rails and wells merge).
Usage: tile_layout.py CELL.msk BOXES GAP OUT.msk"""
import re
import sys


def main():
    cell, boxes, gap, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
    text = open(cell, "rb").read().decode("cp1252")
    recs = [tuple(m.groups()) for m in re.finditer(r"REC\((-?\d+),(-?\d+),(\d+),(\d+),(\w\w)(?:,(-?\d+))?\)", text)]
    xs = [int(r[0]) for r in recs] + [int(r[0]) + int(r[2]) for r in recs]
    ys = [int(r[1]) for r in recs] + [int(r[1]) + int(r[3]) for r in recs]
    w, h = max(xs) - min(xs) + gap, max(ys) - min(ys) + gap
    cells = max(1, boxes // len(recs))
    cols = 1
    while cols * cols < cells:
        cols += 1
    lines = ["VERSION 10/12/2025 12:00:00", "FIG #" + out.split("/")[-1]]
    for k in range(cells):
        dx, dy = (k % cols) * w, (k // cols) * h
        for x, y, bw, bh, code, value in recs:
            v = "," + value if value else ""
            lines.append("REC(%d,%d,%s,%s,%s%s)" % (int(x) + dx, int(y) + dy, bw, bh, code, v))
    lines.append("FFIG " + out.split("/")[-1])
    open(out, "wb").write(("\r\n".join(lines) + "\r\n").encode("cp1252"))


if __name__ == "__main__":
    main()
