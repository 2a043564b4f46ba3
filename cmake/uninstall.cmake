# Removes every file an install wrote, as listed in its install_manifest.txt,
# then the documentation folder when it is left empty.
#
#   cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
if(NOT DEFINED MANIFEST)
  message(FATAL_ERROR "uninstall.cmake needs -DMANIFEST=...")
endif()
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} not found: nothing was installed from this build")
endif()

file(STRINGS "${MANIFEST}" installed)
set(dirs "")
foreach(path IN LISTS installed)
  if(IS_SYMLINK "${path}" OR EXISTS "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  list(APPEND dirs "${dir}")
endforeach()

# Only folders of this project's own, and only when empty: never bin or man1.
list(REMOVE_DUPLICATES dirs)
foreach(dir IN LISTS dirs)
  get_filename_component(name "${dir}" NAME)
  if(name STREQUAL "quorvex" AND IS_DIRECTORY "${dir}")
    file(GLOB left "${dir}/*")
    if(NOT left)
      message(STATUS "Removing ${dir}")
      file(REMOVE_RECURSE "${dir}")
    endif()
  endif()
endforeach()
