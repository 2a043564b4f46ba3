# Writes the sample QX.INI of the documentation with the built qxupdate:
# the updater converts an empty old file, so the sample holds every key with
# its default value and its comments, exactly as the updater writes them.
#
#   cmake -DQXUPDATE=<path of qxupdate> -DDIR=<work directory> -P write_sample_ini.cmake
#
# The result is DIR/QX.INI. Reruns start afresh: whatever an earlier run left
# is removed first, so the updater never meets an OUTFILE it would ask about.
foreach(var QXUPDATE DIR)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "write_sample_ini.cmake needs -D${var}=...")
  endif()
endforeach()

file(MAKE_DIRECTORY "${DIR}")
file(REMOVE "${DIR}/QX.INI" "${DIR}/EMPTY.INI")
file(WRITE "${DIR}/EMPTY.INI" "")

# "Begin processing?" is answered by --yes; QX.INI does not exist, so the
# overwrite question is never asked.
execute_process(
  COMMAND "${QXUPDATE}" --yes EMPTY.INI QX.INI
  WORKING_DIRECTORY "${DIR}"
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE said
  RESULT_VARIABLE status)
file(REMOVE "${DIR}/EMPTY.INI")

if(NOT status EQUAL 0 OR NOT EXISTS "${DIR}/QX.INI")
  file(REMOVE "${DIR}/QX.INI")
  message(FATAL_ERROR "qxupdate did not write the sample QX.INI (status ${status}):\n${said}")
endif()
