# Bash completion for tarnwick.
_tarnwick() {
    local cur prev words cword
    _init_completion 2>/dev/null || {
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
    }
    case $prev in
        --device|-o|--output|--baseline|--jsonl) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        --log) COMPREPLY=($(compgen -W "syslog -" -- "$cur") $(compgen -f -- "$cur")); return ;;
        --width|--open|--filter|--budget) return ;;
        --sort) COMPREPLY=($(compgen -W "pid name signer" -- "$cur")); return ;;
        diff) COMPREPLY=($(compgen -f -- "$cur")); return ;;
        show) COMPREPLY=($(compgen -W "overview details about" -- "$cur")); return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "--device --open --filter --failed-only --sort --json --width --no-cache --log --output --samples --force --browse --verify --budget --baseline --jsonl --help --version" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "show facts items snapshot codesign metrics diff" -- "$cur") $(compgen -f -- "$cur"))
    fi
}
complete -F _tarnwick tarnwick
