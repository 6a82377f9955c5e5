# The release archive of the Windows build, what a musician downloads: the DLL, the user guide as
# HTML (with the dialog's picture inside and a table of contents) and as plain text, the picture
# itself, the changelog, the guide's examples with their sound and MIDI files, and SHA256SUMS of
# all of them. scripts/release.sh packs it with `cpack -G ZIP`.
find_program(KT_PANDOC pandoc REQUIRED)

set(KT_RELEASE_FILES ${CMAKE_BINARY_DIR}/release-files)
set(KT_GUIDE ${PROJECT_SOURCE_DIR}/docs/user-guide.md)
set(KT_GUIDE_HTML "${KT_RELEASE_FILES}/Korvex Tessary.html")
set(KT_GUIDE_TEXT "${KT_RELEASE_FILES}/Korvex Tessary.txt")
set(KT_DIALOG_PICTURE ${PROJECT_SOURCE_DIR}/docs/assign-dialog.png)
set(KT_CHANGELOG ${KT_RELEASE_FILES}/CHANGELOG.md)
set(KT_SUMS ${KT_RELEASE_FILES}/SHA256SUMS)
# The guide's title carries the version given here; where its text names the version, as the
# About box and Windows show it, and the changelog's sections, scripts/check-release.sh compares
# them with the version of the archive.
# Quotes stay as typed (no "smart" ones): they are part of the parameters' names.
set(KT_PANDOC_ARGS -f markdown-smart --standalone --resource-path=${PROJECT_SOURCE_DIR}/docs
  -M "title=Korvex Tessary ${PROJECT_VERSION} user guide" -M lang=en-GB)

add_custom_command(OUTPUT ${KT_GUIDE_HTML}
  COMMAND ${KT_PANDOC} ${KT_PANDOC_ARGS} --self-contained --toc --toc-depth=2 -o ${KT_GUIDE_HTML}
    ${KT_GUIDE}
  DEPENDS ${KT_GUIDE} ${KT_DIALOG_PICTURE}
  COMMENT "User guide (HTML)" VERBATIM)
# Windows line ends: the plain copy is read in Notepad beside the DLL.
add_custom_command(OUTPUT ${KT_GUIDE_TEXT}
  COMMAND ${KT_PANDOC} ${KT_PANDOC_ARGS} -t plain --columns=76 --eol=crlf
    --lua-filter=${PROJECT_SOURCE_DIR}/docs/plain-text.lua -o ${KT_GUIDE_TEXT} ${KT_GUIDE}
  DEPENDS ${KT_GUIDE} ${PROJECT_SOURCE_DIR}/docs/plain-text.lua
  COMMENT "User guide (plain text)" VERBATIM)
# The changelog with the tree's "Unreleased" section as this version's (the DLL beside it holds
# those changes), with Windows line ends like the plain guide.
set(KT_VERSIONED_CHANGELOG ${CMAKE_BINARY_DIR}/CHANGELOG-${PROJECT_VERSION}.md)
add_custom_command(OUTPUT ${KT_CHANGELOG}
  COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/ReleaseChangelog.cmake
    ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${KT_VERSIONED_CHANGELOG} ${PROJECT_VERSION}
  COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/WindowsLineEnds.cmake
    ${KT_VERSIONED_CHANGELOG} ${KT_CHANGELOG}
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/ReleaseChangelog.cmake
    ${PROJECT_SOURCE_DIR}/cmake/WindowsLineEnds.cmake
  COMMENT "Changelog" VERBATIM)
# The guide's examples in a folder of their own, each song with what it sounds like: the WAV and
# the MIDI file that the native build of our host renders (Debian has libsndfile and libsmf for
# Linux alone, so the Windows build writes neither), from the native build's machine library.
# That build comes first: scripts/release.sh and scripts/reproducible.sh make it.
set(KT_NATIVE_KHOST ${PROJECT_SOURCE_DIR}/build/native/bin/khost CACHE FILEPATH
  "The native build's khost, which renders the examples of the release archive")
get_filename_component(KT_NATIVE_BIN ${KT_NATIVE_KHOST} DIRECTORY)
if(NOT EXISTS ${KT_NATIVE_KHOST})
  message(STATUS "The release archive's examples are rendered by ${KT_NATIVE_KHOST}: build it "
    "first (scripts/build.sh native)")
endif()
file(GLOB KT_EXAMPLE_SONGS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/examples/*.json)
set(KT_EXAMPLE_FILES)
foreach(song ${KT_EXAMPLE_SONGS})
  get_filename_component(stem ${song} NAME_WE)
  set(out ${KT_RELEASE_FILES}/examples/${stem})
  add_custom_command(OUTPUT ${out}.json ${out}.wav ${out}.mid
    COMMAND ${CMAKE_COMMAND} -DKHOST=${KT_NATIVE_KHOST} -DSONG=${song} -DOUT=${out}
      -P ${PROJECT_SOURCE_DIR}/cmake/RenderExample.cmake
    DEPENDS ${song} ${KT_NATIVE_KHOST} "${KT_NATIVE_BIN}/Korvex Tessary.so"
      ${PROJECT_SOURCE_DIR}/cmake/RenderExample.cmake
    COMMENT "The example ${stem}, rendered" VERBATIM)
  list(APPEND KT_EXAMPLE_FILES ${out}.json ${out}.wav ${out}.mid)
endforeach()

add_custom_command(OUTPUT ${KT_SUMS}
  COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/Sha256Sums.cmake ${KT_SUMS}
    $<TARGET_FILE:kt_machine> ${KT_GUIDE_HTML} ${KT_GUIDE_TEXT} ${KT_DIALOG_PICTURE}
    ${KT_CHANGELOG} ${KT_EXAMPLE_FILES}
  DEPENDS kt_machine ${KT_GUIDE_HTML} ${KT_GUIDE_TEXT} ${KT_DIALOG_PICTURE} ${KT_CHANGELOG}
    ${KT_EXAMPLE_FILES} ${PROJECT_SOURCE_DIR}/cmake/Sha256Sums.cmake
  COMMENT "SHA256SUMS of the release files" VERBATIM)
add_custom_target(kt_release_files ALL DEPENDS ${KT_SUMS})

# Installed as files: the DLL alone, without its import library.
install(PROGRAMS $<TARGET_FILE:kt_machine> DESTINATION . COMPONENT release)
install(FILES ${KT_GUIDE_HTML} ${KT_GUIDE_TEXT} ${KT_DIALOG_PICTURE} ${KT_CHANGELOG} ${KT_SUMS}
  DESTINATION . COMPONENT release)
install(FILES ${KT_EXAMPLE_FILES} DESTINATION examples COMPONENT release)

set(CPACK_GENERATOR ZIP)
# The install makes the examples' folder with the builder's umask in its mode; the staging folder's
# folders get one mode before they are packed (cmake/ReleaseFolders.cmake).
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/ReleaseFolders.cmake)
set(CPACK_PACKAGE_NAME "Korvex-Tessary")
set(CPACK_PACKAGE_VENDOR "Korvex")
set(CPACK_PACKAGE_FILE_NAME "Korvex-Tessary-${PROJECT_VERSION}-win32")
set(CPACK_PACKAGE_CHECKSUM SHA256)
# One component packed in one archive: CPack then takes the files from the install manifest,
# sorted by name, rather than in the order the staging folder happens to list them.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL release)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
# CPack's archives take every file's times from SOURCE_DATE_EPOCH when it is set: the commit's
# time, as the DLL's, unless the caller gives one. A ZIP entry's time is also written as a local
# date and time, so the time zone is fixed as well.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_BINARY_DIR}/CPackSourceDate.cmake)
file(CONFIGURE OUTPUT ${CPACK_PROJECT_CONFIG_FILE} CONTENT [[
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ENV{SOURCE_DATE_EPOCH} @KT_SOURCE_DATE_EPOCH@)
endif()
set(ENV{TZ} UTC)
]] @ONLY)
include(CPack)
