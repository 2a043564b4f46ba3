# fish completion for qx_os2 and qx: the switches with their descriptions,
# paths for targets. Installed under the name of each program.

for cmd in qx_os2 qx
    complete -c $cmd -a /A -d 'List hidden and system entries; letters D R H S A select, - excludes'
    complete -c $cmd -a /B -d 'Bare format, no header or summary'
    complete -c $cmd -a /C -d 'Clear the screen first'
    complete -c $cmd -a /D -d 'Directories only'
    complete -c $cmd -a /DT -d 'The directory tree'
    complete -c $cmd -a /F -d 'Sizes in kilobytes (/FF entries, /FS summary)'
    complete -c $cmd -a /H -d 'Sort across the rows'
    complete -c $cmd -a /J -d 'Plain text to standard output'
    complete -c $cmd -a /K -d 'No colour'
    complete -c $cmd -a /L -d 'Lower case (/LD directories, /LF files, /LM other, /LA all)'
    complete -c $cmd -a /O -d 'Sorted (N name, E extension, S size, D date, G/H directories first or not, Z none, - reverse)'
    complete -c $cmd -a /P -d 'Pause after each screenful'
    for letter in E S T V X Z
        complete -c $cmd -a /$letter -d "User mask switch $letter of QX.INI"
    end
    complete -c $cmd -a /1 -d 'One column'
    for n in 2 3 4 5 6
        complete -c $cmd -a /$n -d "$n columns"
    end
    complete -c $cmd -a '/?' -d 'The help screen'
    complete -c $cmd -l help -d 'The help screen'
    complete -c $cmd -l version -d 'The title line'
    complete -c $cmd -l color -f -a 'always never auto' -d 'Colour codes: always (even into a pipe), never, auto'
    complete -c $cmd -l classify -d 'Mark each name with its kind (/ * @ | =)'
    complete -c $cmd -l json -d 'The listing as one JSON document, for scripts'
    complete -c $cmd -l names -d 'The names alone, one a line'
    complete -c $cmd -l zero -d 'The names alone, each ended by a NUL byte'
end
complete -c qx_os2 -a /LH -d 'Long names take the case of directory and file names (DirCase, FileCase)'
complete -c qx_os2 -a /Q -d 'Only the first line of each description'
complete -c qx_os2 -a /R -d 'Toggle reading the description files'
complete -c qx_os2 -a /Y -d 'Columns on long-name volumes, 1 to 6 (/Y1)'
complete -c qx_os2 -a // -d 'Descriptions also in layouts chosen automatically'
complete -c qx_os2 -l describe -r -F -d 'Set the description of a file (FILE TEXT; an empty TEXT removes it)'
