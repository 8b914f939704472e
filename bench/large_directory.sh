#!/bin/bash
# The listing of large directories: that its time grows in proportion to the
# number of files (no step, no square), from 12 500 to 100 000 files.
#
# For each size it makes a directory of that many files (F0000001.TXT on,
# empty) and times, as medians of the repetitions:
#   - noxel -S -N (the short listing, no data file), against ls -f | wc -l
#     and ls -l > /dev/null of the same directory;
#   - noxel -S -Y -A into a new data file (every file registered), from a
#     fresh copy of the directory each time;
# and prints the time per 1000 files, which stays about the same when the
# growth is linear. Checked: the listing has one line per file, and the
# data file one line per file after its header.
#
# Usage: bench/large_directory.sh [--sizes "N ..."] [path/to/noxel [repetitions]]
# Times are in milliseconds. Needs bash 5 (EPOCHREALTIME).
set -euo pipefail

sizes=(12500 25000 50000 100000)
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --sizes) sizes=($2); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
here=$(cd "$(dirname "$0")/.." && pwd)
noxel=$(realpath "${1:-$here/build/noxel}")
repeat=${2:-5}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C TZ=UTC
unset MAN NOXEL NOXEL- 2>/dev/null || true

# The median of the numbers given.
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Milliseconds of one run of the command given, in directory $dir.
timeOnce() {
    local start=$EPOCHREALTIME
    (cd "$dir" && "$@") > /dev/null
    local end=$EPOCHREALTIME
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }'
}

# The median time of $repeat runs; with a setup command, that runs first each time.
timeRuns() {
    local setup=$1; shift
    local times=()
    for ((r = 0; r < repeat; r++)); do
        [[ -n $setup ]] && eval "$setup"
        times+=("$(timeOnce "$@")")
    done
    median "${times[@]}"
}

perThousand() { awk -v t="$1" -v n="$2" 'BEGIN { printf "%.2f", t * 1000 / n }'; }

printf '%8s  %12s %9s  %12s %12s  %12s %9s\n' files "noxel -S" "per 1000" "ls -f|wc" "ls -l" "noxel -YA" "per 1000"
for n in "${sizes[@]}"; do
    base=$work/d$n
    mkdir "$base"
    (cd "$base" && seq -f 'F%07g.TXT' 1 "$n" | xargs touch)
    dir=$base
    export NOXEL_DRIVES="C=$base"
    lines=$(cd "$dir" && "$noxel" -S -N | wc -l)
    [[ $lines -eq $n ]] || { echo "listing of $n files gave $lines lines" >&2; exit 1; }
    list=$(timeRuns "" "$noxel" -S -N)
    lsf=$(timeRuns "" sh -c 'ls -f | wc -l')
    lsl=$(timeRuns "" ls -l)

    copy=$work/c$n
    dir=$copy
    export NOXEL_DRIVES="C=$copy"
    append=$(timeRuns "rm -rf '$copy'; cp -a '$base' '$copy'" "$noxel" -S -Y -A)
    data=$(wc -l < "$copy/NOXEL.DAT")
    [[ $data -eq $((n + 1)) ]] || { echo "append of $n files left $data lines" >&2; exit 1; }
    rm -rf "$copy" "$base"

    printf '%8d  %12s %9s  %12s %12s  %12s %9s\n' "$n" "$list" "$(perThousand "$list" "$n")" "$lsf" "$lsl" \
        "$append" "$(perThousand "$append" "$n")"
done
