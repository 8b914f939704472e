#!/bin/bash
# The benchmark of the companions: noxel-mv and noxel-cp of 1, 100 and 1000
# files from one directory into another, over data files of 100 000 and
# 1 000 000 lines, each beside its anchor: mv or cp of the same files plus
# one atomic copy of each data file that the run changes (cp to a temporary
# file, sync of the copy, mv over the file, sync of its directory: the least
# that any atomic rewrite costs).
#
# Two layouts of the data files:
#   shared   one central data file (MAN) serves both directories, with a line
#            for every file among lines of files elsewhere; a file that moves
#            or is copied under its own name changes no line of it, so the
#            anchor is mv or cp alone;
#   perdir   each directory has a data file of that many lines; the files'
#            lines are spread through the source's, the target's names none
#            of them; a move takes the lines from the one to the end of the
#            other (both change), a copy adds them to the target's (it alone
#            changes).
#
# Checked (`same`): after the run the tree and every data file hold the same
# bytes as a reference made independently: the plain mv or cp of the files,
# and the data files built by awk from the fixture (the moved lines dropped
# from the source's in place, added at the end of the target's in the order
# of the files). With --reference DIR the tree is also compared with what
# the programs in DIR (an older build: DIR/noxel-mv, DIR/noxel-cp) leave from
# the same fixture; their time is shown too (one run, as the old programs may
# take minutes).
#
# Each timed run starts from a fresh copy of the fixture, written to disk
# first; the runs of NOXEL and of the anchor alternate. Times are medians of
# the repetitions (default 5), in milliseconds.
#
# Usage: bench/companions.sh [--sizes "N ..."] [--counts "N ..."] [--layouts "shared perdir"]
#                            [--reference DIR] [path/to/noxel-mv [repetitions]]
# Needs bash 5 (EPOCHREALTIME).
set -euo pipefail

sizes=(100000 1000000)
counts=(1 100 1000)
layouts=(shared perdir)
reference=
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --sizes) sizes=($2); shift ;;
    --counts) counts=($2); shift ;;
    --layouts) layouts=($2); shift ;;
    --reference) reference=$(realpath "$2"); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

here=$(cd "$(dirname "$0")/.." && pwd)
noxelMv=$(realpath "${1:-$here/build/noxel-mv}")
noxelCp="$(dirname "$noxelMv")/noxel-cp"
repeat=${2:-5}
[ -x "$noxelMv" ] && [ -x "$noxelCp" ] || { echo "no noxel-mv and noxel-cp at $noxelMv (build them, or pass the path)" >&2; exit 1; }
[ -z "$reference" ] || [ -x "$reference/noxel-mv" ] || { echo "no $reference/noxel-mv" >&2; exit 1; }
[ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/noxel-bench-companions-XXXXXX")
trap '[ -n "${NOXEL_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT
export NOXEL_DRIVES="C=$work/run" LC_ALL=C TZ=UTC
unset MAN NOXEL NOXEL-

# --- Fixtures -------------------------------------------------------------------------

# A data file of $1 lines: the header, then lines of files elsewhere named
# by prefix $2 and, when $3 > 0, one line for each of the files F0000.TXT ..
# F($3-1).TXT spread evenly through it, in their order.
make_data() {
    awk -v total="$1" -v other="$2" -v files="$3" 'BEGIN {
        printf "NOXEL    DAT  (comment file)\r\n"
        step = files > 0 ? int((total - 1) / files) : 0
        f = 0
        for (i = 1; i < total; i++) {
            if (step > 0 && i % step == 0 && f < files) {
                printf "F%04d    TXT  remark of file %d\r\n", f, f
                f++
            } else {
                printf "%s%07d DOC  remark of a file elsewhere %d\r\n", other, i, i
            }
        }
    }'
}

# The fixture of one case in directory $1: src/ with $2 files, dst/, and the
# data files of layout $3 with $4 lines.
make_fixture() {
    local dir=$1 count=$2 layout=$3 size=$4
    rm -rf "$dir"
    mkdir -p "$dir/src" "$dir/dst"
    (cd "$dir/src" && for ((i = 0; i < count; i++)); do printf -v n 'F%04d.TXT' "$i"; printf 'file %s\n' "$n" > "$n"; done)
    if [ "$layout" = shared ]; then
        mkdir -p "$dir/M"
        make_data "$size" X "$count" > "$dir/M/NOXEL.DAT"
    else
        make_data "$size" X "$count" > "$dir/src/NOXEL.DAT"
        make_data "$size" Y 0 > "$dir/dst/NOXEL.DAT"
    fi
}

# The tree a run of $2 (mv or cp) of every file of fixture $1 leaves, made
# without NOXEL in directory $3.
make_expected() {
    local fixture=$1 how=$2 into=$3
    rm -rf "$into"
    cp -a "$fixture" "$into"
    (cd "$into" && "$how" src/F*.TXT dst/)
    [ -f "$fixture/src/NOXEL.DAT" ] || return 0
    local moved='^F[0-9][0-9][0-9][0-9]    TXT  '
    [ "$how" = cp ] || grep -av "$moved" "$fixture/src/NOXEL.DAT" > "$into/src/NOXEL.DAT"
    grep -a "$moved" "$fixture/src/NOXEL.DAT" >> "$into/dst/NOXEL.DAT"
}

# Whether two trees hold the same entries with the same bytes.
same_tree() { diff -r --no-dereference "$1" "$2" > /dev/null 2>&1 && echo yes || echo no; }

# --- Measuring -------------------------------------------------------------------------

# A fresh copy of fixture $1 at $work/run, written to disk.
fresh() {
    rm -rf "$work/run"
    cp -a "$1" "$work/run"
    sync
}

# The time in microseconds of one run of "$@" in $work/run.
time_us() {
    local t0 t1
    t0=$EPOCHREALTIME
    (cd "$work/run" && "$@" < /dev/null > /dev/null 2> "$work/err") || { echo "failed: $* ($(head -c 300 "$work/err"))" >&2; }
    t1=$EPOCHREALTIME
    echo $(( ${t1/./} - ${t0/./} ))
}

median() { printf '%s\n' "$@" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)) }'; }
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# The anchor's commands for a case: mv or cp of the files, then an atomic
# copy of each data file that changes.
atomic() { printf "cp '%s' '%s.new' && sync '%s.new' && mv '%s.new' '%s' && sync '%s'" "$1" "$1" "$1" "$1" "$1" "$(dirname "$1")"; }
anchor_of() {
    local how=$1 layout=$2
    local script="$how src/F*.TXT dst/"
    if [ "$layout" = perdir ]; then
        [ "$how" = cp ] || script+=" && $(atomic src/NOXEL.DAT)"
        script+=" && $(atomic dst/NOXEL.DAT)"
    fi
    echo "$script"
}

printf 'Companions (times in ms, medians of %d; the anchor: mv or cp of the files plus an atomic copy of each data file that changes)\n\n' "$repeat"
header='| lines | layout | files | program | noxel | anchor | noxel/anchor | same |'
rule='|---|---|---|---|---|---|---|---|'
if [ -n "$reference" ]; then
    header+=' older build (one run) | same as older |'
    rule+='---|---|'
fi
printf '%s\n%s\n' "$header" "$rule"

for size in "${sizes[@]}"; do
    for layout in "${layouts[@]}"; do
        for count in "${counts[@]}"; do
            fixture="$work/fixture"
            make_fixture "$fixture" "$count" "$layout" "$size"
            for how in mv cp; do
                program=$noxelMv
                [ "$how" = cp ] && program=$noxelCp
                env=()
                [ "$layout" = shared ] && env=(env 'MAN=C:\M')
                make_expected "$fixture" "$how" "$work/expected"
                anchor=$(anchor_of "$how" "$layout")
                nt=() at=()
                for ((r = 0; r < repeat; r++)); do
                    fresh "$fixture"
                    nt+=("$(time_us "${env[@]}" sh -c "exec '$program' src/F*.TXT dst/")")
                    [ "$r" -gt 0 ] || same=$(same_tree "$work/run" "$work/expected")
                    fresh "$fixture"
                    at+=("$(time_us sh -c "$anchor")")
                done
                n=$(median "${nt[@]}")
                a=$(median "${at[@]}")
                line=$(printf '| %s | %s | %s | noxel-%s | %s | %s | %s | %s |' "$size" "$layout" "$count" "$how" \
                    "$(ms "$n")" "$(ms "$a")" "$(ratio "$n" "$a")" "$same")
                if [ -n "$reference" ]; then
                    fresh "$fixture"
                    rt=$(time_us "${env[@]}" sh -c "exec '$reference/noxel-$how' src/F*.TXT dst/")
                    rm -rf "$work/older"
                    mv "$work/run" "$work/older"
                    fresh "$fixture"
                    time_us "${env[@]}" sh -c "exec '$program' src/F*.TXT dst/" > /dev/null
                    line+=$(printf ' %s | %s |' "$(ms "$rt")" "$(same_tree "$work/run" "$work/older")")
                fi
                echo "$line"
            done
        done
    done
done
