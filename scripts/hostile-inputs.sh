#!/usr/bin/env bash
# Runs a fixed set of hostile inputs through every command of the batch
# program given (normally the sanitizer build): files that are not what
# they claim, cut short, binary, endless or beyond the tables; coordinates
# at the 32-bit limits; rule values at 0, -7, 1e30 and typed wrong; odd
# options and outputs that cannot be written. Every run must end by itself
# with 0, 1 or 2 and without a sanitizer report; some must give a given code.
#   scripts/hostile-inputs.sh build-asan/app/cli/quillmere-cli
set -uo pipefail
cd "$(dirname "$0")/.."
cli=$(realpath "${1:-build-asan/app/cli/quillmere-cli}")
data=$(realpath data)
export QUILLMERE_DATA=$data
export ASAN_OPTIONS=${ASAN_OPTIONS:-exitcode=86:detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1:exitcode=87}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# --- the inputs
cp "$data/inverter.msk" inv.msk
cp "$data/default.rul" ok.rul
printf 'REC(0,0,5,5,ME)\r\n\0\0\0' > nul.msk
: > empty.msk
tr '\n' '\r' < <(tr -d '\r' < inv.msk) > cr.msk
head -c $(( $(wc -c < inv.msk) / 2 )) inv.msk > cut.msk
{
  printf 'VERSION x\r\nBB(-2147483648,-2147483648,2147483647,2147483647)\r\n'
  printf 'REC(2147483640,0,7,7,ME)\r\nREC(-2147483648,-2147483648,2147483647,1,PO)\r\n'
  printf 'REC(-2147483648,0,1,1,ME)\r\nREC(2147483646,2147483646,1,1,DN)\r\nREC(2147483647,0,1,1,ME)\r\n'
  printf 'REC(-2147483648,-2147483648,4,4,DN)\r\nREC(-2147483646,-2147483650,2,9,PO)\r\nREC(0,0,99999999999,1,ME)\r\n'
  printf 'RLCR 2147483647 0 -2147483648 0 25 #1k\r\nTITLE 2147483647 -2147483648  #vdd\r\n$1 1000 0 \r\n'
  printf 'TITLE -2147483648 2147483647  #in\r\n$c 99999 -99999 1e300 -1 nan inf \r\n'
  printf 'TITLE 1 1  #w\r\n$w 1000 0 99999 1e308 7 -1 2 nan 1\r\nFFIG x\r\n'
} > extreme.msk
awk 'BEGIN { printf "VERSION x\r\n"; for (i = 0; i < 400000; i++) printf "REC(%d,0,2,2,ME)\r\n", i * 4; printf "FFIG x\r\n" }' > big.msk
awk 'BEGIN { printf "REC(0,0,9,9,ME)\r\n"; for (i = 0; i < 5000; i++) printf "TITLE %d 1  #n%d\r\n$v 1000 0 \r\n", i, i; printf "FFIG x\r\n" }' > labels.msk
awk 'BEGIN { printf "REC(0,0,9,9,ME)\r\n"; for (i = 0; i < 200; i++) printf "RLCC %d 5 %d 5 1 #1p\r\n", i * 9, i * 9 + 5; printf "FFIG x\r\n" }' > rlc.msk
perl -e 'srand(7); print map { chr(int(rand(256))) } 1..3000' > random.msk  # the same bytes every run
keys=$(grep -o '^[A-Z][A-Z0-9]* *=' ok.rul | tr -d ' =' | sort -u)
for v in 0 -7 1e30; do
  { echo "hostile rules $v"; for k in $keys; do echo "$k = $v"; done; } | sed 's/$/\r/' > "rules$v.rul"
done
printf 'h\r\nR502 = 3O\r\nLAMB = abc\r\nVDD = NaN\r\nDELT = 1E-30\r\nR101 = 2147483647\r\nR403 = 1000000\r\nR401 = 1000000\r\n' > typo.rul
: > empty.rul
mkfifo fifo.msk
mkdir folder
ln -s nowhere dangling.msk
deep=$(printf 'sin(%.0s' $(seq 300))t$(printf ')%.0s' $(seq 300))

# --- the runs
failures=0
runs=0
# run WANT CMD...: WANT is the exit code required, or "any" for 0, 1 or 2
run() {
  local want=$1
  shift
  runs=$((runs + 1))
  local start=$SECONDS
  timeout 180 "$cli" "$@" > out.txt 2> err.txt
  local code=$?
  [ $((SECONDS - start)) -gt 20 ] && echo "slow ($((SECONDS - start)) s): quillmere-cli $*"
  local bad=""
  if grep -qE 'runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer' err.txt; then
    bad="sanitizer report"
  elif [ "$code" -eq 124 ]; then
    bad="did not end within 180 s"
  elif [ "$want" = any ] && [ "$code" -gt 2 ]; then
    bad="exit $code"
  elif [ "$want" != any ] && [ "$code" -ne "$want" ]; then
    bad="exit $code, wanted $want"
  fi
  if [ -n "$bad" ]; then
    failures=$((failures + 1))
    echo "FAILED ($bad): quillmere-cli $*"
    tail -20 err.txt
  fi
}

layouts="inv.msk nul.msk empty.msk cr.msk cut.msk extreme.msk labels.msk rlc.msk random.msk ok.rul /dev/zero /dev/null folder"
for l in $layouts; do
  run any info "$l" --rules ok.rul --json
  run any save "$l" copy.msk --rules ok.rul
  run any drc "$l" --rules ok.rul --json
  run any extract "$l" --rules ok.rul --json
  run any simulate "$l" --rules ok.rul --time 2 --json
  run any spice "$l" net.cir --rules ok.rul
  run any render "$l" pic.png --rules ok.rul --size 64x48
  run any cif-out "$l" out.cif --rules ok.rul
  run any cross-section "$l" cut.png --rules ok.rul --size 64x48
  run any wave "$l" --rules ok.rul --label in --from 0 --to 2 --step 0.5
done
# a layout beyond the tables: said, exit 1, and its own file never overwritten
run 1 info big.msk --rules ok.rul
run 1 save big.msk big.msk --rules ok.rul
run 1 drc big.msk --rules ok.rul --json
run 1 info labels.msk --rules ok.rul
run 1 info rlc.msk --rules ok.rul
# what is not a layout or not text is bad input, refused at once
run 2 info ok.rul --rules ok.rul
run 2 info /dev/zero --rules ok.rul
run 2 info inv.msk --rules /dev/zero
run 2 info inv.msk --rules empty.rul
run 2 info nul.msk --rules ok.rul

for r in rules0.rul rules-7.rul rules1e30.rul typo.rul empty.rul nul.msk /dev/zero folder inv.msk; do
  run any tech "$r" --json
  run any info inv.msk --rules "$r"
  run any drc inv.msk --rules "$r" --json
  run any extract inv.msk --rules "$r"
  run any simulate inv.msk --rules "$r" --time 1
  run any spice inv.msk net.cir --rules "$r"
  run any generate mos g.msk --rules "$r" --w 8 --l 2 --fingers 3 --polarization
  run any generate contacts g.msk --rules "$r" --kind diffn --rows 4 --columns 4 --vias 2,3
  run any mos --rules "$r" --w 8 --l 2 --vg 2.5 --vd-from 0 --vd-to 2.5 --vd-step 0.5
  run any cif-out inv.msk out.cif --rules "$r"
done

# outputs that cannot be written: the command says so with 2
for o in fifo.msk folder dangling.msk /dev/full /dev/null; do
  run 2 save inv.msk "$o" --rules ok.rul
  run 2 generate pad "$o" --rules ok.rul
  run any spice inv.msk "$o" --rules ok.rul
  run any cif-out inv.msk "$o" --rules ok.rul
  run any render inv.msk "$o" --rules ok.rul --size 32x32
  run any simulate inv.msk --rules ok.rul --time 1 --csv "$o"
done
[ -p fifo.msk ] || { echo "FAILED: fifo.msk is no longer a FIFO"; failures=$((failures + 1)); }
[ -L dangling.msk ] || { echo "FAILED: dangling.msk is no longer a link"; failures=$((failures + 1)); }
# standard output that takes nothing
for cmd in "info inv.msk --rules ok.rul --json" "tech ok.rul" "eval -- 1+1" "mos --w 4 --l 2 --vg 1 --vd-from 0 --vd-to 1 --vd-step 0.1"; do
  runs=$((runs + 1))
  # shellcheck disable=SC2086
  timeout 60 "$cli" $cmd > /dev/full 2> err.txt
  [ $? -eq 2 ] || { echo "FAILED: quillmere-cli $cmd > /dev/full did not exit 2"; failures=$((failures + 1)); }
done

# odd options and formulas
for t in inf nan 1e20 -1 0 1e12; do run any simulate inv.msk --rules ok.rul --time "$t"; done
for s in 1e-300 1e300 0 -5 nan; do run any simulate inv.msk --rules ok.rul --time 1 --step "$s"; done
run any simulate inv.msk --rules typo.rul --time 1
run any spice inv.msk net.cir --rules ok.rul --time 1e300
for v in nan inf -inf 1e308 -1e308 1e7; do
  run 2 mos --rules ok.rul --w "$v" --l 2 --vg 1 --vd-from 0 --vd-to 1 --vd-step 0.1
  run 2 mos --rules ok.rul --w 4 --l 2 --vg "$v" --vd-from 0 --vd-to 1 --vd-step 0.1
  run any wave inv.msk --rules ok.rul --label in --from 0 --to "$v" --step 0.1
  run any eval --rules ok.rul --t "$v" -- "sin(t)"
done
run 2 mos --rules ok.rul --w 4 --l 2 --vg 1 --vd-from 0 --vd-to 1 --vd-step 0.1 --temp -300
run any mos --rules ok.rul --w 4 --l 2 --vg 1 --vd-from 0 --vd-to 1000 --vd-step 0.001 --json
for f in "$deep" "1..2" "1.2.3" "t+" "*t" "sin()" "(t)(t)" "2*-3" "1/0" "exp(1e300)" "ln(-1)" "$(printf 't+%.0s' $(seq 5000))t"; do
  run any eval --rules ok.rul -- "$f"
done
run any render inv.msk pic.png --rules ok.rul --size 0x0
run any render inv.msk pic.png --rules ok.rul --size 99999x99999
run any render inv.msk pic.png --rules ok.rul --window -2147483648,-2147483648,2147483647,2147483647
run any generate contacts g.msk --rules ok.rul --rows 100000 --columns 100000
run any generate mos g.msk --rules ok.rul --w 1e30 --l -1
run any generate pad g.msk --rules ok.rul --at 2147483647,2147483647
run any cif-in /dev/zero out.msk --rules ok.rul
run any cif-in random.msk out.msk --rules ok.rul
run any cross-section inv.msk cut.png --rules ok.rul --line -2147483648,0,2147483647,0 --size 64x48

# the parametric analysis: ranges that are no numbers, hostile technologies and layouts, two threads
for v in nan inf -inf 1e308 -1e308; do
  run 2 parametric inv.msk --rules ok.rul --sweep temperature --from "$v" --time 1
  run 2 parametric inv.msk --rules ok.rul --sweep capacitance --by "$v" --time 1
done
run 2 parametric inv.msk --rules ok.rul --sweep voltage --by 0 --time 1
for v in 0 -7 1e30; do run any parametric inv.msk --rules "rules$v.rul" --sweep voltage --time 1 --jobs 2; done
run any parametric extreme.msk --rules ok.rul --sweep montecarlo --runs 3 --time 1 --jobs 2
run any parametric rlc.msk --rules ok.rul --sweep temperature --measure efficiency --time 1 --jobs 2

echo "hostile inputs: $runs runs, $failures failed"
echo "$((runs - failures)) passed, $failures failed"
[ "$failures" -eq 0 ]
