# Completes the last word of a command line as bash does on TAB, with the
# completions bash-completion loads from XDG_DATA_DIRS, and prints each
# candidate on a line of its own. Usage: bash complete.bash 'LINE'
# (words split at blanks; a LINE ending in a blank completes a new word).
source /usr/share/bash-completion/bash_completion || exit 3
line=$1
read -ra COMP_WORDS <<<"$line"
[[ $line == *' ' ]] && COMP_WORDS+=("")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE=$line
COMP_POINT=${#line}
__load_completion "${COMP_WORDS[0]}" || exit 4
completion=$(complete -p "${COMP_WORDS[0]}") || exit 5
[[ $completion =~ -F\ ([^ ]+) ]] || exit 6
COMPREPLY=()
"${BASH_REMATCH[1]}" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
