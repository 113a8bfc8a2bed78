#!/usr/bin/env python3
"""Writes a metal/metal2 mesh of N x N cells, one net: in each cell a metal
segment along x, a metal2 segment along y and the via where they cross. The
segments of a line abut end to end, so no two boxes overlap and no two boxes
of a layer meet only at a corner. 3 N^2 boxes (N = 316: 299568).
Usage: make_mesh.py N OUT.msk [PITCH]"""
import sys


def main():
    n, out = int(sys.argv[1]), sys.argv[2]
    pitch = int(sys.argv[3]) if len(sys.argv) > 3 else 24
    name = out.split("/")[-1]
    lines = ["VERSION 10/12/2025 12:00:00", "FIG #" + name]
    for j in range(n):
        for i in range(n):
            x, y = i * pitch, j * pitch
            lines.append("REC(%d,%d,%d,2,ME)" % (x, y, pitch))
            lines.append("REC(%d,%d,2,2,VI)" % (x, y))
            lines.append("REC(%d,%d,2,%d,M2)" % (x, y, pitch))
    lines.append("FFIG " + name)
    with open(out, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp1252"))


if __name__ == "__main__":
    main()
