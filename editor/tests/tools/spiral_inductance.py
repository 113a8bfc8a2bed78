#!/usr/bin/env python3
"""Partial-inductance sum of a square spiral drawn by the inductor generator.

Arguments: turns width spacing hollow thickness (the last four in um).
Prints the inductance in nH. Each bar of the spiral's centre line is a
rectangular conductor (self term, bar formula); every two parallel bars
couple as filaments (mutual term), signed by the directions of their currents;
perpendicular bars do not couple.
"""
import sys

import numpy as np

MU0 = 4e-7 * np.pi


def segments(n, w, s, m):
    """Centre-line segments (x1, y1, x2, y2) in um, in the order the current runs."""
    segs = []
    for k in range(n):
        c = m + k * (w + s) - w / 2  # half-side of turn k's centre line
        nxt = c + w + s
        segs.append((-c, -c + w + s, -c, c))        # left, upward
        segs.append((-c, c, c, c))                  # top, to the right
        segs.append((c, c, c, -c))                  # right, downward
        segs.append((c, -c, -nxt if k < n - 1 else -c - w / 2 - s, -c))  # bottom, to the left
    return np.array(segs, dtype=float)


def self_l(length, w, t):
    """Partial self inductance of a rectangular bar (H), lengths in m."""
    return MU0 / (2 * np.pi) * length * (np.log(2 * length / (w + t)) + 0.5 + 0.2235 * (w + t) / length)


def g(u, d):
    return u * np.arcsinh(u / d) - np.sqrt(u * u + d * d)


def mutual(a1, a2, b1, b2, d):
    """Parallel filaments along one axis over [a1, a2] and [b1, b2], d apart (H)."""
    return MU0 / (4 * np.pi) * (g(a2 - b1, d) - g(a2 - b2, d) - g(a1 - b1, d) + g(a1 - b2, d))


def inductance(n, w, s, m, t):
    segs = segments(n, w, s, m) * 1e-6
    w, t = w * 1e-6, t * 1e-6
    horiz = np.isclose(segs[:, 1], segs[:, 3])
    total = 0.0
    for i, a in enumerate(segs):
        ha = horiz[i]
        da = np.sign((a[2] - a[0]) if ha else (a[3] - a[1]))
        alo, ahi = sorted((a[0], a[2]) if ha else (a[1], a[3]))
        total += self_l(ahi - alo, w, t)
        for j, b in enumerate(segs):
            if j == i or horiz[j] != ha:
                continue
            db = np.sign((b[2] - b[0]) if ha else (b[3] - b[1]))
            blo, bhi = sorted((b[0], b[2]) if ha else (b[1], b[3]))
            d = abs(a[1] - b[1]) if ha else abs(a[0] - b[0])
            if d == 0:
                continue  # pieces of one line: never parallel neighbours in a spiral
            total += da * db * mutual(alo, ahi, blo, bhi, d)
    return total


if __name__ == "__main__":
    n = int(sys.argv[1])
    w, s, m, t = (float(v) for v in sys.argv[2:6])
    print("%.6f" % (inductance(n, w, s, m, t) * 1e9))
