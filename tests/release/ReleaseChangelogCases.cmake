# Runs cmake/ReleaseChangelog.cmake (SCRIPT) on small changelogs and compares what the archive of
# version 1.2.0 would hold with what it must. "|" stands for a line end.
set(head "# Changelog||Newest first.||")
set(older "## 1.1.0||- Older.|")
set(cases
  # The tree's Unreleased section is the version's.
  "new version|${head}## Unreleased||- A.|- B.||${older}|${head}## 1.2.0||- A.|- B.||${older}"
  # The version has a section already: one heading, its own text first, then what was Unreleased.
  "version named already|${head}## Unreleased||- A.||## 1.2.0||The first.||- Old.||${older}|${head}## 1.2.0||The first.||- Old.|- A.||${older}"
  "version named already, last section|${head}## Unreleased||- A.||## 1.2.0||- Old.|${head}## 1.2.0||- Old.|- A.|"
  # Nothing unreleased: no heading for it.
  "empty Unreleased|${head}## Unreleased||${older}|${head}${older}"
  "no Unreleased|${head}${older}|${head}${older}"
  # A dot is a dot: 1x2x0 is another version.
  "dots|${head}## Unreleased||- A.||## 1x2x0||- X.|${head}## 1.2.0||- A.||## 1x2x0||- X.|"
  # Windows line ends in the tree's file read as line ends.
  "CR LF|# C\r|\r|## Unreleased\r|\r|- A.\r||# C||## 1.2.0||- A.|")
set(work ${CMAKE_CURRENT_BINARY_DIR}/release-changelog-cases)
file(MAKE_DIRECTORY ${work})
set(failed 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" "\n" case "${case}")
  # The name is the first line; the expected text begins at the last line that starts "# ", and the
  # line end before it only parts the two.
  string(FIND "${case}" "\n" name_end)
  string(SUBSTRING "${case}" 0 ${name_end} name)
  math(EXPR from "${name_end} + 1")
  string(SUBSTRING "${case}" ${from} -1 rest)
  string(FIND "${rest}" "\n# " split REVERSE)
  math(EXPR expected_at "${split} + 1")
  string(SUBSTRING "${rest}" 0 ${split} input)
  string(SUBSTRING "${rest}" ${expected_at} -1 expected)
  file(WRITE ${work}/in.md "${input}")
  file(REMOVE ${work}/out.md)
  execute_process(COMMAND ${CMAKE_COMMAND} -P ${SCRIPT} ${work}/in.md ${work}/out.md 1.2.0
    RESULT_VARIABLE result)
  set(output)
  if(EXISTS ${work}/out.md)
    file(READ ${work}/out.md output)
  endif()
  if(NOT result EQUAL 0 OR NOT output STREQUAL expected)
    message(SEND_ERROR "${name}: gave\n${output}\ninstead of\n${expected}")
    set(failed 1)
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "the archive's changelog is wrong")
endif()
