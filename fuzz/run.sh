#!/usr/bin/env bash
# Builds the fuzz targets and runs each in turn for a bounded time on its seed
# corpus (fuzz/corpus/<target>/, the seeds never written to); new inputs go to
# build-fuzz/corpus/<target>/, findings to build-fuzz/findings/. Fails when a
# target finds a crash, a leak, a sanitizer report, an input slower than
# FUZZ_TIMEOUT seconds or memory beyond FUZZ_RSS_MB.
# Usage: fuzz/run.sh [seconds per target (60)] [target...] (default: all)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
shift || true
"$root/fuzz/build.sh" >/dev/null
bin="$root/build-fuzz/fuzz"
targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
    for f in "$root"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" _fuzz.cpp)"); done
fi
failed=()
for t in "${targets[@]}"; do
    work="$root/build-fuzz/corpus/$t"
    findings="$root/build-fuzz/findings/$t"
    mkdir -p "$work" "$findings"
    echo "== fuzz $t for ${seconds}s"
    if ! "$bin/${t}_fuzz" "$work" "$root/fuzz/corpus/$t" \
            -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb="${FUZZ_RSS_MB:-2048}" \
            -malloc_limit_mb="${FUZZ_MALLOC_MB:-512}" -print_final_stats=1 \
            -artifact_prefix="$findings/" 2>"$root/build-fuzz/$t.log"; then
        failed+=("$t")
        tail -n 60 "$root/build-fuzz/$t.log"
    fi
    grep -E '^(#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$root/build-fuzz/$t.log" || true
done
if [ "${#failed[@]}" -gt 0 ]; then
    echo "fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/findings/)"
    exit 1
fi
echo "fuzzing: no findings"
