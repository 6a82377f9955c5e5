# The test programs' one way of being declared, for tests/ and tools/khost/tests alike:
# GoogleTest itself, a program whose every case is a CTest entry of its own (so that `ctest -j` runs
# them side by side), and the rule for the Windows display.
include_guard(GLOBAL)
include(GoogleTest)

if(WIN32)
  # Debian's googletest package ships the sources; build them with the cross compiler. Its headers
  # are another project's: SYSTEM, so that our -Werror never meets their warnings.
  set(KT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest's sources, built with the cross compiler for the Windows test programs")
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # (It defines the GTest:: targets itself.)
  add_subdirectory(${KT_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
else()
  find_package(GTest REQUIRED)
endif()

# kt_takes_display(TEST...): Windows tests share one display, and a dialog takes the foreground
# window as its owner (and disables it while it runs), which must not be another test program's
# window: whatever shows a window under Wine runs alone.
function(kt_takes_display)
  if(WIN32)
    set_tests_properties(${ARGN} PROPERTIES RESOURCE_LOCK display)
  endif()
endfunction()

# kt_test_program(NAME [NO_WINDOWS] SOURCES...): a GoogleTest program, each case the CTest entry
# NAME.Suite.Case. Under Wine each case takes the display (kt_takes_display) unless the program
# says it shows no window. The cases are listed when CTest starts, not when the program is built:
# under Wine that needs the display and the prefix, which the test run has and a build has not.
function(kt_test_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_WINDOWS" "" "")
  add_executable(${name} ${arg_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest_main)
  set(properties "")
  if(WIN32 AND NOT arg_NO_WINDOWS)
    set(properties PROPERTIES RESOURCE_LOCK display)
  endif()
  # Named as GoogleTest names them (--gtest_filter takes the name after the program's); Wine's
  # first start of a prefix takes a while, its later starts a fraction of a second.
  gtest_discover_tests(${name} TEST_PREFIX ${name}. NO_PRETTY_TYPES NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120 ${properties})
endfunction()

# kt_host_test(NAME LIBRARY SOURCES...): a test program that drives the machine library through
# our host. The library is loaded from beside the program at run time, never linked.
function(kt_host_test name library)
  kt_test_program(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE ${library})
  add_dependencies(${name} kt_machine)
endfunction()
