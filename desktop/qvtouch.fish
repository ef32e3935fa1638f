# Completion of qvtouch's options in fish: the option letters with what they do, folders after -p/-P (the
# path value's first piece is a folder), files and folders after --explain, the runs kept after --undo, and
# nothing to offer after -d, -t and -o, whose values are typed. The descriptions are those of qvtouch --help.

# Whether the token before the one being completed is one of the arguments.
function __fish_qvtouch_after
    set -l tokens (commandline -opc)
    contains -- "$tokens[-1]" $argv
end

# The runs whose journals are kept (qvtouch --list-runs lists them with their state). A name holding a line
# end or a tab cannot be offered whole, and no run of the program's own has one: it is left out.
function __fish_qvtouch_runs
    set -l state "$XDG_STATE_HOME"
    string match -q -- '/*' "$state"; or set state "$HOME/.local/state"
    for journal in "$state"/qvtouch/*.journal
        string replace -rf -- '(?s)^.*/([^/\t\n]+)\.journal$' '$1' "$journal"
    end
end

# The folders whose names begin with the token being completed. The names come one a line, so a name holding
# a line end comes out in pieces: a piece that names no folder is left out.
function __fish_qvtouch_folders
    for offer in (__fish_complete_directories (commandline -ct))
        set -l folder (string split -m1 -- \t $offer)[1]
        set -l path (string replace -r -- '^~/' "$HOME/" $folder)
        # (another user's ~name cannot be checked without expanding it, and is offered as it is)
        if string match -q -- '~*' $path; or test -d "$path"
            printf '%s\n' $offer
        end
    end
end

# No file names unless a value wants them.
complete -c qvtouch -f

complete -c qvtouch -n '__fish_qvtouch_after -p -P' -a '(__fish_qvtouch_folders)'
complete -c qvtouch -n '__fish_qvtouch_after --explain' -F
complete -c qvtouch -n '__fish_qvtouch_after --undo' -a '(__fish_qvtouch_runs)' -d 'Run'
complete -c qvtouch -n '__fish_qvtouch_after --undo' -a '--partial' \
    -d 'With --undo: undo a run whose journal is damaged as far as the journal can be read'

# The options, where no value is due (after -d, -t and -o nothing at all is offered: their values are
# typed, and an offset may begin with a minus). The capital twins mean the same: only the small letters are
# offered.
set -l no_value 'not __fish_qvtouch_after -p -P -d -D -t -T -o -O --explain --undo'
complete -c qvtouch -n $no_value -o p -d 'Path'
complete -c qvtouch -n $no_value -o s -d 'Process Subdirectories'
complete -c qvtouch -n $no_value -o d -d 'Touch Date'
complete -c qvtouch -n $no_value -o t -d 'Touch Time'
complete -c qvtouch -n $no_value -o o -d 'Offset'
complete -c qvtouch -n $no_value -l dry-run -d 'Print the path of every file the run would change, and change nothing'
complete -c qvtouch -n $no_value -o 0 -l null -d 'With --dry-run: end each path with a NUL byte instead of a line end'
complete -c qvtouch -n $no_value -l explain \
    -d 'Print whether the rule list selects the file or folder PATH, and which rule decided; change nothing'
complete -c qvtouch -n $no_value -l undo \
    -d 'Give the files of the last run not undone (or of the run RUN) their old times back'
complete -c qvtouch -n $no_value -l partial \
    -d 'With --undo: undo a run whose journal is damaged as far as the journal can be read'
complete -c qvtouch -n $no_value -l list-runs -d 'List the runs that can be undone'
complete -c qvtouch -n $no_value -l no-journal -d 'Keep no undo journal for this run'
complete -c qvtouch -n $no_value -l help -d 'Show this help and end'
complete -c qvtouch -n $no_value -l version -d 'Show the version and end'
