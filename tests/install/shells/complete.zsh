# Completes the last word of a command line as zsh's completion system does
# (complete-word), with the functions of the directory DIR put first in
# fpath, in an interactive zsh on a pseudo-terminal of its own, and prints
# each candidate that a completion function adds on a line of its own.
# Usage: zsh -f complete.zsh DIR 'LINE'
zmodload zsh/zpty || exit 3
dir=$1 line=$2
out=$(mktemp -d) || exit 3
zpty -b shell zsh -f -i
zpty -w shell "PS1=''; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D"
# Every candidate passes through compadd: it is noted, then added as usual.
zpty -w shell "compadd() { if (( \${@[(I)-[OAD]*]} )); then builtin compadd \"\$@\"; return; fi;" \
  "local -a got; builtin compadd -O got \"\$@\"; print -rl -- \$got >>${(q)out}/got; builtin compadd \"\$@\"; }"
zpty -w shell "noted() { zle complete-word; : >${(q)out}/done; }; zle -N noted; bindkey '^T' noted"
zpty -w -n shell "$line"$'\x14'
for i in {1..200}; do
  [[ -e $out/done ]] && break
  sleep 0.05
done
zpty -d shell
[[ -e $out/done ]] || { rm -rf $out; exit 4; }
[[ -e $out/got ]] && cat $out/got
rm -rf $out
