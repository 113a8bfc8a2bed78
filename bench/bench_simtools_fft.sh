#!/bin/sh
# ComputeFFT (mean, window, transform, magnitudes) against numpy's same
# spectrum with the window precomputed, at N = 256, 1024 and 4096, in one go.
# Run from the repository root after scripts/bench.sh has built bench/.
set -e
BIN=${BIN:-build-bench/bench/bench_simtools}
PY=/usr/bin/python3
[ -x "$BIN" ] || { echo "build $BIN first (/work/bin/qbb bench_simtools or scripts/bench.sh)"; exit 2; }
"$PY" -c "import numpy" 2>/dev/null || { echo "python3-numpy is missing (scripts/install-deps.sh)"; exit 2; }
echo "== ComputeFFT (columns: wall, CPU)"
"$BIN" --benchmark_filter=BM_ComputeFFT --benchmark_repetitions=5 --benchmark_report_aggregates_only=true 2>/dev/null |
  grep -E "median" || "$BIN" --benchmark_filter=BM_ComputeFFT
echo "== numpy rfft (mean, window, rfft, magnitudes), CPU time"
"$PY" - <<'PY'
import time
import timeit
import numpy as np
rng = np.random.default_rng(7)
for n in (256, 1024, 4096):
    s = rng.uniform(0, 2.5, n)
    i = np.arange(n)
    a = 2 * np.pi * (i + n / 2) / n
    w = 0.42 + 0.5 * np.cos(a) + 0.08 * np.cos(2 * a)
    f = lambda: np.abs(np.fft.rfft((s - s.mean()) * w)) / (n / 2)
    t = timeit.Timer(f, timer=time.process_time)
    k, _ = t.autorange()
    best = min(t.repeat(5, k)) / k
    print("numpy N=%d: %.2f us" % (n, best * 1e6))
PY
