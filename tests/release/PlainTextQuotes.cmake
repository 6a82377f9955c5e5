# Runs pandoc (PANDOC) with the plain guide's filter (FILTER) over texts the guide quotes and
# compares the plain text with what a musician must read: a text quoted already keeps its own
# quotes alone, every other one gets double quotes.
set(cases
  "`'off'`|'off'"
  "`'...'`|'...'"
  "`Skip`|\"Skip\""
  "`Korvex Tessary.dll`|\"Korvex Tessary.dll\""
  "`\"x\"`|\"x\""
  # Only a text quoted at both ends, with the same quote, counts as quoted.
  "`'`|\"'\""
  "`'a\"`|\"'a\"\""
  "`a'b'`|\"a'b'\"")
set(work ${CMAKE_CURRENT_BINARY_DIR}/plain-text-quotes)
file(MAKE_DIRECTORY ${work})
set(failed 0)
foreach(case IN LISTS cases)
  string(FIND "${case}" "|" bar REVERSE)
  string(SUBSTRING "${case}" 0 ${bar} markdown)
  math(EXPR from "${bar} + 1")
  string(SUBSTRING "${case}" ${from} -1 expected)
  file(WRITE ${work}/in.md "${markdown}\n")
  execute_process(COMMAND ${PANDOC} -f markdown-smart -t plain --lua-filter=${FILTER} ${work}/in.md
    OUTPUT_VARIABLE output RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0 OR NOT output STREQUAL expected)
    message(SEND_ERROR "${markdown} reads ${output} instead of ${expected}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the plain guide quotes wrongly")
endif()
