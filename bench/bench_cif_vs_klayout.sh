#!/usr/bin/env bash
# CIF speed against KLayout on the same files, in one run: our writer and
# reader (Google Benchmark, optimised build) and KLayout's read, write and
# read plus flatten, timed inside its script (its start-up left out), best of 3.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v klayout >/dev/null || { echo "klayout is not installed (scripts/install-deps.sh installs it)"; exit 1; }
export QUILL_CIF_BENCH_DIR=${QUILL_CIF_BENCH_DIR:-$(mktemp -d)}
bin=${BENCH_BIN:-build-bench/bench/bench_cif}
[ -x "$bin" ] || { echo "build it first: /work/bin/qbb bench_cif (or scripts/bench.sh)"; exit 1; }
"$bin" --benchmark_repetitions=3 --benchmark_display_aggregates_only=false 2>/dev/null | grep -E "^BM_|^Benchmark|^---" | grep -v -E "_(mean|median|stddev|cv) " || true
cat > "$QUILL_CIF_BENCH_DIR/time.rb" <<'RUBY'
def best(n)
  (1..n).map { t = Time.now; yield; Time.now - t }.min
end
d = $dir
flat = nil
t = best(3) { flat = RBA::Layout.new; flat.read("#{d}/flat.cif") }
shapes = 0
flat.layer_indexes.each { |li| flat.each_cell { |c| shapes += c.shapes(li).size } }
puts "klayout read flat.cif: %.3f s (%d shapes)" % [t, shapes]
opt = RBA::SaveLayoutOptions.new
opt.format = "CIF"
t = best(3) { flat.write("#{d}/klayout-written.cif", opt) }
puts "klayout write CIF: %.3f s" % t
t = best(3) do
  h = RBA::Layout.new
  h.read("#{d}/hier.cif")
  h.top_cells.each { |c| c.flatten(true) }
end
puts "klayout read hier.cif + flatten: %.3f s" % t
RUBY
klayout -b -r "$QUILL_CIF_BENCH_DIR/time.rb" -rd dir="$QUILL_CIF_BENCH_DIR"
