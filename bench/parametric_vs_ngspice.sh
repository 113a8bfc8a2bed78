#!/usr/bin/env bash
# The parametric analysis against ngspice, in one go: an 8-point temperature
# sweep (-33..107 by 20 degrees C) of the 101-stage ring, 20 ns at 1 ps,
# Level 1. Ours is the whole command (start, read, extract, 8 runs) with
# --jobs 1 and --jobs 2; theirs a foreach loop of the same 8 transients over
# our exported netlist in one ngspice process. First the accuracy: the
# ring's frequency at each temperature, ours against ngspice's. The two
# temperature laws differ (ours shifts the threshold by 2 mV per degree and
# scales the mobility by T^-1.5), so a speed figure counts where the run at
# the models' common nominal 27 degrees C is within 2 %; the others are
# listed to show how far the laws part.
# Usage: bench/parametric_vs_ngspice.sh [quillmere-cli] [repetitions]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cli=${1:-$here/../build-bench/app/cli/quillmere-cli}
reps=${2:-3}
command -v ngspice > /dev/null || { echo "ngspice is not installed"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rules="$here/../data/default.rul"
temps="-33 -13 7 27 47 67 87 107"

python3 "$here/tools/make_ring.py" 101 "$work/ring.msk"
"$cli" spice "$work/ring.msk" "$work/ring.cir" --rules "$rules" --model level1 --flavour pspice --time 20 \
  --capacitances engine > /dev/null 2>&1
out=$(LC_ALL=C grep -a '^\* "out" corresponds to n' "$work/ring.cir" | LC_ALL=C sed 's/.*corresponds to n.\([0-9]*\).*/\1/' | tr -d '\r')

# the 8 transients in one ngspice run, each measuring the period (second to fourth rising edge)
sed -e '/^\.TRAN/d' -e '/^\.PROBE/d' -e '/^\.PRINT/d' -e '/^\.END/d' "$work/ring.cir" > "$work/loop.cir"
cat >> "$work/loop.cir" << EOF
.control
foreach t $temps
  option temp=\$t
  tran 1p 20n
  meas tran ta WHEN v($out)=1.25 RISE=2
  meas tran tb WHEN v($out)=1.25 RISE=4
  let f = 2 / (tb - ta)
  echo "freq \$t \$&f"
end
quit
.endc
.END
EOF
ngspice -b "$work/loop.cir" > "$work/loop.log" 2>&1 || true
args=(parametric "$work/ring.msk" --rules "$rules" --sweep temperature --from -33 --to 107 --by 20 --measure frequency
      --node out --model level1 --time 20 --step 1)
"$cli" "${args[@]}" --jobs 2 --json > "$work/ours.json" 2> /dev/null
python3 - "$work/loop.log" "$work/ours.json" > "$work/accuracy" << 'EOF'
import json, sys
theirs = {}
for line in open(sys.argv[1]):
    p = line.split()
    if len(p) == 3 and p[0] == "freq":
        theirs[float(p[1])] = float(p[2])
ours = json.load(open(sys.argv[2]))["points"]
ok = len(ours) == 8
for pt in ours:
    f = (pt["y"] or 0) * 1e9
    g = theirs.get(pt["x"], 0)
    e = 100 * (f / g - 1) if g else float("inf")
    if pt["x"] == 27:
        ok = ok and abs(e) < 2
    print(f"  {pt['x']:6.1f} C: ours {f / 1e6:8.2f} MHz, ngspice {g / 1e6:8.2f} MHz ({e:+.2f} %)")
print("at 27 C within 2 %:", "yes" if ok else "no")
EOF
echo "101-stage ring, 8-point temperature sweep, frequency of out:"
cat "$work/accuracy"
within=$(tail -1 "$work/accuracy" | awk '{ print $NF }')
one=$("$cli" "${args[@]}" --jobs 1 2> /dev/null)
two=$("$cli" "${args[@]}" --jobs 2 2> /dev/null)
[ "$one" = "$two" ] && echo "--jobs 1 and --jobs 2 print the same bytes" || echo "--jobs 1 and --jobs 2 DIFFER"

best() {  # the least wall seconds of reps runs
  local b=""
  for _ in $(seq "$reps"); do
    /usr/bin/time -f "%e" -o "$work/t" "$@" > /dev/null 2>&1 || true
    local w
    w=$(cat "$work/t")
    if [ -z "$b" ] || awk -v a="$w" -v b="$b" 'BEGIN { exit !(a < b) }'; then b=$w; fi
  done
  echo "$b"
}
theirs=$(best ngspice -b "$work/loop.cir")
j1=$(best "$cli" "${args[@]}" --jobs 1)
j2=$(best "$cli" "${args[@]}" --jobs 2)
awk -v t="$theirs" -v a="$j1" -v b="$j2" -v ok="$within" 'BEGIN {
  if (a < 0.001) a = 0.001; if (b < 0.001) b = 0.001;
  printf "ngspice foreach (8 x .tran 1p 20n): wall %.3f s\n", t
  printf "quillmere-cli parametric --jobs 1: wall %.3f s (%.1fx ngspice), %.1f runs/s\n", a, t / a, 8 / a
  printf "quillmere-cli parametric --jobs 2: wall %.3f s (%.1fx ngspice), %.1f runs/s; %.2fx --jobs 1%s\n",
    b, t / b, 8 / b, a / b, ok == "yes" ? "" : " (frequencies not within 2 %: does not count)" }'
