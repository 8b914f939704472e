# fish completion for the companions noxel-mv and noxel-cp (one program under
# two names) and for noxel-find: the options their --help lists, then file
# names.

function __noxel_companion_options
    set -l program (commandline -opc)[1]
    begin
        $program --help 2>/dev/null | string match -a -r -g -- '(?:^|[][ ,|(])(--?[A-Za-z][-A-Za-z]*)'
        echo --help
    end | sort -u
end

for program in noxel-mv noxel-cp noxel-find
    complete -c $program -n 'string match -q -- "-*" (commandline -ct)' -a '(__noxel_companion_options)'
end
