#!/usr/bin/env bash
# The interconnect walk against KLayout's LayoutToNetlist connectivity and
# probe on the same 299568 boxes (bench/tools/make_mesh.py 316: one net of
# metal, via and metal2), reading excluded on both sides. Also checks that
# quillmere-cli interconnect lists the areas KLayout gives. Medians of RUNS
# runs (default 3).
# Usage: bench/interconnect_vs_klayout.sh [build-bench folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-bench}
runs=${RUNS:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v klayout >/dev/null || { echo "klayout is not installed: scripts/install-deps.sh installs it"; exit 1; }
bench=$build/bench/bench_netanalysis
cli=$build/app/cli/quillmere-cli
[ -x "$bench" ] || { echo "no $bench: /work/bin/qbb bench_netanalysis"; exit 1; }

msk=$work/mesh.msk
python3 "$here/tools/make_mesh.py" 316 "$msk"
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

theirs=$(for i in $(seq "$runs"); do
  klayout -b -r "$root/verify/tests/data/klayout_net.py" -rd infile="$msk" -rd seed=1,1 | tee "$work/klayout.txt" |
    awk '/^TIME/ {print $2}'; done | median)
ours=$("$bench" --benchmark_filter='BM_InterconnectMesh/316$' --benchmark_repetitions=$(( runs < 2 ? 2 : runs )) \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '/_median/ {print $3 / 1000}')

echo "KLayout per layer (shapes, area):"
grep '^LAYER' "$work/klayout.txt"
if [ -x "$cli" ]; then
  echo "quillmere-cli interconnect per layer (boxes, area):"
  "$cli" interconnect "$msk" --at 1,1 --json 2>/dev/null | python3 -c '
import json, sys
j = json.load(sys.stdin)
s = {}
for b in j["boxes"]:
    c, a = s.get(b["layer"], (0, 0))
    s[b["layer"]] = (c + 1, a + (b["x2"] - b["x1"]) * (b["y2"] - b["y1"]))
for k in ("ME", "VI", "M2"):
    print("LAYER %s %d %d" % (k, *s.get(k, (0, 0))))'
fi
printf "%-40s %10s\n" "interconnect walk, 299568 boxes" "seconds"
printf "%-40s %10.3f\n" "KLayout LayoutToNetlist + probe_net" "$theirs"
printf "%-40s %10.3f\n" "ours (searchInterconnect)" "$ours"
printf "%-40s %10.3f\n" "ratio ours / KLayout" "$(echo "$ours / $theirs" | bc -l)"
