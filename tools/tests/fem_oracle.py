#!/usr/bin/env python3
"""The field solver judged by numpy and scipy on the same 120 x 100 problem.

usage: fem_oracle.py CLI WORKDIR
Exit 0 when every case agrees, 1 with the differences, 77 when numpy or
scipy is missing.
"""
import json
import os
import subprocess
import sys

try:
    import numpy as np
    import scipy.sparse as sp
    import scipy.sparse.linalg as spla
except ImportError as e:
    print("needs numpy and scipy:", e)
    sys.exit(77)

W, H = 120, 100


def run(cli, args):
    p = subprocess.run([cli, "fem", "--json"] + args, capture_output=True, text=True)
    if p.returncode not in (0, 1):
        raise SystemExit("fem failed: " + p.stderr)
    return json.loads(p.stdout)


def grid_csv(path):
    rows = [list(map(float, line.split(","))) for line in open(path).read().split("\n") if line.strip()]
    a = np.array(rows[::-1])  # row 0 is y = 1
    assert a.shape == (H, W), a.shape
    return a


def setup(conductors):
    v = np.zeros((H, W))
    fixed = np.zeros((H, W), bool)
    for c in conductors:
        v[c["y1"] - 1:c["y2"], c["x1"] - 1:c["x2"]] = c["voltage"]
        fixed[c["y1"] - 1:c["y2"], c["x1"] - 1:c["x2"]] = True
    return v, fixed


def jacobi(v, fixed, sweeps):
    v = v.copy()
    keep = v[fixed].copy()
    for _ in range(sweeps):
        n = v.copy()
        c = v
        # rows y = 2..98 (index 1..97)
        n[1:98, 1:119] = 0.25 * (c[1:98, 0:118] + c[1:98, 2:120] + c[0:97, 1:119] + c[2:99, 1:119])
        n[1:98, 0] = 0.25 * (c[1:98, 119] + c[1:98, 1] + c[0:97, 0] + c[2:99, 0])
        n[1:98, 119] = 0.25 * (c[1:98, 118] + c[1:98, 119] + c[0:97, 119] + c[2:99, 119])
        n[98, 1:119] = 0.25 * (c[98, 0:118] + c[98, 2:120] + c[97, 1:119] + c[98, 1:119])
        n[98, 0] = (c[97, 0] + c[97, 1] + c[98, 1]) / 3
        n[98, 119] = (c[97, 119] + c[97, 118] + c[98, 118]) / 3
        n[fixed] = keep
        v = n
    return v


def fixed_point(v0, fixed):
    """The sweep's fixed point: V = J(V) on every updated free point."""
    idx = lambda x, y: y * W + x  # 0-based
    rows, cols, vals = [], [], []
    b = np.zeros(W * H)
    flat = v0.reshape(-1)

    def add(r, x, y, w):
        k = idx(x, y)
        if fixed[y, x] or y in (0, H - 1):
            b[r] += w * flat[k]
        else:
            rows.append(r); cols.append(k); vals.append(-w)

    for y in range(H):
        for x in range(W):
            r = idx(x, y)
            rows.append(r); cols.append(r); vals.append(1.0)
            if fixed[y, x] or y in (0, H - 1):
                b[r] = flat[r]
                continue
            if y <= 97:
                nb = [((x - 1) % W if x > 0 else W - 1, y), (x + 1 if x < W - 1 else x, y), (x, y - 1), (x, y + 1)]
                for (qx, qy) in nb:
                    add(r, qx, qy, 0.25)
            elif x == 0:
                for (qx, qy) in [(0, 97), (1, 97), (1, 98)]:
                    add(r, qx, qy, 1 / 3)
            elif x == W - 1:
                for (qx, qy) in [(W - 1, 97), (W - 2, 97), (W - 2, 98)]:
                    add(r, qx, qy, 1 / 3)
            else:
                for (qx, qy) in [(x - 1, y), (x + 1, y), (x, y - 1), (x, y)]:
                    add(r, qx, qy, 0.25)
    A = sp.csr_matrix((vals, (rows, cols)), shape=(W * H, W * H))
    return spla.spsolve(A.tocsc(), b).reshape(H, W)


def main():
    cli, work = sys.argv[1], sys.argv[2]
    bad = []
    for args in (["--config", "two", "--v1", "1.5", "--v2", "0.7"], ["--config", "one-between"], ["--config", "one"]):
        info = run(cli, args + ["--sweeps", "0"])
        v0, fixed = setup(info["conductors"])
        v1 = max(abs(c["voltage"]) for c in info["conductors"])
        path = os.path.join(work, "grid.csv")
        run(cli, args + ["--sweeps", "2000", "--grid-csv", path])
        d = np.abs(grid_csv(path) - jacobi(v0, fixed, 2000)).max()
        if d > 1e-9:
            bad.append("%s: 2000 sweeps differ from numpy by %g V" % (args, d))
        run(cli, args + ["--converge", "--grid-csv", path])
        d = np.abs(grid_csv(path) - fixed_point(v0, fixed)).max()
        if d > 1e-6 * v1:
            bad.append("%s: converged grid differs from spsolve by %g V" % (args, d))
    for b in bad:
        print(b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
