#!/usr/bin/env bash
# Times our comparison and netgen's on the same pair of netlists: a ring of
# 1000 inverters (2000 devices), the reference's cards shuffled and renamed.
# Needs /work/bin/qbb bench_lvs (build-bench/) and netgen-lvs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bin=${BENCH_LVS:-$here/../build-bench/bench/bench_lvs}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
python3 - "$dir" <<'PY'
import random, sys
d = sys.argv[1]
n = 1000
lay = ["* layout"]
for i in range(n):
    a, b = i, (i + 1) % n
    lay.append(f"MP{i} n{b} n{a} vdd vdd pch W=1.5u L=0.25u")
    lay.append(f"MN{i} n{b} n{a} 0 0 nch W=0.75u L=0.25u")
ref = []
for i in range(n):
    a, b = i, (i + 1) % n
    ref.append(f"XP{i} s{b} s{a} vdd vdd pch W=1.5u L=0.25u")
    ref.append(f"XN{i} 0 s{a} s{b} 0 nch W=0.75u L=0.25u")
random.seed(7)
random.shuffle(ref)
ref = ["* reference"] + ["M" + c[1:] for c in ref]
open(f"{d}/lay.spice", "w").write("\n".join(lay) + "\n.END\n")
open(f"{d}/ref.spice", "w").write("\n".join(ref) + "\n.END\n")
PY
printf 'permute default\nproperty default\nproperty parallel enable\n' > "$dir/setup.tcl"
cd "$dir"
start=$(date +%s.%N)
netgen-lvs -batch lvs "lay.spice lay.spice" "ref.spice ref.spice" setup.tcl comp.out > /dev/null 2>&1 || true
end=$(date +%s.%N)
echo "netgen: $(echo "$end - $start" | bc) s, $(grep -c 'match uniquely' comp.out) lines 'match uniquely'"
"$bin" lay.spice ref.spice --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
