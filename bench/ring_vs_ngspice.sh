#!/usr/bin/env bash
# Ring oscillators of 101 and 1001 stages (the long one folded into rows),
# 20 ns, Level 1: the whole simulate command (start, read, extract, run)
# against ngspice on our netlist of the same circuit (spice --capacitances
# engine) with ".tran 1p 20n", on the same machine, in one go. First the
# accuracy: the 101-stage ring's period at each step we time, against
# ngspice's at ".tran 0.1p"; a speed figure counts only where the period is
# within 2 %. Then, when bench_engine is there, its figures: device-terminal
# currents per second, time per simulated ns over 20 ns, two engines on two
# threads over one circuit.
# Usage: bench/ring_vs_ngspice.sh [quillmere-cli] [repetitions] [bench_engine]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build-bench/app/cli/quillmere-cli}
reps=${2:-3}
engine_bench=${3:-$(dirname "$cli")/../../bench/bench_engine}
steps="1 5"  # ps: the bundled rule file's DELT, and a coarser one
command -v ngspice > /dev/null || { echo "ngspice is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rules="$here/../data/default.rul"

for n in 101 1001; do
  python3 "$here/tools/make_ring.py" "$n" "$work/ring$n.msk"
  "$cli" spice "$work/ring$n.msk" "$work/ring$n.cir" --rules "$rules" --model level1 --flavour pspice --time 20 \
    --capacitances engine > /dev/null 2>&1
  sed -e 's/^\.TRAN .*/.tran 1p 20n/' "$work/ring$n.cir" > "$work/ring${n}_1p.cir"
done

# the netlist's number of the node named "out"
out=$(LC_ALL=C grep -a '^\* "out" corresponds to n' "$work/ring101.cir" | LC_ALL=C sed 's/.*corresponds to n.\([0-9]*\).*/\1/' | tr -d '\r')

# ngspice's period of the 101-stage ring at 0.1 ps: the third to the sixth rising edge
sed -e 's/^\.TRAN .*/.tran 0.1p 20n/' -e '/^\.PROBE/d' -e '/^\.PRINT/d' -e '/^\.END/d' "$work/ring101.cir" \
  > "$work/ref.cir"
cat >> "$work/ref.cir" << EOF
.meas tran ta WHEN v($out)=1.25 RISE=3
.meas tran tb WHEN v($out)=1.25 RISE=6
.END
EOF
ngspice -b "$work/ref.cir" > "$work/ref.log" 2>&1
ta=$(awk '$1 == "ta" { print $3 }' "$work/ref.log")
tb=$(awk '$1 == "tb" { print $3 }' "$work/ref.log")
ref=$(awk -v a="$ta" -v b="$tb" 'BEGIN { printf "%.6f", (b - a) / 3 * 1e9 }')
echo "101-stage ring, ngspice .tran 0.1p: period $ref ns"

declare -A ok
for st in $steps; do
  freq=$("$cli" simulate "$work/ring101.msk" --rules "$rules" --model level1 --time 20 --step "$st" --json 2> /dev/null |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["measurements"]["frequency"])')
  line=$(awk -v f="$freq" -v r="$ref" 'BEGIN { p = 1e9 / f; e = 100 * (p / r - 1);
    printf "%.4f %+.2f %s", p, e, (e < 2 && e > -2) ? "yes" : "no" }')
  read -r period err within <<< "$line"
  ok[$st]=$within
  echo "101-stage ring, ours at ${st} ps: period $period ns ($err % against ngspice; within 2 %: $within)"
done

cpu() {  # the least user+sys CPU seconds and the least wall seconds of reps runs
  local best_cpu="" best_wall=""
  for _ in $(seq "$reps"); do
    /usr/bin/time -f "%e %U %S" -o "$work/t" "$@" > /dev/null 2>&1 || true
    read -r wall user sys < "$work/t"
    local c
    c=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
    if [ -z "$best_cpu" ] || awk -v a="$c" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$c; fi
    if [ -z "$best_wall" ] || awk -v a="$wall" -v b="$best_wall" 'BEGIN { exit !(a < b) }'; then best_wall=$wall; fi
  done
  echo "$best_cpu $best_wall"
}

for n in 101 1001; do
  read -r theirs_cpu theirs_wall <<< "$(cpu ngspice -b "$work/ring${n}_1p.cir")"
  echo "$n-stage ring, ngspice -b (.tran 1p 20n): cpu ${theirs_cpu} s, wall ${theirs_wall} s"
  for st in $steps; do
    read -r ours_cpu ours_wall <<< "$(cpu "$cli" simulate "$work/ring$n.msk" --rules "$rules" --model level1 \
      --time 20 --step "$st")"
    awk -v n="$n" -v st="$st" -v a="$ours_cpu" -v b="$theirs_cpu" -v w="$ours_wall" -v x="$theirs_wall" \
      -v ok="${ok[$st]}" 'BEGIN { if (a < 0.001) a = 0.001; if (w < 0.001) w = 0.001;
      printf "%s-stage ring, quillmere-cli simulate at %s ps: cpu %.3f s, wall %.3f s: %.1fx faster (cpu), %.1fx (wall)%s\n",
        n, st, a, w, b / a, x / w, ok == "yes" ? "" : " (period not within 2 %: does not count)" }'
  done
done

if [ -x "$engine_bench" ]; then
  "$engine_bench" --benchmark_min_time=0.5 2>&1 | grep -E '^BM_'
else
  echo "bench_engine not found at $engine_bench: build it with the benchmarks for the engine figures"
fi
