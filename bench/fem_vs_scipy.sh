#!/bin/sh
# The field solver against numpy and scipy on the window's grid, in one go:
# 2000 literal sweeps against numpy's vectorised sweeps, and the converged
# solve against scipy's sparse direct solve of the same equations (matrix
# built beforehand, solve only), with the largest difference of the grids.
# Run from the repository root after building bench_tools (/work/bin/qbb
# bench_tools) and quillmere-cli.
set -e
BIN=${BIN:-build-bench/bench/bench_tools}
CLI=${CLI:-build/app/cli/quillmere-cli}
PY=/usr/bin/python3
[ -x "$BIN" ] || { echo "build $BIN first"; exit 2; }
[ -x "$CLI" ] || { echo "build $CLI first"; exit 2; }
"$PY" -c "import numpy, scipy" 2>/dev/null || { echo "python3-numpy and python3-scipy are missing (scripts/install-deps.sh)"; exit 2; }
echo "== ours (columns: wall, CPU)"
"$BIN" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "median|iterations" ||
  "$BIN"
echo "== numpy / scipy, CPU time, best of 5"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
"$PY" - "$CLI" "$WORK" <<'PY'
import sys, os, time, json, subprocess
sys.path.insert(0, "tools/tests")
import numpy as np
import scipy.sparse.linalg as spla
import fem_oracle as o

cli, work = sys.argv[1], sys.argv[2]

def best(f, n=5):
    t = []
    for _ in range(n):
        s = time.process_time(); r = f(); t.append(time.process_time() - s)
    return min(t), r

captured = {}
real_spsolve = spla.spsolve
def spsolve(A, b):
    captured["A"], captured["b"] = A, b
    return real_spsolve(A, b)
o.spla.spsolve = spsolve

for name, args in (("one", ["--config", "one"]), ("two", ["--config", "two"]), ("one-between", ["--config", "one-between"])):
    info = o.run(cli, args + ["--sweeps", "0"])
    v0, fixed = o.setup(info["conductors"])
    exact = o.fixed_point(v0, fixed)
    A, b = captured["A"].tocsc(), captured["b"]
    t_solve, _ = best(lambda: real_spsolve(A, b))
    free = int((~fixed).sum() - (~fixed[0]).sum() - (~fixed[-1]).sum())
    path = os.path.join(work, "g.csv")
    o.run(cli, args + ["--converge", "--grid-csv", path])
    d = np.abs(o.grid_csv(path) - exact).max()
    line = "%-12s spsolve %.1f ms (%d free points); fem --converge differs by %.2g V" % (name, t_solve * 1e3, free, d)
    if name == "one":
        t_sweeps, _ = best(lambda: o.jacobi(v0, fixed, 2000), 3)
        line += "; numpy 2000 sweeps %.1f ms" % (t_sweeps * 1e3)
    print(line)
PY
