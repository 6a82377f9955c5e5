# cmake -P WindowsLineEnds.cmake IN OUT: writes IN to OUT with Windows line ends, for the text
# files of the release archive, which musicians read in Notepad.
file(READ "${CMAKE_ARGV3}" text)
string(REPLACE "\r\n" "\n" text "${text}")
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE "${CMAKE_ARGV4}" "${text}")
