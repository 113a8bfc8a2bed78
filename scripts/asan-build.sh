#!/usr/bin/env bash
# Configures (once) and builds the sanitizer tree build-asan/: the logic,
# the batch program, the logic tests and the fuzz targets, without windows,
# under AddressSanitizer and UBSan (clang 16; coverage for libFuzzer too).
# Extra arguments are targets (default: everything in the tree).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=build-asan
cxx=clang++-16
command -v "$cxx" >/dev/null || { echo "asan-build: $cxx is missing (scripts/install-deps.sh installs it)"; exit 2; }
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang-16 CXX="$cxx" cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DQUILL_BUILD_GUI=OFF -DQUILL_BUILD_TESTS=ON -DQUILL_BUILD_BENCH=OFF -DQUILL_BUILD_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer" \
    >/dev/null
fi
jobs=${QUILL_JOBS:-2}
# in a shared work tree one build runs at a time (the lock of build/)
if [ -f build/.qb.lock ]; then
  exec flock build/.qb.lock ninja -C "$dir" -j"$jobs" "$@"
fi
exec ninja -C "$dir" -j"$jobs" "$@"
