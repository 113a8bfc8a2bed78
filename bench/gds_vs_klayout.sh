#!/usr/bin/env bash
# GDSII speed against KLayout on the same 300000-box file, in one run: our
# writer and reader (Google Benchmark, optimised build: write includes the
# safe writer's sync to disk, read includes reading the file) and KLayout's
# read and write of the same file, timed inside its script (start-up left
# out), best of 3. Compare the CPU columns: the wall time of our write waits
# for the disk, which KLayout's does not.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v klayout >/dev/null || { echo "klayout is not installed (scripts/install-deps.sh installs it)"; exit 1; }
export QUILL_GDS_BENCH_DIR=${QUILL_GDS_BENCH_DIR:-$(mktemp -d)}
bin=${BENCH_BIN:-build-bench/bench/bench_gds}
[ -x "$bin" ] || { echo "build it first: /work/bin/qbb bench_gds (or scripts/bench.sh)"; exit 1; }
"$bin" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true 2>/dev/null | grep -E "_median|^Benchmark" || true
cat > "$QUILL_GDS_BENCH_DIR/time.rb" <<'RUBY'
# wall and processor time, best of n (processor time is the fair figure on a loaded machine)
def best(n)
  runs = (1..n).map do
    w = Time.now
    c = Process.clock_gettime(Process::CLOCK_PROCESS_CPUTIME_ID)
    yield
    [Time.now - w, Process.clock_gettime(Process::CLOCK_PROCESS_CPUTIME_ID) - c]
  end
  [runs.map(&:first).min, runs.map(&:last).min]
end
d = $dir
ly = nil
w, c = best(3) { ly = RBA::Layout.new; ly.read("#{d}/flat.gds") }
shapes = 0
ly.layer_indexes.each { |li| ly.each_cell { |cell| shapes += cell.shapes(li).size } }
puts "klayout read flat.gds: %.1f ms wall, %.1f ms CPU (%d shapes)" % [w * 1000, c * 1000, shapes]
w, c = best(3) { ly.write("#{d}/klayout-written.gds") }
puts "klayout write GDS: %.1f ms wall, %.1f ms CPU (no sync to disk)" % [w * 1000, c * 1000]
RUBY
klayout -b -r "$QUILL_GDS_BENCH_DIR/time.rb" -rd dir="$QUILL_GDS_BENCH_DIR"
