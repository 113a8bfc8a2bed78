#!/usr/bin/env bash
# Builds every libFuzzer target (fuzz_*.cpp of the source tree) in the
# sanitizer tree build-asan/ and runs each for the given number of seconds
# (default 20) from its corpus, <folder>/corpus/<name>, kept in the
# repository. An input that crashes, leaks, hangs or runs out of memory is
# kept in fuzz-findings/ of the work tree and copied into the target's
# corpus, so every later run tries it again; the script then exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
scripts/install-deps.sh
root=$(pwd)

sources=$(find . -path ./build -prune -o -path './build-*' -prune -o -name 'fuzz_*.cpp' -print | sed 's|^\./||' | sort)
names=()
for s in $sources; do names+=("$(basename "$s" .cpp)"); done
scripts/asan-build.sh "${names[@]}"

findings=$root/fuzz-findings
mkdir -p "$findings"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
for s in $sources; do
  folder=$(dirname "$s")
  name=$(basename "$s" .cpp)
  corpus=$folder/corpus/${name#fuzz_}
  mkdir -p "$corpus" "$work/$name"
  before=$(ls "$findings" | grep -c "^$name-" || true)
  echo "$name: ${seconds}s from $corpus"
  if ! (cd "$work" && "$root/build-asan/$folder/$name" -max_total_time="$seconds" -max_len=8192 -timeout=25 \
          -artifact_prefix="$findings/$name-" "$work/$name" "$root/$corpus" 2>"$work/$name.log"); then
    tail -40 "$work/$name.log"
    # the finding joins the corpus: every later run tries it first
    for f in "$findings/$name-"*; do
      [ -f "$f" ] && cp -n "$f" "$corpus/"
    done
    after=$(ls "$findings" | grep -c "^$name-" || true)
    echo "$name found a problem ($((after - before)) new input(s) in fuzz-findings/, copied into $corpus)"
    failed+=("$name")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found problems in: ${failed[*]}"
  exit 1
fi
echo "fuzzing found nothing"
