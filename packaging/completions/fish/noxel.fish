# fish completion for noxel: option letters (fish joins them in one word, as
# in -VP), file and directory names, and a mask with a wildcard quoted, so
# that noxel and not the shell matches it.

# The mask as typed: fish escapes a completion it inserts (\*.TXT).
function __noxel_quoted_mask
    set -l word (commandline -ct | string trim -c "'\"")
    string match -q -r '[*?]' -- $word; and printf '%s\n' $word
end

complete -c noxel -n 'string match -q -r "[*?]" -- (commandline -ct)' -f -a '(__noxel_quoted_mask)'
complete -c noxel -s A -d 'Append new filenames'
complete -c noxel -s C -d 'Cancel MAN='
complete -c noxel -s D -d 'Delete remarks'
complete -c noxel -s E -d 'Erase remarks and files (with D)'
complete -c noxel -s F -d 'Display only when a remark is found'
complete -c noxel -s H -d 'Help'
complete -c noxel -s I -d 'Input new remarks'
complete -c noxel -s J -d 'TagJump data format'
complete -c noxel -s L -d 'Long remarks'
complete -c noxel -s N -d 'Answer no'
complete -c noxel -s O -d 'Output in CSV format'
complete -c noxel -s P -d 'Pause'
complete -c noxel -s Q -d 'Quest from the data file'
complete -c noxel -s R -d 'Replace remarks'
complete -c noxel -s S -d 'Short style'
complete -c noxel -s T -d 'Transfer style'
complete -c noxel -s V -d 'With the volume name'
complete -c noxel -s W -d 'Lower case'
complete -c noxel -s X -d 'Extract .ARC and .LZH'
complete -c noxel -s Y -d 'Answer yes'
complete -c noxel -s '!' -d 'Cancel previous options'
complete -c noxel -s . -d 'FILE.EXT style'
complete -c noxel -s '*' -d 'No * for files without a remark'
complete -c noxel -s + -d 'No + for archive members'
complete -c noxel -s '\\' -d 'No \\ for directories'
complete -c noxel -s 1 -d 'Pause at 9 lines'
complete -c noxel -s 2 -d 'Pause at 18 lines'
complete -c noxel -s 4 -d 'Pause at 38 lines'
complete -c noxel -s 5 -d 'Pause at 49 lines'
complete -c noxel -s '?' -d 'Help'
