# Runs PROGRAM (through EMULATOR when given) with ARGS (separated by |) in WORKDIR and compares what
# it prints with the file GOLDEN; with PICTURE and GOLDEN_PICTURE, also the file it wrote. A Windows
# program writes \r\n, which is compared as \n. On a difference the output is kept beside the
# golden name in WORKDIR, for a diff. With BINARY, the output must be GOLDEN's bytes, \r and all:
# it is compared as files, since CMake's strings drop the \r of a line end. With the environment
# variable KT_UPDATE_GOLDEN set, what it prints and draws becomes the golden files instead.
string(REPLACE "|" ";" args "${ARGS}")
if(BINARY)
  get_filename_component(name ${GOLDEN} NAME)
  execute_process(COMMAND ${EMULATOR} ${PROGRAM} ${args} WORKING_DIRECTORY ${WORKDIR}
    OUTPUT_FILE ${WORKDIR}/${name}.actual ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${args}: exit ${rc}\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${GOLDEN} ${WORKDIR}/${name}.actual
    RESULT_VARIABLE differ)
  if(differ)
    message(FATAL_ERROR "the output differs from ${GOLDEN}, byte for byte:\n  cmp ${GOLDEN} ${WORKDIR}/${name}.actual")
  endif()
  return()
endif()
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
