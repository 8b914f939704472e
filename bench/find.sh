#!/bin/bash
# The benchmark of noxel-find beside the commands a user would reach for
# instead (its anchors). It makes the fixtures in a temporary directory,
# checks that noxel-find finds what the anchor finds, and prints the median
# times, their ratios and the peak memory.
#
# A tree of 1000 directories of 100 files each, every directory with a data
# file of its own (one line a file, one remark in a hundred holds the word,
# one in ten is Japanese): noxel-find -r WORD against grep -r of the same
# word over the same data files (--include=NOXEL.DAT), and against grep -r
# of the whole tree. Checked: as many files found as grep finds lines.
#
# One central data file (MAN) of 1 000 000 lines serving 100 directories of
# 100 files each (their 10 000 lines spread over the file, the others naming
# files elsewhere): noxel-find -r WORD against cat of the data file, and
# against grep of the word in it; the same with 10 files a directory; and the
# walk of the 100 directories alone (-C, no data file read). Checked: as
# many files found as lines of the directories' files hold the word.
#
# Usage: bench/find.sh [path/to/noxel-find [repetitions]]
# Times are medians of the repetitions (default 7), in milliseconds; peak
# memory is the maximum resident set of one more run, in kB. Needs bash 5
# (EPOCHREALTIME) and /usr/bin/time (Debian package: time).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
find=$(realpath "${1:-$here/build/noxel-find}")
repeat=${2:-7}

[ -x "$find" ] || { echo "no noxel-find binary at $find (build it, or pass its path)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }
[ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/noxel-find-bench-XXXXXX")
trap '[ -n "${NOXEL_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT

export NOXEL_DRIVES="C=$work" LC_ALL=C TZ=UTC
unset MAN
word=invoice
japanese=$(printf '%s' 'これは日本語の備考です、請求書ではありません' | iconv -f UTF-8 -t CP932)

# --- Fixtures -------------------------------------------------------------------

# The own tree: tree/dNNN/fNN.txt with tree/dNNN/NOXEL.DAT.
JAPANESE=$japanese awk -v root="$work/tree" -v word="$word" 'BEGIN {
    for (d = 0; d < 1000; d++) {
        dir = sprintf("%s/d%03d", root, d)
        system("mkdir -p " dir)
        data = dir "/NOXEL.DAT"
        printf "NOXEL    DAT  (comment file)\r\n" > data
        for (f = 0; f < 100; f++) {
            file = sprintf("%s/f%02d.txt", dir, f)
            printf "" > file
            close(file)
            n = d * 100 + f
            remark = n % 100 == 7 ? "the " word " of March, paid" : \
                     n % 10 == 3 ? ENVIRON["JAPANESE"] : "notes on file " n ", kept for the year"
            printf "F%02d      TXT  %s\r\n", f, remark > data
        }
        close(data)
    }
}'

# The central case: central/dNN/gNNNN.txt, 100 files a directory, and
# central10/dNN/gNNNN.txt, 10 a directory; MAN's data file in man/.
mkdir -p "$work/man"
for files in 100 10; do
    awk -v root="$work/central$([ "$files" = 100 ] || echo "$files")" -v files="$files" 'BEGIN {
        for (d = 0; d < 100; d++) {
            dir = sprintf("%s/d%02d", root, d)
            system("mkdir -p " dir)
            for (f = 0; f < files; f++) {
                file = sprintf("%s/g%02d%02d.txt", dir, d, f)
                printf "" > file
                close(file)
            }
        }
    }'
done
# Most file names are shared by no directory: one line in a hundred names a
# file of the 100 directories (G0000 to G9999), one of those in a hundred
# holds the word.
awk -v word="$word" 'BEGIN {
    print "NOXEL    DAT  (comment file)\r"
    g = 0
    for (i = 1; i < 1000000; i++) {
        if (i % 100 == 0 && g < 10000) {
            printf "G%04d    TXT  %s\r\n", g, (g % 100 == 7 ? "the " word " of a listed file" : "a listed file " g)
            g++
        } else {
            printf "X%07d DOC  remark of a file in another directory, " (i % 1000 == 0 ? word : "nothing") "\r\n", i
        }
    }
}' > "$work/man/NOXEL.DAT"

# --- Measuring --------------------------------------------------------------------

# The median time in microseconds of running "$@" $repeat times, output to
# /dev/null, after one run that warms the caches.
median_us() {
    local times=() t0 t1
    "$@" < /dev/null > /dev/null 2>&1 || true
    for ((r = 0; r < repeat; r++)); do
        t0=$EPOCHREALTIME
        "$@" < /dev/null > /dev/null 2>&1 || true
        t1=$EPOCHREALTIME
        times+=($(( (${t1/./} - ${t0/./}) )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)) }'
}

peak_kb() {
    /usr/bin/time -f %M -o "$work/rss" "$@" < /dev/null > /dev/null 2>&1 || true
    tail -n 1 "$work/rss"
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf 'noxel-find beside its anchors (times in ms, medians of %d; peak memory in kB)\n\n' "$repeat"
printf '| case | noxel-find | anchor | find/anchor | same | peak kB find, anchor |\n|---|---|---|---|---|---|\n'
row() {   # title, same, find time, anchor title, anchor time, find kB, anchor kB
    printf '| %s, against %s | %s | %s | %s | %s | %s, %s |\n' "$1" "$4" "$(ms "$3")" "$(ms "$5")" \
        "$(ratio "$3" "$5")" "$2" "$6" "$7"
}

# The own tree.
cd "$work"
found=$("$find" -r -l "$word" tree | wc -l)
lines=$(grep -r --include=NOXEL.DAT -h "$word" tree | wc -l)
same=no; [ "$found" = "$lines" ] && [ "$found" -eq 1000 ] && same=yes
ft=$(median_us "$find" -r "$word" tree)
fk=$(peak_kb "$find" -r "$word" tree)
gt=$(median_us grep -r --include=NOXEL.DAT "$word" tree)
gk=$(peak_kb grep -r --include=NOXEL.DAT "$word" tree)
row "1000 directories of 100 files, own data files" "$same" "$ft" "grep -r --include=NOXEL.DAT" "$gt" "$fk" "$gk"
at=$(median_us grep -r "$word" tree)
ak=$(peak_kb grep -r "$word" tree)
row "1000 directories of 100 files, own data files" "$same" "$ft" "grep -r of the whole tree" "$at" "$fk" "$ak"

# The central data file.
export MAN="$work/man"
found=$("$find" -r -l "$word" central | wc -l)
same=no; [ "$found" -eq 100 ] && same=yes
ct=$(median_us "$find" -r "$word" central)
ck=$(peak_kb "$find" -r "$word" central)
kt=$(median_us cat man/NOXEL.DAT)
kk=$(peak_kb cat man/NOXEL.DAT)
row "central data file of 1 000 000 lines, 100 directories" "$same" "$ct" "cat of it" "$kt" "$ck" "$kk"
wt=$(median_us grep "$word" man/NOXEL.DAT)
wk=$(peak_kb grep "$word" man/NOXEL.DAT)
row "central data file of 1 000 000 lines, 100 directories" "$same" "$ct" "grep of the word in it" "$wt" "$ck" "$wk"
found=$("$find" -r -l "$word" central10 | wc -l)
same=no; [ "$found" -eq 100 ] && same=yes
ct=$(median_us "$find" -r "$word" central10)
ck=$(peak_kb "$find" -r "$word" central10)
row "central data file of 1 000 000 lines, 100 directories of 10 files" "$same" "$ct" "cat of it" "$kt" "$ck" "$kk"
# What the walk alone costs: the same directories without a data file (-C).
wt=$(median_us "$find" -C -r "$word" central)
row "the walk of the 100 directories of 100 files alone (-C)" "-" "$wt" "cat of the data file" "$kt" "-" "-"
