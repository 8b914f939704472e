#!/usr/bin/env bash
# Measures the lines of the program that each fuzz target reaches with its
# corpus (the seeds in fuzz/corpus/<target>/ and what fuzz/run.sh has added in
# build-fuzz/corpus/<target>/): the targets are built once more with clang's
# source-based coverage (-fprofile-instr-generate -fcoverage-mapping) in
# build-fuzz-cov/, each runs its corpus once (-runs=0), and llvm-cov reports
# the lines reached of the program's sources linked into it (the targets'
# own sources left out), then the same for all targets together, and, for
# the files named with FUZZ_COV_FILES (a regular expression), each file.
# Usage: fuzz/coverage.sh [target...] (default: all)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cov="$root/build-fuzz-cov"
cmake -S "$root" -B "$cov" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNOXEL_FUZZ=ON \
    -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
    -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for f in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi
cmake --build "$cov" -j"${FUZZ_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}" >/dev/null
profiles="$cov/profiles"
rm -rf "$profiles"
mkdir -p "$profiles"
ignore='(^|/)fuzz/|^/usr/'
objects=()
printf '%-12s %s\n' target 'lines reached / lines linked'
for t in "${targets[@]}"; do
    corpora=("$root/fuzz/corpus/$t")
    [ -d "$root/build-fuzz/corpus/$t" ] && corpora=("$root/build-fuzz/corpus/$t" "${corpora[@]}")
    LLVM_PROFILE_FILE="$profiles/$t.profraw" "$cov/fuzz/${t}_fuzz" -runs=0 "${corpora[@]}" >/dev/null 2>&1 || true
    llvm-profdata merge -sparse -o "$profiles/$t.profdata" "$profiles/$t.profraw"
    line=$(llvm-cov report "$cov/fuzz/${t}_fuzz" -instr-profile="$profiles/$t.profdata" \
               -ignore-filename-regex="$ignore" | awk '$1 == "TOTAL" { print $8 - $9, "/", $8, "(" $10 ")" }')
    printf '%-12s %s\n' "$t" "$line"
    objects+=(-object "$cov/fuzz/${t}_fuzz")
done
llvm-profdata merge -sparse -o "$profiles/all.profdata" "$profiles"/*.profraw
report=$(llvm-cov report "${objects[@]}" -instr-profile="$profiles/all.profdata" -ignore-filename-regex="$ignore")
echo "$report" | awk '$1 == "TOTAL" { printf "%-12s %s / %s (%s)\n", "together", $8 - $9, $8, $10 }'
if [ -n "${FUZZ_COV_FILES:-}" ]; then
    echo "$report" | awk -v files="$FUZZ_COV_FILES" '$1 ~ files { printf "  %-30s %s / %s\n", $1, $8 - $9, $8 }'
fi
