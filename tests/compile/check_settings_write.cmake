# One ConstSettings test: compiles SNIPPET (settings_write.cpp) with the C++
# compiler CXX, the sources at SOURCE. Without WRITE, where every case of
# the snippet reads its setting, it must compile. With WRITE=n, where case
# n writes its setting through the listing's context, it must not, and the
# error must be the one of that case's line marked "write".
#
#   cmake -DCXX=... -DSOURCE=... -DSNIPPET=... [-DWRITE=n] -P check_settings_write.cmake
foreach(var CXX SOURCE SNIPPET)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_settings_write.cmake needs -D${var}=...")
  endif()
endforeach()

set(flags -std=c++20 -fsyntax-only -I${SOURCE})

if(NOT DEFINED WRITE)
  execute_process(COMMAND ${CXX} ${flags} ${SNIPPET} RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "reading the settings through the context does not compile:\n${said}")
  endif()
  return()
endif()

# The line of the case's write: the line marked "write" after "#if QX_WRITE == n".
file(STRINGS ${SNIPPET} lines)
set(n 0)
set(in_case FALSE)
set(write_line "")
foreach(line IN LISTS lines)
  math(EXPR n "${n} + 1")
  if(line MATCHES "^#if QX_WRITE == ([0-9]+)$")
    if(CMAKE_MATCH_1 EQUAL WRITE)
      set(in_case TRUE)
    else()
      set(in_case FALSE)
    endif()
  elseif(in_case AND line MATCHES "// write:")
    set(write_line ${n})
  endif()
endforeach()
if(write_line STREQUAL "")
  message(FATAL_ERROR "case ${WRITE}: no line marked \"write\" in ${SNIPPET}")
endif()

execute_process(COMMAND ${CXX} ${flags} -DQX_WRITE=${WRITE} ${SNIPPET} RESULT_VARIABLE status ERROR_VARIABLE said OUTPUT_QUIET)
if(status EQUAL 0)
  message(FATAL_ERROR "case ${WRITE}: the listing's context lets a setting be written (line ${write_line} compiles)")
endif()
get_filename_component(name ${SNIPPET} NAME)
string(FIND "${said}" "${name}:${write_line}:" at)
if(at EQUAL -1)
  message(FATAL_ERROR "case ${WRITE}: the write failed to compile, but not at its line ${write_line}:\n${said}")
endif()
