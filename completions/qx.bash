# bash completion for qx_os2 and qx: the switches after "/" or "-", paths
# for targets. Installed under the name of each program.

_quorvex() {
    local cur=${COMP_WORDS[COMP_CWORD]} i
    COMPREPLY=()
    # --color=WHEN: bash splits the word at "=".
    if [[ $cur == = && ${COMP_WORDS[COMP_CWORD-1]} == --color ]]; then
        COMPREPLY=(always never auto)
        return
    fi
    if [[ ${COMP_WORDS[COMP_CWORD-1]} == = && ${COMP_WORDS[COMP_CWORD-2]} == --color ]]; then
        mapfile -t COMPREPLY < <(compgen -W "always never auto" -- "$cur")
        return
    fi
    # --describe FILE TEXT: a path, then a free text.
    if [[ ${1##*/} != qx ]]; then
        if [[ ${COMP_WORDS[COMP_CWORD-1]} == --describe ]]; then
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
        fi
        if ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD-2]} == --describe ]]; then
            return
        fi
    fi
    # After "--" every word is a target.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            compopt -o filenames
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
        fi
    done
    local -a switches=(/A /A:D /A:R /A:H /A:S /A:A /B /C /D /DT /E /F /FF /FS /H /J /K /L /LA /LD /LF /LM
                       /O /ON /OE /OS /OD /OG /OH /OZ /O- /P /S /T /V /W /X /Z /1 /2 /3 /4 /5 /6 /?)
    if [[ ${1##*/} != qx ]]; then
        switches+=(/LH /Q /R /Y1 /Y2 /Y3 /Y4 /Y5 /Y6 //)
    fi
    case $cur in
    -*)
        # The same switches with "-" for their leading "/".
        local long="--help --version --color --classify --json --names --zero --"
        [[ ${1##*/} != qx ]] && long+=" --describe"
        mapfile -t COMPREPLY < <(compgen -W "${switches[*]/#\//-} $long" -- "$cur")
        ;;
    /*)
        # A switch, or a host path.
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -W "${switches[*]}" -- "$cur"; compgen -f -- "$cur")
        ;;
    *)
        compopt -o filenames
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    esac
}
complete -F _quorvex qx_os2 qx
