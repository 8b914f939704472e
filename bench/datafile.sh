#!/bin/bash
# The benchmark of NOXEL's passes: every figure of the README's Performance
# section comes from here. It makes the fixtures in a temporary directory,
# runs each case of NOXEL beside the commands a user would reach for instead
# (its anchors), checks that NOXEL and the anchor give the same result, and
# prints the times, the ratios and the peak memory.
#
# Start-up: noxel in an empty directory beside /bin/true.
#
# Listing without a data file (no NOXEL.DAT in the directory, MAN unset):
#   - a directory of 2048 files, against ls -l of it;
#   - a directory of 20 000 files listed with a mask that selects 2048 of
#     them, against ls -l of the same files by a shell pattern.
#   Checked: the same file names, in the same order.
#
# Data file of each size (lines), in a central (MAN) directory beside the
# 2048-file directory:
#   - the listing with the remarks, against cat of the data file and against
#     an awk join that loads the remarks into an array and prints them beside
#     ls -l (checked: the same remark for every listed file);
#   - noxel -R with the same mask and no answer typed (every line kept),
#     against the same atomic copy (checked: the file's bytes unchanged);
#   - noxel -D with a mask that matches a tenth of the files, against an
#     atomic copy of the data file (cp to a temporary file, fsync, rename,
#     fsync of the directory: the least that any atomic rewrite costs) and an
#     awk filter that drops the same lines (checked: the same bytes);
#   - quest mode (-Q F???0.TXT) against cat of the data file (checked: as
#     many lines as grep finds);
#   - noxel -A of every entry of the 2048-file directory into a data file
#     that names none of them, against cat of the file it leaves (checked:
#     the old bytes first, then one new line for each entry, . and .. too);
#     the same run without -A (the listing) is timed too, as what the append
#     pass adds to a run is the difference.
#
# The UTF-8 listing: 2000 files with 40-character Japanese remarks in a data
# file of their own, listed under LC_ALL=C.UTF-8 beside LC_ALL=C (checked:
# the UTF-8 listing taken back to Shift_JIS is the C listing).
#
# A data file whose last line is 300 MB long without a line end: the
# listing's time beside cat, and the peak memory of the listing, quest mode
# and -D (checked: both remarks before it listed; -D keeps every line).
#
# Usage: bench/datafile.sh [--large] [--sizes "N ..."] [--listing-only] [path/to/noxel [repetitions]]
#   --large         also the data file of 10 000 000 lines (about 500 MB; the
#                   awk join alone takes some 25 s and 1.5 GB a run)
#   --sizes "N ..." the data-file sizes instead of 10 000, 100 000, 1 000 000
#   --listing-only  only the listings without a data file
# Times are medians of the repetitions (default 5), in milliseconds; peak
# memory is the maximum resident set of one more run, in kB. Needs bash 5
# (EPOCHREALTIME) and /usr/bin/time (Debian package: time).
set -euo pipefail

sizes=(10000 100000 1000000)
listingOnly=no
while [[ $# -gt 0 && $1 == --* ]]; do
    case $1 in
    --large) sizes+=(10000000) ;;
    --listing-only) listingOnly=yes ;;
    --sizes) sizes=($2); shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done

here=$(cd "$(dirname "$0")/.." && pwd)
noxel=$(realpath "${1:-$here/build/noxel}")
repeat=${2:-5}

[ -x "$noxel" ] || { echo "no noxel binary at $noxel (build it, or pass its path)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package: time)" >&2; exit 1; }
[ -n "${EPOCHREALTIME:-}" ] || { echo "needs bash 5 (EPOCHREALTIME)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/noxel-bench-XXXXXX")
trap '[ -n "${NOXEL_BENCH_KEEP:-}" ] || rm -rf "$work"' EXIT

# --- Fixtures -------------------------------------------------------------------

# $2 empty files named by printf format $3 for 0 .. $2-1, in directory $1.
make_files() {
    mkdir -p "$1"
    (cd "$1" && for ((i = 0; i < $2; i++)); do printf -v n "$3" "$i"; : > "$n"; done)
}

# 2048 files F0000.TXT .. F2047.TXT; 20 000 files: A0000.TXT .. A2047.TXT,
# the ones a mask selects, among 17 952 others in lower case.
make_files "$work/files" 2048 'F%04d.TXT'
make_files "$work/big" 2048 'A%04d.TXT'
make_files "$work/big" 17952 'b%05d.dat'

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

# --- Measuring --------------------------------------------------------------------

# The median time in microseconds of running "$@" $repeat times, output to
# /dev/null, input from /dev/null; $setup is run (untimed) before each run.
# A setup that copies a data file into place also writes the copy to disk,
# as a user's data file is, so that no run pays for writing back another's
# bytes (a run that flushes its file would otherwise flush the whole copy).
setup=:
median_us() {
    local times=() t0 t1
    for ((r = 0; r < repeat; r++)); do
        eval "$setup"
        t0=$EPOCHREALTIME
        "$@" < /dev/null > /dev/null 2>&1
        t1=$EPOCHREALTIME
        times+=($(( (${t1/./} - ${t0/./}) )))
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ a[NR] = $1 } END { print (NR % 2 ? a[(NR + 1) / 2] : int((a[NR / 2] + a[NR / 2 + 1]) / 2)) }'
}

# Peak resident memory in kB of one run of "$@" (after $setup).
peak_kb() {
    eval "$setup"
    /usr/bin/time -f %M -o "$work/rss" "$@" < /dev/null > /dev/null 2>&1 || true
    tail -n 1 "$work/rss"
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# The files of a NOXEL listing (no . or .., no directories), NAME.EXT per
# line, and with $1 = remarks each file's remark after a tab.
noxel_files() {
    tr -d '\r' | awk -v remarks="${1:-}" '
        substr($0, 13, 8) ~ /^ *[0-9]+$/ && substr($0, 22, 3) ~ /^[0-9][0-9]-$/ {
            base = substr($0, 1, 8); sub(/ +$/, "", base)
            ext = substr($0, 10, 3); sub(/ +$/, "", ext)
            name = ext == "" ? base : base "." ext
            print remarks == "" ? name : name "\t" substr($0, 38)
        }'
}

# Whether file $1 has at least $3 lines and is the start of file $2.
same_head() {
    local n
    n=$(wc -l < "$1")
    [ "$n" -ge "$3" ] && head -n "$n" "$2" | cmp -s - "$1"
}

export NOXEL_DRIVES="C=$work" LC_ALL=C TZ=UTC
unset MAN

# --- Start-up ---------------------------------------------------------------------------

# An empty directory (no data file, which the run does not create: its
# question is answered by the end of input), beside /bin/true.
mkdir -p "$work/empty"
cd "$work/empty"
et=$(median_us "$noxel")
tt=$(median_us /bin/true)
printf 'Start-up: an empty directory (times in ms, medians of %d)\n\n' "$repeat"
printf '| noxel | /bin/true | noxel/true |\n|---|---|---|\n| %s | %s | %s |\n\n' "$(ms "$et")" "$(ms "$tt")" "$(ratio "$et" "$tt")"

# --- Listing without a data file --------------------------------------------------------

printf 'Listing without a data file (times in ms, medians of %d; peak memory in kB)\n\n' "$repeat"
printf '| case | noxel | ls -l | noxel/ls | same | peak kB noxel, ls |\n|---|---|---|---|---|---|\n'
listing_case() {   # title, directory, noxel's mask or "", the shell pattern for ls or ""
    local title=$1 dir=$2 mask=$3 glob=$4 same=no nt lt nk lk
    cd "$dir"
    local -a nx=("$noxel") ls=(ls -l)
    [ -n "$mask" ] && nx+=("$mask")
    [ -n "$glob" ] && ls=(sh -c "ls -l $glob")
    "${nx[@]}" < /dev/null | noxel_files > "$work/names-noxel"
    if [ -n "$glob" ]; then sh -c "ls -1d $glob"; else ls -1; fi > "$work/names-ls"
    # Every name that ls gives, in its order.
    same_head "$work/names-noxel" "$work/names-ls" "$(wc -l < "$work/names-ls")" && same=yes
    nt=$(median_us "${nx[@]}")
    lt=$(median_us "${ls[@]}")
    nk=$(peak_kb "${nx[@]}")
    lk=$(peak_kb "${ls[@]}")
    printf '| %s | %s | %s | %s | %s | %s, %s |\n' "$title" "$(ms "$nt")" "$(ms "$lt")" "$(ratio "$nt" "$lt")" \
        "$same" "$nk" "$lk"
}
listing_case "2048 files" "$work/files" "" ""
listing_case "20 000 files, 2048 listed (A*.*)" "$work/big" "A*.*" "A*"
[ "$listingOnly" = yes ] && exit 0

# --- The UTF-8 listing ------------------------------------------------------------------

# 2000 files with a data file of their own whose remarks are 40 Japanese
# characters each, listed under a UTF-8 locale and under the C locale.
# Checked: the UTF-8 listing, taken back to Shift_JIS with CR LF line ends,
# is the C listing byte for byte.
mkdir -p "$work/japanese"
(cd "$work/japanese" && for ((i = 0; i < 2000; i++)); do printf -v n 'J%04d.TXT' "$i"; : > "$n"; done)
phrase='これは日本語の備考です。ファイルの説明をここに書きます、漢字とかなとカナ混じりの文'
# Every character of the phrase is two bytes in Shift_JIS: the remarks are
# cut from it at even bytes (LC_ALL=C: awk counts bytes).
PHRASE=$(printf '%s%s' "$phrase" "$phrase" | iconv -f UTF-8 -t CP932) awk 'BEGIN {
    for (i = 0; i < 2000; i++) printf "J%04d    TXT  %s\r\n", i, substr(ENVIRON["PHRASE"], 2 * (i % 20) + 1, 80)
}' > "$work/japanese/NOXEL.DAT"
cd "$work/japanese"
LC_ALL=C.UTF-8 "$noxel" < /dev/null | iconv -f UTF-8 -t CP932 | sed 's/$/\r/' > "$work/japanese-utf8"
"$noxel" < /dev/null > "$work/japanese-c"
same_utf8=no
[ "$(grep -c "$(printf '\x82\xb1\x82\xea')" "$work/japanese-c")" -ge 1000 ] && cmp -s "$work/japanese-utf8" "$work/japanese-c" && same_utf8=yes
ut=$(median_us env LC_ALL=C.UTF-8 "$noxel")
ctl=$(median_us env LC_ALL=C "$noxel")
printf '\nThe UTF-8 listing: 2000 files with 40-character Japanese remarks (times in ms, medians of %d)\n\n' "$repeat"
printf '| LC_ALL=C.UTF-8 | LC_ALL=C | UTF-8/C | same |\n|---|---|---|---|\n'
printf '| %s | %s | %s | %s |\n' "$(ms "$ut")" "$(ms "$ctl")" "$(ratio "$ut" "$ctl")" "$same_utf8"

# --- Data files ----------------------------------------------------------------------------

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

printf '\nData files (times in ms, medians of %d; peak memory in kB)\n\n' "$repeat"
printf '| lines | list | cat | list/cat | awk join | list/join | same | -D | atomic copy | -D/copy | awk filter | -D/filter | same | peak kB list, -D, join, filter |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n'
passes=()
replaces=()
cd "$work/files"
for size in "${sizes[@]}"; do
    dir="$work/M$size"
    mkdir -p "$dir"
    make_data "$size" > "$work/data-$size"
    cp "$work/data-$size" "$dir/NOXEL.DAT"
    export MAN="C:\\M$size"
    join="ls -l | awk -v dat='$dir/NOXEL.DAT' '$awk_join'"

    # The listing: every listed file's remark as the join gives it.
    setup=:
    "$noxel" < /dev/null | noxel_files remarks > "$work/remarks-noxel"
    sh -c "$join" | awk '{ n = $9; for (i = 0; i < 9; i++) sub(/^[^ ]+ +/, ""); print n "\t" $0 }' > "$work/remarks-join"
    same_list=no
    same_head "$work/remarks-noxel" "$work/remarks-join" "$(wc -l < "$work/remarks-join")" && same_list=yes
    nl=$(median_us "$noxel")
    ct=$(median_us cat "$dir/NOXEL.DAT")
    aj=$(median_us sh -c "$join")
    nl_kb=$(peak_kb "$noxel")
    aj_kb=$(peak_kb sh -c "$join")

    # The rewrite, from a fresh copy of the data file each time.
    setup="cp '$work/data-$size' '$dir/NOXEL.DAT' && sync '$dir/NOXEL.DAT'"
    nd=$(median_us "$noxel" -D 'F???0.TXT')
    nd_kb=$(peak_kb "$noxel" -D 'F???0.TXT')
    cp "$dir/NOXEL.DAT" "$work/after-noxel"
    setup="cp '$work/data-$size' '$work/copy.dat' && sync '$work/copy.dat'"
    copy="cp '$work/copy.dat' '$work/copy.new' && sync '$work/copy.new' && mv '$work/copy.new' '$work/copy.dat' && sync '$work'"
    cc=$(median_us sh -c "$copy")
    setup="cp '$work/data-$size' '$work/filter.dat' && sync '$work/filter.dat'"
    filter="awk '!/^F...0    TXT/' '$work/filter.dat' > '$work/filter.new' && mv '$work/filter.new' '$work/filter.dat'"
    af=$(median_us sh -c "$filter")
    af_kb=$(peak_kb sh -c "$filter")
    same_rewrite=no
    cmp -s "$work/after-noxel" "$work/filter.dat" && same_rewrite=yes
    # Replace mode with no answer typed: every listed line kept as it was.
    setup="cp '$work/data-$size' '$dir/NOXEL.DAT' && sync '$dir/NOXEL.DAT'"
    nr=$(median_us "$noxel" -R 'F???0.TXT')
    same_replace=no
    cmp -s "$dir/NOXEL.DAT" "$work/data-$size" && same_replace=yes
    replaces+=("$(printf '| %s | %s | %s | %s | %s |' "$size" "$(ms "$nr")" "$(ms "$cc")" "$(ratio "$nr" "$cc")" "$same_replace")")
    setup=:

    printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s, %s, %s, %s |\n' "$size" \
        "$(ms "$nl")" "$(ms "$ct")" "$(ratio "$nl" "$ct")" "$(ms "$aj")" "$(ratio "$nl" "$aj")" "$same_list" \
        "$(ms "$nd")" "$(ms "$cc")" "$(ratio "$nd" "$cc")" "$(ms "$af")" "$(ratio "$nd" "$af")" "$same_rewrite" \
        "$nl_kb" "$nd_kb" "$aj_kb" "$af_kb"

    # Quest mode: the lines of F???0.TXT, as many as grep finds in the file.
    cp "$work/data-$size" "$dir/NOXEL.DAT"
    nq=$(median_us "$noxel" -Q 'F???0.TXT')
    nq_kb=$(peak_kb "$noxel" -Q 'F???0.TXT')
    same_quest=no
    [ "$("$noxel" -Q 'F???0.TXT' < /dev/null | tr -d '\r' | grep -c '^F...0    TXT  remark')" = \
      "$(grep -c '^F...0    TXT' "$work/data-$size")" ] && same_quest=yes

    # Append: a data file that names none of the listed entries (its F lines
    # renamed G), so that every entry of the directory (. and .. too) is added.
    sed 's/^F/G/' "$work/data-$size" > "$work/data-g"
    setup="cp '$work/data-g' '$dir/NOXEL.DAT' && sync '$dir/NOXEL.DAT'"
    na=$(median_us "$noxel" -A)
    # The same run without -A: what the append pass adds is the difference.
    nlg=$(median_us "$noxel")
    na_kb=$(peak_kb "$noxel" -A)
    eval "$setup"
    "$noxel" -A < /dev/null > /dev/null 2>&1
    setup=:
    added=$(( $(wc -l < "$dir/NOXEL.DAT") - $(wc -l < "$work/data-g") ))
    same_append=no
    head -c "$(stat -c %s "$work/data-g")" "$dir/NOXEL.DAT" | cmp -s - "$work/data-g" && [ "$added" -eq "$(ls -a | wc -l)" ] && same_append=yes
    ca=$(median_us cat "$dir/NOXEL.DAT")
    passes+=("$(printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s, %s |' "$size" \
        "$(ms "$nq")" "$(ms "$ct")" "$(ratio "$nq" "$ct")" "$same_quest" \
        "$(ms "$na")" "$(ms "$nlg")" "$(ms "$ca")" "$(ratio "$na" "$ca")" "$(ratio $((na - nlg)) "$ca")" \
        "$same_append" "$nq_kb" "$na_kb")")
    [ -n "${NOXEL_BENCH_KEEP:-}" ] || rm -rf "$dir" "$work/data-$size" "$work/data-g" "$work/copy.dat" "$work/filter.dat" "$work/after-noxel"
done

# --- A line of 300 MB without a line end -------------------------------------------------

# Memory must not follow the length of a line: the data file is the lines
# of two listed files, then a last line of 300 MB with no line end; the
# listing must still give both remarks.
dir="$work/MLONG"
mkdir -p "$dir"
long_data() {   # $1: the first 12 bytes of the long line; $2: its end
    printf 'F0001    TXT  before the long line\r\nF0002    TXT  after the long line\r\n%s' "$1"
    head -c 299999988 /dev/zero | tr '\0' 'x'
    printf "$2"
}
long_data xxxxxxxxxxxx '' > "$work/data-long"
export MAN='C:\MLONG'
setup="cp '$work/data-long' '$dir/NOXEL.DAT'"
eval "$setup"
same_long=no
[ "$("$noxel" < /dev/null | tr -d '\r' | grep -c -e 'before the long line$' -e 'after the long line$')" = 2 ] && same_long=yes
ll=$(median_us "$noxel")
ll_kb=$(peak_kb "$noxel")
lq_kb=$(peak_kb "$noxel" -Q 'F???1.TXT')
ld_kb=$(peak_kb "$noxel" -D 'F???0.TXT')
# The rewrite keeps every line, the long one with its name field in upper
# case (as it writes every kept name field) and a line end added.
same_long_rewrite=no
cmp -s "$dir/NOXEL.DAT" <(long_data XXXXXXXXXXXX '\r\n') && same_long_rewrite=yes
lc=$(median_us cat "$dir/NOXEL.DAT")
setup=:
rm -rf "$dir" "$work/data-long"

printf '\nQuest mode and append (times in ms, medians of %d; peak memory in kB)\n\n' "$repeat"
printf '| lines | -Q F???0.TXT | cat | -Q/cat | same | -A of every entry | the same listing without -A | cat of the result | -A/cat | (-A - listing)/cat | same | peak kB -Q, -A |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
printf '%s\n' "${passes[@]}"

printf '\nReplace mode, no answer typed (-R F???0.TXT < /dev/null; times in ms, medians of %d)\n\n' "$repeat"
printf '| lines | -R | atomic copy | -R/copy | same |\n|---|---|---|---|---|\n'
printf '%s\n' "${replaces[@]}"

printf '\nA line of 300 MB without a line end (times in ms, medians of %d; peak memory in kB)\n\n' "$repeat"
printf '| list | cat | list/cat | same | -D kept every line | peak kB list, -Q, -D |\n|---|---|---|---|---|---|\n'
printf '| %s | %s | %s | %s | %s | %s, %s, %s |\n' "$(ms "$ll")" "$(ms "$lc")" "$(ratio "$ll" "$lc")" "$same_long" \
    "$same_long_rewrite" "$ll_kb" "$lq_kb" "$ld_kb"
