#!/usr/bin/env bash
# The whole `quillmere-cli drc` run against KLayout's flat width and space
# checks alone (its start-up and the reading of the geometry excluded, timed
# inside its script) on the same inverter arrays: cells 16 lambda apart and
# cells abutting, 100000 and 300000 boxes; then `drc --all` against the
# first-check run on 300000 boxes. Medians of RUNS runs (default 3).
# Usage: bench/drc_vs_klayout.sh [path/to/quillmere-cli]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
cli=${1:-$root/build-bench/app/cli/quillmere-cli}
runs=${RUNS:-3}
rules=$root/data/default.rul
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
command -v klayout >/dev/null || { echo "klayout is not installed: scripts/install-deps.sh installs it"; exit 1; }
[ -x "$cli" ] || { echo "no $cli: build quillmere-cli first (/work/bin/qbb quillmere-cli)"; exit 1; }

cat > "$work/checks.rb" <<'RUBY'
# flat width and space checks of every layer of the layout, Euclidean (the default)
rules = {}
File.readlines($rules, encoding: "cp1252").each { |l| rules[$1] = $2.to_i if l =~ /^(R\w\w\w)\s*=\s*(\d+)/ }
codes = { "NW" => %w[R101 R102], "DP" => %w[R201 R202], "DN" => %w[R201 R202], "PO" => %w[R301 R304],
          "CO" => %w[R401 R402], "ME" => %w[R501 R502], "VI" => %w[R601 R602], "M2" => %w[R701 R702] }
boxes = Hash.new { |h, k| h[k] = [] }
File.foreach($msk, encoding: "cp1252") do |l|
  next unless l =~ /^REC\((-?\d+),(-?\d+),(\d+),(\d+),(\w\w)/
  x, y = $1.to_i, $2.to_i
  boxes[$5] << RBA::Box.new(x, y, x + $3.to_i, y + $4.to_i)
end
regions = {}
boxes.each { |code, list| r = RBA::Region.new; list.each { |b| r.insert(b) }; regions[code] = r }
t0 = Time.now
count = 0
regions.each do |code, r|
  w, s = codes[code]
  next if w.nil?
  count += r.width_check(rules[w]).size if rules[w].to_i > 0
  count += r.space_check(rules[s]).size if rules[s].to_i > 0
end
puts "KLAYOUT #{Time.now - t0} #{count}"
RUBY

median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# seconds of one run of the drc command (median of RUNS)
drc_time() {
  for i in $(seq "$runs"); do
    s=$(date +%s.%N); "$cli" drc "$@" --rules "$rules" >/dev/null 2>&1 || true; e=$(date +%s.%N)
    echo "$e - $s" | bc; done | median
}
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-26s %10s %12s %14s %8s\n" layout boxes "ours (s)" "KLayout (s)" ratio
for gap in 16 0; do
  for n in 100000 300000; do
    msk=$work/array_${n}_$gap.msk
    python3 "$here/tools/tile_layout.py" "$root/data/inverter.msk" "$n" "$gap" "$msk"
    ours=$(drc_time "$msk")
    theirs=$(for i in $(seq "$runs"); do
      klayout -b -r "$work/checks.rb" -rd msk="$msk" -rd rules="$rules" | awk '/^KLAYOUT/ {print $2}'; done | median)
    name=$([ "$gap" = 0 ] && echo "inverters abutting" || echo "inverters ${gap} apart")
    printf "%-26s %10s %12.3f %14.3f %8.1f\n" "$name" "$n" "$ours" "$theirs" "$(echo "$theirs / $ours" | bc -l)"
  done
done
# every check listed (--all) against the run that stops at the first failing
# check (the abutting arrays fail one: a well 1 lambda from the next cell's tap)
printf "\n%-26s %10s %12s %12s %8s\n" layout boxes "first (s)" "--all (s)" ratio
for gap in 16 0; do
  msk=$work/array_300000_$gap.msk
  first=$(drc_time "$msk")
  all=$(drc_time "$msk" --all)
  name=$([ "$gap" = 0 ] && echo "inverters abutting" || echo "inverters ${gap} apart")
  printf "%-26s %10s %12.3f %12.3f %8.2f\n" "$name" 300000 "$first" "$all" "$(echo "$all / $first" | bc -l)"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
