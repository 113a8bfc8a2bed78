#!/usr/bin/env bash
# grade over a class of 40 inverter-sized layouts (the bundled inverter and
# copies with a fault planted), each with a 10 ns simulation, on two workers
# and on one; whole command, pictures included. Needs an optimised
# quillmere-cli: /work/bin/qbb quillmere-cli (or scripts/bench.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${QUILL_CLI:-build-bench/app/cli/quillmere-cli}
[ -x "$cli" ] || { echo "build it first: /work/bin/qbb quillmere-cli"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/class"
for i in $(seq -w 1 40); do
  case $((10#$i % 4)) in
    0) cp data/inverter.msk "$dir/class/s$i.msk" ;;
    1) sed 's/^TITLE 2 51/REC(19,25,1,1,ME)\r\nTITLE 2 51/' data/inverter.msk > "$dir/class/s$i.msk" ;;
    2) sed 's/^REC(5,10,12,6,DN)/REC(5,10,12,5,DN)/' data/inverter.msk > "$dir/class/s$i.msk" ;;
    3) sed 's/^TITLE 2 51/REC(17,30,10,4,ME)\r\nREC(27,0,300,300,ME)\r\nTITLE 2 51/' data/inverter.msk > "$dir/class/s$i.msk" ;;
  esac
done
cp verify/tests/data/lvs/inverter.cir "$dir/ref.cir"
cat > "$dir/rubric.json" <<JSON
{"technology": "$(pwd)/data/default.rul", "reference": "ref.cir",
 "checks": [{"kind": "drc", "points": 2}, {"kind": "lvs", "points": 3},
  {"kind": "delay", "points": 2, "from": "in", "to": "out", "max": 30e-12, "simulation": {"model": "level3", "time": 10}},
  {"kind": "power", "points": 1, "max": 1e-4, "simulation": {"model": "level3", "time": 10}},
  {"kind": "area", "points": 1, "max": 1300}]}
JSON
for jobs in 2 1; do
  start=$(date +%s.%N)
  "$cli" grade "$dir/class" --rubric "$dir/rubric.json" --out "$dir/report$jobs" --jobs $jobs > /dev/null 2>&1
  end=$(date +%s.%N)
  printf 'grade, 40 layouts, --jobs %s: %.2f s\n' "$jobs" "$(echo "$end - $start" | bc)"
done
cmp "$dir/report1/grades.csv" "$dir/report2/grades.csv" && echo "the same report on one worker and on two"
