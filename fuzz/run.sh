#!/usr/bin/env bash
# Builds the fuzz targets and runs each for a bounded time on its seed corpus
# (fuzz/corpus/<target>/, the seeds never written to), FUZZ_JOBS targets at a
# time (default: the CPUs there are); new inputs go to build-fuzz/corpus/<target>/,
# findings to build-fuzz/findings/<target>/, each target's log to
# build-fuzz/<target>.log. A target's dictionary fuzz/<target>.dict is used
# where there is one, and the libFuzzer flags in fuzz/<target>.flags. Fails
# when a target finds a crash, a leak, a sanitizer report, an input slower
# than FUZZ_TIMEOUT seconds or memory beyond FUZZ_RSS_MB.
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
jobs="${FUZZ_JOBS:-$(nproc)}"

# Runs one target; its status goes to build-fuzz/<target>.status.
fuzzOne() {
    local t="$1" work="$root/build-fuzz/corpus/$1" findings="$root/build-fuzz/findings/$1"
    local extra=()
    mkdir -p "$work" "$findings"
    [ -f "$root/fuzz/$t.dict" ] && extra+=("-dict=$root/fuzz/$t.dict")
    if [ -f "$root/fuzz/$t.flags" ]; then
        read -r -a flags < "$root/fuzz/$t.flags" || true
        extra+=("${flags[@]}")
    fi
    local status=0
    "$bin/${t}_fuzz" "$work" "$root/fuzz/corpus/$t" "${extra[@]}" \
        -max_total_time="$seconds" -timeout="${FUZZ_TIMEOUT:-10}" -rss_limit_mb="${FUZZ_RSS_MB:-2048}" \
        -malloc_limit_mb="${FUZZ_MALLOC_MB:-512}" -print_final_stats=1 \
        -artifact_prefix="$findings/" >/dev/null 2>"$root/build-fuzz/$t.log" || status=$?
    echo "$status" > "$root/build-fuzz/$t.status"
}

echo "== fuzzing ${#targets[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for t in "${targets[@]}"; do
    rm -f "$root/build-fuzz/$t.status"
    fuzzOne "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$jobs" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait || true

failed=()
for t in "${targets[@]}"; do
    echo "== fuzz $t"
    status="$(cat "$root/build-fuzz/$t.status" 2>/dev/null || echo 1)"
    if [ "$status" != 0 ]; then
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
