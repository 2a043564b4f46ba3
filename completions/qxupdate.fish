# fish completion for qxupdate: its switches with their descriptions, file
# names for INFILE and OUTFILE.

complete -c qxupdate -s S -d 'Write no comments'
complete -c qxupdate -a /S -d 'Write no comments'
complete -c qxupdate -l yes -d 'Answer y to every question without reading it (for scripts)'
complete -c qxupdate -l help -d 'The usage screen'
complete -c qxupdate -l version -d 'The title line'
