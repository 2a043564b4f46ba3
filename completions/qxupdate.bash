# bash completion for qxupdate: its switches after "-" or "/", file names
# for INFILE and OUTFILE. Installed under the name of the program.

_qxupdate() {
    local cur=${COMP_WORDS[COMP_CWORD]} i
    COMPREPLY=()
    compopt -o filenames
    # After "--" every word is a file name.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
        fi
    done
    case $cur in
    -*)
        mapfile -t COMPREPLY < <(compgen -W "-S --yes --help --version --" -- "$cur")
        ;;
    /*)
        # A switch, or a host path.
        mapfile -t COMPREPLY < <(compgen -W "/S /?" -- "$cur"; compgen -f -- "$cur")
        ;;
    *)
        mapfile -t COMPREPLY < <(compgen -f -- "$cur")
        ;;
    esac
}
complete -F _qxupdate qxupdate
