#!/bin/bash
# The benchmark of noxel-cp's byte copy beside cp: a dense file of 256 MiB
# and a sparse file of 1 GiB (a few pieces of data among holes), each copied
# into another directory of the same file system. cp is followed by a sync
# of its copy and of the directory (sync FILE DIR), for the copy that
# noxel-cp leaves: its bytes synced before it is renamed into place, and
# the directory synced after.
# Checked: the copy holds the same bytes as the source. Shown: the medians of
# the times, their ratio, and the room each copy takes (du, in kB).
#
# Usage: bench/copy.sh [path/to/noxel-cp [repetitions]]
# The fixtures lie under $TMPDIR (default /tmp); times in milliseconds,
# medians of the repetitions (default 5). Needs bash 5 (EPOCHREALTIME).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
# The path made absolute but not resolved: noxel-cp may be a link to the
# companions' one program, which acts by the name it is run by.
noxelCp=${1:-$here/build/noxel-cp}
noxelCp="$(cd "$(dirname "$noxelCp")" && pwd)/$(basename "$noxelCp")"
repeat=${2:-5}
[ -x "$noxelCp" ] || { echo "no noxel-cp binary at $noxelCp (build it, or pass its path)" >&2; exit 1; }
[ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/noxel-bench-copy-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/dst"
export NOXEL_DRIVES="C=$work" LC_ALL=C TZ=UTC
unset MAN

head -c $((256 << 20)) /dev/urandom > "$work/src/dense.bin"
truncate -s 1G "$work/src/sparse.bin"
for at in 0 300000000 700000001; do
    head -c 100000 /dev/urandom | dd of="$work/src/sparse.bin" bs=1M seek="$at" oflag=seek_bytes conv=notrunc status=none
done
sync

# The median time in microseconds of "$@", the copy removed (and the removal
# written out) before each run.
median_us() {
    local times=() t0 t1
    for ((r = 0; r < repeat; r++)); do
        rm -f "$work/dst/"*
        sync
        t0=$EPOCHREALTIME
        "$@" > /dev/null 2>&1
        t1=$EPOCHREALTIME
        times+=($(( (${t1/./} - ${t0/./}) )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)) }'
}
ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

printf 'Copies (times in ms, medians of %d; room taken in kB)\n\n' "$repeat"
printf '| file | noxel-cp | cp, sync of copy and directory | noxel-cp/cp | same | room: source, noxel-cp, cp |\n|---|---|---|---|---|---|\n'
cd "$work"
for name in dense.bin sparse.bin; do
    nt=$(median_us "$noxelCp" "src/$name" dst/)
    same=no
    cmp -s "src/$name" "dst/$name" && same=yes
    nk=$(du -k "dst/$name" | cut -f1)
    ct=$(median_us sh -c "cp 'src/$name' dst/ && sync 'dst/$name' dst")
    ck=$(du -k "dst/$name" | cut -f1)
    sk=$(du -k "src/$name" | cut -f1)
    printf '| %s | %s | %s | %s | %s | %s, %s, %s |\n' "$name, $(( $(stat -c %s "src/$name") >> 20 )) MiB" \
        "$(ms "$nt")" "$(ms "$ct")" "$(ratio "$nt" "$ct")" "$same" "$sk" "$nk" "$ck"
done
