# cmake -P Sha256Sums.cmake OUTPUT FILE...: writes OUTPUT in the format of sha256sum (a checksum,
# two blanks and the file's name, one line a file, sorted by name), so that a user can check the
# unpacked release with `sha256sum -c`. A file inside OUTPUT's folder is named by its path from
# there (examples/quick-start.wav), any other by its name alone: the archive lays them out so.
set(entries "")
math(EXPR last "${CMAKE_ARGC} - 1")
get_filename_component(base "${CMAKE_ARGV3}" DIRECTORY)
foreach(i RANGE 4 ${last})
  file(SHA256 "${CMAKE_ARGV${i}}" sum)
  get_filename_component(name "${CMAKE_ARGV${i}}" NAME)
  string(FIND "${CMAKE_ARGV${i}}" "${base}/" at)
  if(at EQUAL 0)
    file(RELATIVE_PATH name "${base}" "${CMAKE_ARGV${i}}")
  endif()
  # The name first, so that sorting the entries sorts by name.
  list(APPEND entries "${name}\t${sum}  ${name}")
endforeach()
list(SORT entries COMPARE STRING)
set(text "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[^\t]*\t" "" line "${entry}")
  string(APPEND text "${line}\n")
endforeach()
file(WRITE "${CMAKE_ARGV3}" "${text}")
