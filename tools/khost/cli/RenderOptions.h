// The options of `khost play` and `khost demo` for what the target machines received: a WAV file
// sounded by khost's synth, a Standard MIDI File, the notes as text, and the ticks the piano roll
// draws.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "play/PianoRoll.h"
#include "play/Timeline.h"

namespace khost {

struct RenderOptions {
  std::string wav, mid, notes;  // "-" for standard output, which then carries that file alone
  TickRange range;
};

void AddRenderOptions(CLI::App& command, RenderOptions& options);

// Before the song plays: false, with one line on `err`, for two files to standard output (the
// piano roll's among them), or for a WAV or MIDI file that this build cannot write.
bool CheckRenderOptions(const RenderOptions& options, bool pictureToStandardOutput,
                        std::ostream& err);
bool TakesStandardOutput(const RenderOptions& options);

// After it played: each file to its path, with a line on `report` for each (a JSON line with
// `json`), or to `out`; false, with one line on `err`, when one cannot be written.
bool WriteRenders(const Timeline& timeline, const RenderOptions& options, bool json,
                  std::ostream& out, std::ostream& report, std::ostream& err);

}  // namespace khost
