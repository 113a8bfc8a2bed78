#!/usr/bin/env bash
# The logic and the batch program under AddressSanitizer and UBSan, once:
# builds build-asan/ (scripts/asan-build.sh, no windows), runs every logic
# test there, then the fixed set of hostile inputs through every command
# (scripts/hostile-inputs.sh). Any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/asan-build.sh
# leaks are left to the fuzzers: a test that forgets a delete is no memory error of the program
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export QUILLMERE_DATA=$(pwd)/data
ctest --test-dir build-asan --output-on-failure -j2 --timeout 900
ASAN_OPTIONS=exitcode=86:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:exitcode=87 \
  scripts/hostile-inputs.sh build-asan/app/cli/quillmere-cli
