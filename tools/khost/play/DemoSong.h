// The song `khost demo` plays: a song file built into the program, so that no file is needed.
#pragma once

namespace khost {

// Its JSON text, in the song-file format; its machine library is the one beside this program.
const char* DemoSongText();

}  // namespace khost
