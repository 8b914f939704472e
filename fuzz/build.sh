#!/usr/bin/env bash
# Builds the archive-walk fuzzer with clang's libFuzzer, ASan and UBSan, and
# seeds its corpus with the real-archive fixtures. Not part of the default
# build. Run: fuzz/build.sh && build-fuzz/archive_fuzz build-fuzz/corpus -max_total_time=60
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/build-fuzz}"
mkdir -p "$out/corpus"
cp "$root"/tests/scan/fixtures/*.ARC "$root"/tests/scan/fixtures/*.LZH "$out/corpus/"
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$root/src" \
    "$root/fuzz/archive_fuzz.cpp" \
    "$root/src/scan/archive.cpp" "$root/src/scan/lzh.cpp" \
    "$root"/src/text/*.cpp "$root"/src/platform/*.cpp "$root/src/driver/options.cpp" \
    -o "$out/archive_fuzz"
echo "built $out/archive_fuzz"
