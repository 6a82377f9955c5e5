/*
 * Fills in for the WAV and MIDI writers in a build without their libraries: each call ignores the
 * timeline, creates no file, leaves `bytes` alone, puts kRenderFilesMissing in `error` and returns
 * false.
 */
#include "play/RenderFiles.h"

namespace khost {

const bool kCanRenderFiles = false;
const char kRenderFilesMissing[] =
    "this Windows build of khost writes no WAV or MIDI file: Debian has no libsndfile or libsmf"
    " for mingw-w64; write them with the native build (khost play SONG --wav FILE --mid FILE)";

bool WriteWav(const Timeline&, const std::string&, std::string& error) {
  error = kRenderFilesMissing;
  return false;
}

bool WavBytes(const Timeline&, std::string&, std::string& error) {
  error = kRenderFilesMissing;
  return false;
}

bool MidiBytes(const Timeline&, std::string&, std::string& error) {
  error = kRenderFilesMissing;
  return false;
}

}  // namespace khost
