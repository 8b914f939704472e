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
# With --million it times instead the listing (no data file) of a
# directory of 1 000 000 entries against ls -l of the same selection: F*.*
# (2048 selected, ls -l F*), F000000*.* (10 selected), and every entry of
# a directory of 100 000 against ls -l; the peak memory of each (kB). The
# names outside the selection are of every other lead, in both cases, some
# long and some Japanese; those of the directory listed whole are their
# own DOS names. Checked: the listing gives every name ls gives,
# in its order. Beside them, ls -f of the whole directory (its read alone,
# unsorted, nothing stated).
#
# Usage: bench/large_directory.sh [--sizes "N ..."] [--million] [path/to/noxel [repetitions]]
# Times are in milliseconds. Needs bash 5 (EPOCHREALTIME) and /usr/bin/time.
set -euo pipefail

sizes=(12500 25000 50000 100000)
million=no
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --sizes) sizes=($2); shift ;;
    --million) million=yes ;;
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

# Peak resident memory in kB of one run of the command given, in directory $dir.
peakKb() {
    (cd "$dir" && /usr/bin/time -f %M -o "$work/rss" "$@" < /dev/null > /dev/null 2>&1) || true
    tail -n 1 "$work/rss"
}

# $1 entries in directory $2 (made anew): F0000000.TXT on for the first
# $3, then names of every lead but F, as the name ordinal gives it; with
# $4 = plain, only names that are their own DOS names (as the listing
# shows them, so that its names are those of ls).
makeDirectory() {
    mkdir "$2"
    awk -v n="$1" -v f="$3" -v plain="${4:-}" 'BEGIN {
        split("A B C D E G H I J K L M N O P Q R S T U V W X Y Z 0 1 2 3 4 5 6 7 8 9 _ a b c d e g h", lead, " ")
        for (i = 0; i < f; i++) printf "F%07d.TXT\n", i
        for (i = f; i < n; i++) {
            l = lead[i % (plain ? 36 : 44) + 1]
            if (plain) printf "%s%06d.%s\n", l, i % 1000000, i % 3 ? "DAT" : "TXT"
            else if (i % 100 == 1) printf "%s long name of entry %d.report\n", l, i
            else if (i % 1000 == 2) printf "%s\346\227\245\346\234\254%d.txt\n", l, i
            else printf "%s%06d.%s\n", l, i % 1000000, i % 3 ? "DAT" : "txt"
        }
    }' | (cd "$2" && xargs -d '\n' touch)
}

# One row: the listing of $2 (a DOS mask, or "" for all) against ls -l of $3
# (a shell pattern, or "" for all), in directory $dir.
millionCase() {
    local title=$1 mask=$2 glob=$3 same=no
    local -a nx=("$noxel") ls=(ls -l)
    [[ -n $mask ]] && nx+=("$mask")
    [[ -n $glob ]] && ls=(sh -c "ls -l $glob")
    (cd "$dir" && "${nx[@]}" < /dev/null) | tr -d '\r' | awk 'substr($0, 13, 8) ~ /^ *[0-9]+$/ && substr($0, 22, 3) ~ /^[0-9][0-9]-$/ {
            base = substr($0, 1, 8); sub(/ +$/, "", base); ext = substr($0, 10, 3); sub(/ +$/, "", ext)
            print ext == "" ? base : base "." ext }' > "$work/names-noxel"
    (cd "$dir" && if [[ -n $glob ]]; then sh -c "ls -1d $glob"; else ls -1; fi) > "$work/names-ls"
    [[ -s $work/names-ls ]] && cmp -s "$work/names-noxel" "$work/names-ls" && same=yes
    local nt lt ft
    nt=$(timeRuns "" "${nx[@]}")
    lt=$(timeRuns "" "${ls[@]}")
    ft=$(timeRuns "" ls -f)
    printf '| %s | %s | %s | %s | %s | %s | %s | %s, %s |\n' "$title" "$(wc -l < "$work/names-ls")" "$nt" "$lt" \
        "$(awk -v a="$nt" -v b="$lt" 'BEGIN { printf "%.2f", a / b }')" "$ft" "$same" "$(peakKb "${nx[@]}")" "$(peakKb "${ls[@]}")"
}

if [[ $million == yes ]]; then
    echo "Listing without a data file (times in ms, medians of $repeat; peak memory in kB)"
    echo
    echo '| case | listed | noxel | ls -l | noxel/ls | read alone (ls -f) | same | peak kB noxel, ls |'
    echo '|---|---|---|---|---|---|---|---|'
    dir=$work/million
    makeDirectory 1000000 "$dir" 2048
    export NOXEL_DRIVES="C=$dir"
    millionCase "1 000 000 entries, F*.* (ls -l F*)" "F*.*" "F*"
    millionCase "1 000 000 entries, F000000*.* (ls -l F000000*)" "F000000*.*" "F000000*"
    rm -rf "$dir"
    dir=$work/all
    makeDirectory 100000 "$dir" 2048 plain
    export NOXEL_DRIVES="C=$dir"
    millionCase "100 000 entries, all (ls -l)" "" ""
    exit 0
fi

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
