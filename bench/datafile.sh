#!/bin/bash
# Benchmark of the data-file passes. Builds a directory of 2048 files and data
# files of 10 000, 100 000 and 1 000 000 lines in a central (MAN) directory,
# then times, for each size:
#   - noxel listing the directory with its remarks, against cat of the data
#     file (reading its bytes once), ls -l alone, and an awk join that loads
#     the remarks into an array and prints them beside ls -l;
#   - noxel -D with a mask that matches a tenth of the files, against an awk
#     filter that drops the same lines (checked to give the same bytes), and
#     the same filter with the new file synced to disk before it is renamed,
#     as noxel does;
# with the peak memory (maximum resident set) of each, and the ratios.
#
# Usage: bench/datafile.sh [path/to/noxel] [repetitions]
# Times are the best of the repetitions (default 5), in milliseconds.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
noxel=$(realpath "${1:-$here/build/noxel}")
repeat=${2:-5}
sizes=(10000 100000 1000000)

[ -x "$noxel" ] || { echo "no noxel binary at $noxel (build it, or pass its path)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/noxel-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/files"

# 2048 files F0000.TXT .. F2047.TXT.
(cd "$work/files" && for i in $(seq 0 2047); do printf -v n 'F%04d.TXT' "$i"; : > "$n"; done)

# A data file of $1 lines: one line for every file, spread over the file,
# and lines for files elsewhere (the data file is a central one).
make_data() {
    awk -v total="$1" 'BEGIN {
        step = int(total / 2048)
        f = 0
        for (i = 0; i < total; i++) {
            if (i % step == 0 && f < 2048) {
                printf "F%04d    TXT  remark of listed file %d\r\n", f, f
                f++
            } else {
                printf "X%07d DOC  remark of a file in another directory %d\r\n", i, i
            }
        }
    }'
}

# The join a user would write: remarks into an array by NAME.EXT, then ls -l
# with each file's remark beside it.
awk_join='
BEGIN {
    while ((getline line < dat) > 0) {
        sub(/\r$/, "", line)
        base = substr(line, 1, 8); sub(/ +$/, "", base)
        ext = substr(line, 10, 3); sub(/ +$/, "", ext)
        rem[ext == "" ? base : base "." ext] = substr(line, 15)
    }
}
NR > 1 { print $0, ($NF in rem ? rem[$NF] : "*") }'

# best_ms and peak_kb of running "$@" $repeat times; $setup is run (untimed)
# before every repetition.
setup=:
measure() {
    local best=999999999 peak=0 t0 t1 ms kb
    for _ in $(seq "$repeat"); do
        eval "$setup"
        t0=$(date +%s%N)
        /usr/bin/time -f %M -o "$work/rss" "$@" > /dev/null 2>&1
        t1=$(date +%s%N)
        ms=$(( (t1 - t0) / 1000 ))
        kb=$(tail -n 1 "$work/rss")
        (( ms < best )) && best=$ms
        (( kb > peak )) && peak=$kb
    done
    echo "$best $peak"
}

ms() { awk -v us="$1" 'BEGIN { printf "%9.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%6.2f", (b > 0 ? a / b : 0) }'; }

export NOXEL_DRIVES="C=$work" LC_ALL=C TZ=UTC
cd "$work/files"

printf '%-8s | %-60s | %-51s | %s\n' "" "listing: time in ms" "rewrite (-D F???0.TXT): time in ms" \
    "peak memory in kB"
printf '%-8s | %9s %9s %6s %9s %9s %6s | %9s %9s %6s %9s %6s %4s | %7s %7s %7s %7s\n' lines \
    noxel cat "n/cat" "ls -l" "awk join" "n/awk" noxel "awk filt" "n/awk" "awk+sync" "n/a+s" same \
    "n list" "n -D" "awk j" "awk f"
for size in "${sizes[@]}"; do
    dir="$work/M$size"
    mkdir -p "$dir"
    make_data "$size" > "$work/data-$size"
    cp "$work/data-$size" "$dir/NOXEL.DAT"
    export MAN="C:\\M$size"

    setup=:
    read -r nl nl_kb < <(measure "$noxel")
    read -r ct _ < <(measure cat "$dir/NOXEL.DAT")
    read -r ls_t _ < <(measure ls -l)
    read -r aj aj_kb < <(measure sh -c "ls -l | awk -v dat='$dir/NOXEL.DAT' '$awk_join'")

    setup="cp '$work/data-$size' '$dir/NOXEL.DAT'"
    read -r nd nd_kb < <(measure "$noxel" -D 'F???0.TXT')
    cp "$dir/NOXEL.DAT" "$work/after-noxel"
    setup="cp '$work/data-$size' '$work/filter.dat'"
    filter="awk '!/^F...0    TXT/' '$work/filter.dat' > '$work/filter.new'"
    read -r af af_kb < <(measure sh -c "$filter && mv '$work/filter.new' '$work/filter.dat'")
    same=no
    cmp -s "$work/after-noxel" "$work/filter.dat" && same=yes
    read -r afs _ < <(measure sh -c "$filter && sync '$work/filter.new' && mv '$work/filter.new' '$work/filter.dat'")

    printf '%-8s | %s %s %s %s %s %s | %s %s %s %s %s %4s | %7s %7s %7s %7s\n' "$size" \
        "$(ms "$nl")" "$(ms "$ct")" "$(ratio "$nl" "$ct")" "$(ms "$ls_t")" "$(ms "$aj")" "$(ratio "$nl" "$aj")" \
        "$(ms "$nd")" "$(ms "$af")" "$(ratio "$nd" "$af")" "$(ms "$afs")" "$(ratio "$nd" "$afs")" "$same" \
        "$nl_kb" "$nd_kb" "$aj_kb" "$af_kb"
    rm -f "$dir/NOXEL.DAT" "$work/data-$size"
done
