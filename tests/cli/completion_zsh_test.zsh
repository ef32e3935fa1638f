#!/usr/bin/env zsh
# The zsh completion of qvtouch's options, driven for real: an interactive zsh on a pseudo-terminal (zpty),
# with compinit and the completion function in its fpath under the installed name, is sent each command line
# and a Tab. A stand-in for compadd in that shell records every word the completion offers and its
# description; a key sent after the Tab records the line as the completion left it. Checked: the options
# and their descriptions are those of qvtouch --help, folders (not files) after -p/-P, files after
# --explain, the runs of the state folder after --undo, nothing after the options whose values are typed, and
# names a shell would act on inserted quoted, never run.
#
# Usage: zsh -f completion_zsh_test.zsh path/to/_qvtouch path/to/qvtouch
zmodload zsh/zpty || exit 1
setopt extended_glob
export LC_ALL=C
FUNCTION=${1:A}
QVTOUCH=${2:A}
HELP_OPTIONS=${0:A:h}/help_options.sh
WORK=$(mktemp -d /tmp/qvtouch-completion-zsh-XXXXXX) || exit 1
trap 'zpty -d shell 2>/dev/null; rm -rf $WORK' EXIT
mkdir -p $WORK/functions $WORK/home $WORK/state $WORK/cwd/{photos,'photo album',papers}
: >$WORK/cwd/photo.txt
ln -s $FUNCTION $WORK/functions/_qvtouch
CAPTURE=$WORK/capture

# The shell under test: no start-up files, the completion system from fpath, one Tab completing once, Ctrl+B
# recording the line. The lines typed to be completed hold no line end, so none of them is run.
cd $WORK/cwd || exit 1
zpty shell env HOME=$WORK/home XDG_STATE_HOME=$WORK/state TERM=vt100 zsh -f -i || exit 1
# Runs a command in the shell and waits (bounded) until it has run: what is typed meanwhile would reach the
# terminal before the line editor reads it.
run()
{
    rm -f $WORK/ran
    zpty -w shell "$1"$'\n'": >$WORK/ran"
    local n
    for n in {1..200}; do
        while zpty -r -t shell shown; do :; done
        [[ -e $WORK/ran ]] && return
        sleep 0.05
    done
    print -r -- "FAIL: the shell did not run: $1" >&2
    exit 1
}
run "stty columns 1000; bindkey -e; setopt interactive_comments"
run "PS1=''; fpath=($WORK/functions \$fpath); autoload -Uz compinit; compinit -u -D"
run "zstyle ':completion:*' list-grouped false; unsetopt beep"
run "typeset -g QV_CAPTURE=$CAPTURE"
run '
compadd() {
    # A call that only asks which words match is passed on.
    if (( ${@[(I)-[OAD]]} )); then builtin compadd "$@"; return; fi
    setopt localoptions extendedglob
    local -a qv_words qv_shown
    builtin compadd -O qv_words "$@"
    local i=${@[(i)-d]}
    (( i < $# )) && qv_shown=("${(@P)${@[i+1]}}")
    local word shown
    for word in $qv_words; do
        # -Q: the words come quoted already.
        (( ${@[(I)-[a-zA-Z]#Q[a-zA-Z]#]} )) && word=${(Q)word}
        shown=${${(M)qv_shown:#${(b)word}[[:space:]]##-- *}[1]}
        print -rn -- "offer:$word"$'\''\t'\''"${shown#*[[:space:]]-- }"$'\''\0'\'' >>$QV_CAPTURE
    done
    builtin compadd "$@"
}
qv-line() { print -rn -- "line:$BUFFER"$'\''\0'\'' >>$QV_CAPTURE }
zle -N qv-line
bindkey "^B" qv-line'

failures=0
fail()
{
    print -r -- "FAIL: $*" >&2
    (( failures++ ))
}
# Types the command line, a Tab and Ctrl+B, and waits (bounded) until the line is recorded; then clears it.
# Leaves in $offered the words offered ("word<tab>description"), in $line the line after the Tab.
typeset -a offered
typeset line
complete()
{
    : >$CAPTURE
    zpty -w -n shell "$1"$'\t\C-b'
    local -a records
    local n
    for n in {1..200}; do
        # (what the shell shows is read and dropped, so that it never waits for a full terminal)
        while zpty -r -t shell shown; do :; done
        records=("${(@0)$(<$CAPTURE)}")
        (( ${records[(I)line:*]} )) && break
        sleep 0.05
    done
    offered=(${${(M)records:#offer:*}#offer:})
    line=${${(M)records:#line:*}#line:}
    zpty -w -n shell $'\C-u'
    (( ${records[(I)line:*]} )) || fail "completing '$1': no answer from the shell"
}
# The words offered for the command line, sorted and joined by "|", must be `want`.
expect()
{
    local want=$1 typed=$2 got
    complete "$typed"
    got=${(j:|:)${(o)${(u)${offered%%$'\t'*}}}}
    [[ $got == $want ]] || fail "completing '$typed': got '$got', want '$want'"
}
# Completing the command line must leave the line `want` (a single offer is inserted, quoted).
expect_line()
{
    local want=$1 typed=$2
    complete "$typed"
    [[ $line == $want ]] || fail "completing '$typed': the line became '$line', want '$want'"
}

# The options and their descriptions are those of qvtouch --help.
help=$(bash $HELP_OPTIONS $QVTOUCH) || fail "qvtouch --help failed"
complete 'qvtouch -'
help_lines=("${(@f)help}")
missing=(${help_lines:|offered})
extra=(${offered:|help_lines})
(( $#missing + $#extra == 0 )) ||
    fail "the options offered differ from qvtouch --help: missing ${(qqq)missing}, not in the help ${(qqq)extra}"
expect "--dry-run|--explain|--help|--list-runs|--no-journal|--null|--partial|--undo|--version" 'qvtouch --'
expect "--partial" 'qvtouch --undo '
# After --undo, the runs kept in the state folder.
mkdir -p $WORK/state/qvtouch
: >$WORK/state/qvtouch/20261215-181732-4711.journal
: >$WORK/state/qvtouch/20261216-090000-12.journal
: >$WORK/state/qvtouch/20261216-090000-12.undone
expect "20261216-090000-12" 'qvtouch --undo 20261216'
expect "--partial|20261215-181732-4711|20261216-090000-12" 'qvtouch --undo '
expect "--partial" 'qvtouch --undo 20261216-090000-12 --p'
expect "photo album|photo.txt|photos" 'qvtouch -p . --explain pho'
expect "-p" 'qvtouch -p -s -p'
expect "photo album|photos" 'qvtouch -p pho'
expect "papers|photo album|photos" 'qvtouch -s -P '
for typed in -d -D -t -T -o -O; do
    expect "" "qvtouch -p . $typed "
    expect "" "qvtouch -p . $typed -"
done
expect_line 'qvtouch -p photo\ album/' 'qvtouch -p photo\ a'
expect_line 'qvtouch --explain photo.txt ' 'qvtouch --explain photo.'

# XDG_STATE_HOME counts only when it is an absolute path; otherwise the runs are those of ~/.local/state.
mkdir -p $WORK/home/.local/state/qvtouch
: >$WORK/home/.local/state/qvtouch/20270101-000000-1.journal
run "XDG_STATE_HOME=state"
expect "--partial|20270101-000000-1" 'qvtouch --undo '
run "unset XDG_STATE_HOME"
expect "--partial|20270101-000000-1" 'qvtouch --undo '

# Names a shell would act on are offered whole and inserted quoted, so that the line names them exactly and
# runs nothing.
mkdir -p $WORK/cwd/odd/{-rf,"it's",'$(touch pwned)','*',$'new\nline'}
: >$WORK/cwd/odd/'`touch pwned`.txt'
expect $'$(touch pwned)|*|-rf|it\'s|new\nline' 'qvtouch -p odd/'
expect_line 'qvtouch -p odd/\$\(touch\ pwned\)/' 'qvtouch -p odd/\$'
expect_line 'qvtouch -p odd/it\'\''s/' "qvtouch -p odd/it"
expect_line 'qvtouch -p odd/-rf/' 'qvtouch -p odd/-'
expect_line 'qvtouch -p odd/\*/' 'qvtouch -p odd/\*'
expect_line 'qvtouch -p odd/new$'\''\n'\''line' 'qvtouch -p odd/new'
expect_line 'qvtouch --explain odd/\`touch\ pwned\`.txt ' 'qvtouch --explain odd/\`'
mkdir -p $WORK/odd-state/qvtouch
for run in '$(touch pwned)' '`touch pwned`' "it's" -x 'a b' '*' $'new\nline'; do
    : >$WORK/odd-state/qvtouch/$run.journal
done
run "XDG_STATE_HOME=$WORK/odd-state"
expect $'$(touch pwned)|*|--partial|-x|`touch pwned`|a b|it\'s|new\nline' 'qvtouch --undo '
expect_line 'qvtouch --undo \$\(touch\ pwned\) ' 'qvtouch --undo \$'
expect_line 'qvtouch --undo a\ b ' 'qvtouch --undo a'
[[ -z $(find $WORK -name pwned) ]] || fail "a name was run as a command"

(( failures == 0 )) || exit 1
print "all zsh completion checks passed"
