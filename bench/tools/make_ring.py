#!/usr/bin/env python3
"""Writes an odd ring oscillator of N stages (N-1 inverters and the enable
NAND) by repeating one inverter stage of data/ring5.msk, for the benchmarks
that need a large ring. A ring longer than one row (--row repeated stages,
default 100) is folded into rows stacked upwards: each row has its own rails
and well, metal2 in the gap above a row carries its last output to the first
input of the next, and the feedback from the last row runs down the left
edge to the first inverter. Usage: make_ring.py STAGES OUT.msk [ring5.msk] [--row K]"""
import re
import sys
from pathlib import Path

PITCH = 18       # one repeated inverter stage
ROW_PITCH = 84   # rows: 0..69 for the cells, metal2 of the hand-over at 75..79


def read_ring5(src):
    lines = src.read_bytes().decode("cp1252").replace("\r\n", "\n").split("\n")
    boxes, labels = [], []
    i = 0
    while i < len(lines):
        line = lines[i]
        m = re.match(r"REC\((-?\d+),(-?\d+),(\d+),(\d+),(\w\w)(?:,(-?\d+))?\)", line)
        if m:
            boxes.append([int(m[1]), int(m[2]), int(m[3]), int(m[4]), m[5], m[6]])
        elif line.startswith("TITLE"):
            t = re.match(r"TITLE (-?\d+) (-?\d+)  #(.*)", line)
            labels.append([int(t[1]), int(t[2]), t[3], lines[i + 1]])
            i += 1
        i += 1
    return boxes, labels


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--row")]
    per_row = 100
    for a in sys.argv[1:]:
        if a.startswith("--row="):
            per_row = int(a.split("=", 1)[1])
    stages = int(args[0])
    out = args[1]
    src = Path(args[2] if len(args) > 2 else Path(__file__).resolve().parents[2] / "data" / "ring5.msk")
    if stages < 5 or stages % 2 == 0:
        sys.exit("the ring needs an odd number of stages, at least 5")
    if per_row < 2:
        sys.exit("a row holds at least 2 repeated stages")
    boxes, labels = read_ring5(src)
    repeats = stages - 3
    counts = []
    while repeats > 0 or not counts:
        counts.append(min(per_row, repeats))
        repeats -= counts[-1]
    rows = len(counts)
    last_extra = (counts[-1] - 2) * PITCH  # how far the last inverter and the NAND move
    width = max(109 + last_extra, max(46 + PITCH * (k - 1) + 8 for k in counts))

    out_boxes = []
    for r, count in enumerate(counts):
        y0 = r * ROW_PITCH
        first, last = r == 0, r == rows - 1
        for x, y, w, h, code, value in boxes:
            full = x < 24 and x + w > 77
            if full and code == "M2":
                continue  # the feedback is laid below
            if full:  # rails and well run the whole width
                out_boxes.append([x, y + y0, width - x, h, code, value])
            elif x < 24:  # the first inverter and the feedback's left end
                if first and not (code == "M2" and x == 1):
                    out_boxes.append([x, y + y0, w, h, code, value])
            elif x < 42:  # the repeated inverter
                for k in range(count):
                    out_boxes.append([x + k * PITCH, y + y0, w, h, code, value])
            elif x < 60:  # replaced by the repeats
                continue
            elif last:  # the last inverter and the NAND
                if code == "M2":
                    continue
                out_boxes.append([x + last_extra, y + y0, w, h, code, value])
        if not last:
            # the row's last output climbs to the gap and runs left to the next row's input
            xv = 42 + PITCH * (count - 1)
            out_boxes += [[xv + 1, y0 + 32, 2, 2, "VI", None], [xv, y0 + 31, 4, 48, "M2", None],
                          [12, y0 + 75, xv + 4 - 12, 4, "M2", None],
                          [12, y0 + 75, 4, ROW_PITCH - 75 + 35, "M2", None],
                          [13, y0 + ROW_PITCH + 32, 2, 2, "VI", None],
                          [12, y0 + ROW_PITCH + 31, 16, 4, "ME", None]]
    # the feedback: from the NAND's output up to the gap above the last row,
    # left to the edge and down to the first inverter's input
    yl = (rows - 1) * ROW_PITCH
    xo = 92 + last_extra
    out_boxes += [[xo, yl + 35, 4, 44, "M2", None],
                  [1, yl + 75, xo + 4 - 1, 4, "M2", None], [1, 31, 4, yl + 75 + 4 - 31, "M2", None]]

    out_labels = []
    for x, y, text, prop in labels:
        if 42 <= x < 60:
            continue
        if text in ("vdd", "vss"):
            for r in range(rows):
                out_labels.append([width - 3, y + r * ROW_PITCH, text, prop])
            continue
        if x >= 60:
            x += last_extra
            y += yl
        out_labels.append([x, y, text, prop])
    xs = [b[0] for b in out_boxes] + [b[0] + b[2] for b in out_boxes]
    ys = [b[1] for b in out_boxes] + [b[1] + b[3] for b in out_boxes]
    text = [f"VERSION 01/01/2026 00:00:00", f"FIG #{out}", f"BB({min(xs)},{min(ys)},{max(xs)},{max(ys)})", "SIMU #20.00"]
    for x, y, w, h, code, value in out_boxes:
        text.append(f"REC({x},{y},{w},{h},{code}" + (f",{value})" if value is not None else ")"))
    for x, y, t, prop in out_labels:
        text += [f"TITLE {x} {y}  #{t}", prop]
    text.append(f"FFIG {out}")
    Path(out).write_bytes(("\r\n".join(text) + "\r\n").encode("cp1252"))


if __name__ == "__main__":
    main()
