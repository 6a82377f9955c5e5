# cmake -P Sha256Sums.cmake OUTPUT FILE...: writes OUTPUT in the format of sha256sum (a checksum,
# two blanks and the file's name, one line a file, sorted by name), so that a user can check the
# unpacked release with `sha256sum -c`. Names are without folders: the files lie side by side.
set(entries "")
math(EXPR last "${CMAKE_ARGC} - 1")
foreach(i RANGE 4 ${last})
  file(SHA256 "${CMAKE_ARGV${i}}" sum)
  get_filename_component(name "${CMAKE_ARGV${i}}" NAME)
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
