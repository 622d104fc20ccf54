# Bash completion for tarnwick: each command's own options, and file names (spaces and all) as
# bash quotes them.

# The options each command takes; the inspector's are those without a command.
declare -A _tarnwick_options=(
    [inspect]="--device --width --no-cache --no-color --log --help --version"
    [show]="--open --filter --failed-only --sort --json --width --device --no-cache --log"
    [facts]="--failed-only --json --jsonl --device --no-cache --log"
    [items]="--json --device --no-cache --log"
    [snapshot]="--output -o --samples --force --device --no-cache --log"
    [codesign]="--verify --budget --json --browse --no-color --log --"
    [metrics]="--output -o --baseline --jsonl --device --no-cache --log"
    [diff]="--json --device --no-cache --log"
)

_tarnwick_files() {
    compopt -o filenames 2>/dev/null
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$1"))
}

_tarnwick() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    # "--device=FI": bash splits at "=", so the option is two words back.
    if [[ $cur == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 1]} cur=""
    elif [[ $prev == "=" ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    # The command: the first word that is neither an option nor an option's value.
    local command=inspect i word
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        case $word in
            --device | --log | --width | --open | --filter | --sort | -o | --output | --samples | \
                --baseline | --budget | --jsonl | =) ((i++)) ;;
            -*) ;;
            *) command=$word; break ;;
        esac
    done
    case $prev in
        --device | -o | --output | --baseline | --jsonl) _tarnwick_files "$cur"; return ;;
        --log) _tarnwick_files "$cur"; COMPREPLY+=($(compgen -W "syslog -" -- "$cur")); return ;;
        --width | --open | --filter | --budget | --samples) return ;;
        --sort) COMPREPLY=($(compgen -W "pid name signer" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "${_tarnwick_options[$command]:-}" -- "$cur"))
    elif [[ $command == inspect ]]; then
        COMPREPLY=($(compgen -W "show facts items snapshot codesign metrics diff" -- "$cur"))
    elif [[ $command == show && ${COMP_WORDS[COMP_CWORD - 1]} == show ]]; then
        COMPREPLY=($(compgen -W "overview details about" -- "$cur"))
    elif [[ $command == codesign || $command == diff ]]; then
        _tarnwick_files "$cur"
    fi
}
complete -F _tarnwick tarnwick
