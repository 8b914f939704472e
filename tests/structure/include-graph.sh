#!/bin/bash
# The folders of the sources include one another without a cycle, and none
# includes driver/, the folder of noxel's entry point and its run sequence.
#
#   include-graph.sh SRC         prints each folder's includes of other
#                                folders; fails on a cycle or an include of
#                                driver/ from another folder
#   include-graph.sh --self-test checks that it fails on trees made to fail
set -u

# "FOLDER INCLUDED" for each folder of $1 and each other folder it includes.
edges() {
    local dir folder
    for dir in "$1"/*/; do
        folder=$(basename "$dir")
        grep -rhoE '#include "[a-z]+/' "$dir" --include='*.h' --include='*.cpp' |
            sed -E 's|#include "([a-z]+)/|\1|' | sort -u |
            while read -r included; do
                [ "$included" = "$folder" ] || echo "$folder $included"
            done
    done
}

check() {
    local src=$1 found status=0 from to
    found=$(edges "$src")
    for from in $(printf '%s\n' "$found" | cut -d' ' -f1 | sort -u); do
        echo "$from -> $(printf '%s\n' "$found" | awk -v f="$from" '$1 == f { printf "%s ", $2 }')"
    done
    while read -r from to; do
        if [ "$to" = driver ]; then
            echo "include-graph: $from/ includes driver/" >&2
            status=1
        fi
    done <<< "$found"
    # tsort fails on a loop and names the folders in it.
    if ! printf '%s\n' "$found" | tsort > /dev/null; then
        echo "include-graph: the folders above include one another in a cycle" >&2
        status=1
    fi
    [ "$status" = 0 ] && echo "include-graph: no cycle, no include of driver/ from another folder"
    return "$status"
}

# A tree of folders whose files include the folders given: make SRC
# "FOLDER:INCLUDED,INCLUDED" ...
make_tree() {
    local src=$1 entry folder
    shift
    for entry in "$@"; do
        folder=${entry%%:*}
        mkdir -p "$src/$folder"
        for included in $(echo "${entry#*:}" | tr ',' ' '); do
            echo "#include \"$included/x.h\"" >> "$src/$folder/a.cpp"
        done
        touch "$src/$folder/a.cpp"
    done
}

self_test() {
    local failed=0
    tmp=$(mktemp -d) || exit 1
    trap 'rm -rf "$tmp"' EXIT
    make_tree "$tmp/sound" driver:session,scan scan:session,text session:text text:
    make_tree "$tmp/cycle" driver:scan scan:session session:listing listing:scan text:
    make_tree "$tmp/upward" driver:scan scan:driver text:
    check "$tmp/sound" > /dev/null 2>&1 || { echo "self-test: a sound tree fails"; failed=1; }
    check "$tmp/cycle" > /dev/null 2>&1 && { echo "self-test: a cycle passes"; failed=1; }
    check "$tmp/upward" > /dev/null 2>&1 && { echo "self-test: an include of driver/ passes"; failed=1; }
    [ "$failed" = 0 ] && echo "self-test: a sound tree passes, a cycle and an include of driver/ fail"
    return "$failed"
}

case "${1:-}" in
--self-test) self_test ;;
"") echo "usage: $0 SRC | --self-test" >&2; exit 2 ;;
*) check "$1" ;;
esac
