# Runs PROGRAM (through EMULATOR when given) with ARGS (separated by |) in WORKDIR and compares what
# it prints with the file GOLDEN; with PICTURE and GOLDEN_PICTURE, also the file it wrote. A Windows
# program writes \r\n, which is compared as \n. On a difference the output is kept beside the
# golden name in WORKDIR, for a diff. With the environment variable KT_UPDATE_GOLDEN set, what it
# prints and draws becomes the golden files instead.
string(REPLACE "|" ";" args "${ARGS}")
execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args}
  WORKING_DIRECTORY ${WORKDIR} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
string(REPLACE "\r\n" "\n" out "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${args}: exit ${rc}\n${err}")
endif()
if(DEFINED ENV{KT_UPDATE_GOLDEN})
  file(WRITE ${GOLDEN} "${out}")
  if(PICTURE)
    file(COPY_FILE ${WORKDIR}/${PICTURE} ${GOLDEN_PICTURE})
  endif()
  return()
endif()
get_filename_component(name ${GOLDEN} NAME)
file(READ ${GOLDEN} golden)
if(NOT out STREQUAL golden)
  file(WRITE ${WORKDIR}/${name}.actual "${out}")
  message(FATAL_ERROR "the output differs from ${GOLDEN}:\n  diff -u ${GOLDEN} ${WORKDIR}/${name}.actual")
endif()
if(PICTURE)
  file(READ ${WORKDIR}/${PICTURE} picture)
  file(READ ${GOLDEN_PICTURE} goldenPicture)
  if(NOT picture STREQUAL goldenPicture)
    message(FATAL_ERROR "the picture differs from ${GOLDEN_PICTURE}:\n  diff -u ${GOLDEN_PICTURE} ${WORKDIR}/${PICTURE}")
  endif()
endif()
