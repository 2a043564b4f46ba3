# Installs the build into a scratch prefix and checks that every file lands
# where it belongs: the programs in bin, their pages in share/man/man1, the
# sample QX.INI and the licence in the documentation folder and not beside
# the programs, the shell completions where bash, zsh and fish look (zsh's
# site-functions, as under /usr/local: the build is configured for its
# default prefix); the installed lister runs. Then uninstalls and checks that nothing is left.
#
#   cmake -DBUILD=<build dir> -DSOURCE=<source dir> -DPREFIX=<scratch dir> -P install_check.cmake
foreach(var BUILD SOURCE PREFIX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "install_check.cmake needs -D${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${PREFIX}"
                OUTPUT_QUIET RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status})")
endif()

set(expected
    bin/qx_os2 bin/qx bin/qxupdate
    share/man/man1/qx_os2.1 share/man/man1/qx.1 share/man/man1/qxupdate.1
    share/doc/quorvex/QX.INI share/doc/quorvex/README.md share/doc/quorvex/LICENSE
    share/bash-completion/completions/qx_os2 share/bash-completion/completions/qx
    share/bash-completion/completions/qxupdate
    share/zsh/site-functions/_quorvex share/zsh/site-functions/_qxupdate
    share/fish/vendor_completions.d/qx_os2.fish share/fish/vendor_completions.d/qx.fish
    share/fish/vendor_completions.d/qxupdate.fish)
foreach(path IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${path}")
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(sorted ${expected})
list(SORT sorted)
if(NOT installed STREQUAL sorted)
  message(FATAL_ERROR "installed files: ${installed}\nexpected: ${sorted}")
endif()

file(READ "${PREFIX}/share/doc/quorvex/QX.INI" sample LIMIT 64)
if(NOT sample MATCHES "^\\[Quorvex configuration file")
  message(FATAL_ERROR "the sample QX.INI does not begin as qxupdate writes it: ${sample}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -E env QXINI=/nonexistent/QX.INI "${PREFIX}/bin/qx_os2" /?
                OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT help MATCHES "Quorvex/2")
  message(FATAL_ERROR "the installed qx_os2 did not show its help (${status}): ${help}")
endif()

execute_process(COMMAND "${CMAKE_COMMAND}" -DMANIFEST=${BUILD}/install_manifest.txt
                        -P "${SOURCE}/cmake/uninstall.cmake"
                OUTPUT_QUIET RESULT_VARIABLE status)
file(GLOB_RECURSE left RELATIVE "${PREFIX}" "${PREFIX}/*")
if(NOT status EQUAL 0 OR left)
  message(FATAL_ERROR "uninstall left: ${left}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
