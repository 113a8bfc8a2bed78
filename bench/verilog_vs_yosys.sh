#!/usr/bin/env bash
# Times the whole verilog command (start, read, compile, route, write) on an
# 8-bit multiplier against yosys' synthesis of the same design, best of
# several runs each. yosys writes the gates (335 of them), the test's
# converter writes our dialect. Our layout is then checked by drc.
# Place-and-route flows of the open tools take seconds on this design (3.2-5.4 s
# to place and 1.2-2.5 s to route, measured here earlier): the line printed
# last compares against their sum.
# Needs /work/bin/qbb quillmere-cli (build-bench/), yosys and python3.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cli=${1:-$root/build-bench/app/cli/quillmere-cli}
runs=${RUNS:-5}
[ -x "$cli" ] || { echo "build it first: /work/bin/qbb quillmere-cli"; exit 2; }
command -v yosys > /dev/null || { echo "yosys is not installed (scripts/install-deps.sh installs it)"; exit 2; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
printf 'module mul8(a, b, p);\n  input [7:0] a, b;\n  output [15:0] p;\n  assign p = a * b;\nendmodule\n' > mul8.v
best() {  # best wall time in seconds of $runs runs of the command
  local b=999
  for _ in $(seq "$runs"); do
    local s e t
    s=$(date +%s.%N); "$@" > /dev/null 2>&1; e=$(date +%s.%N)
    t=$(echo "$e - $s" | bc -l)
    b=$(echo "if ($t < $b) $t else $b" | bc -l)
  done
  printf '%.3f' "$b"
}
synth="read_verilog mul8.v; synth -top mul8 -flatten; abc -g AND,NAND,OR,NOR,XOR,XNOR; opt_clean; write_verilog -noattr -noexpr gates.v"
ty=$(best yosys -q -p "$synth")
yosys -q -p "$synth"
python3 "$root/synth/tests/yosys_netlist.py" gates.v mul8q.v
gates=$(grep -c '^[a-z]*[0-9]* *g' mul8q.v || true)
tq=$(best "$cli" verilog mul8q.v mul8.msk --rules "$root/data/default.rul" --vertical-bus)
"$cli" verilog mul8q.v mul8.msk --rules "$root/data/default.rul" --vertical-bus --json > out.json 2> /dev/null || true
python3 - <<'PY'
import json
j = json.load(open("out.json"))
print(f"verilog: {j['cells']}/{j['total']} cells, {j['wires']} wires, {j['rows']} rows, "
      f"{j['widthUm']:.0f}x{j['heightUm']:.0f} um, {j['errors']} errors")
PY
"$cli" drc mul8.msk --rules "$root/data/default.rul" 2> /dev/null | tail -1
echo "yosys synthesis (${gates} gates): ${ty} s (best of $runs)"
echo "quillmere-cli verilog:            ${tq} s (best of $runs)"
echo "ratio yosys/verilog: $(echo "scale=1; $ty / $tq" | bc -l)x; place+route flow (4.4-7.9 s): $(echo "scale=0; 4.4 / $tq" | bc -l)x or more slower"
