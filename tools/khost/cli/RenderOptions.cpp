/*
 * Registers the output options on a command, refuses combinations that cannot work, and turns a
 * finished timeline into the files asked for. AddRenderOptions binds the fields of a
 * RenderOptions, parsing fills them, CheckRenderOptions runs before the song and WriteRenders
 * after it. In that shared object an empty path means the output was not asked for. WriteRenders
 * relies on the earlier check: two outputs set to - would simply follow each other in one stream.
 */
#include "cli/RenderOptions.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "play/JsonLines.h"
#include "play/ReceivedNotes.h"
#include "play/RenderFiles.h"

namespace khost {
namespace {

// Shaped to fit the `bytes` column of the table in WriteRenders, hence the error parameter it
// leaves alone: it has no failure to report.
bool NotesText(const Timeline& timeline, std::string& bytes, std::string&) {
  std::ostringstream text;
  PrintNotes(timeline, text);
  bytes = text.str();
  return true;
}

}  // namespace

// CLI11 keeps references to the fields of `o` and fills them when it parses, so `o` must outlive
// the parse.
void AddRenderOptions(CLI::App& command, RenderOptions& o) {
  // Only the help text changes: both options exist in each build, so that CheckRenderOptions can
  // answer with the reason.
  const std::string native =
      kCanRenderFiles ? ""
                      : " (not in this Windows build: Debian has no libsndfile or libsmf for"
                        " mingw-w64; use the native build)";
  command.add_option("--wav", o.wav,
                     "write what the target machines received, sounded by khost's synth, as a WAV"
                     " file at the song's sample rate (- for standard output)" +
                         native);
  command.add_option("--mid", o.mid,
                     "write the notes the target machines received as a Standard MIDI File, a"
                     " track a machine (- for standard output)" +
                         native);
  command.add_option(
      "--notes", o.notes,
      "write the notes the target machines received as text (- for standard output)");
  command.add_option("--from", o.range.from,
                     "the first tick that the timeline, the files and the piano roll show"
                     " (default 0; the song still plays from its start)");
  command.add_option("--to", o.range.to, "the tick before which they end (default the song's end)");
}

bool TakesStandardOutput(const RenderOptions& o) {
  return o.wav == "-" || o.mid == "-" || o.notes == "-";
}

bool CheckRenderOptions(const RenderOptions& o, bool pictureToStandardOutput, std::ostream& err) {
  // Each comparison adds 0 or 1: --wav - with --notes - gives 0 + 1 + 0 + 1 = 2 and is refused.
  if (pictureToStandardOutput + (o.wav == "-") + (o.mid == "-") + (o.notes == "-") > 1) {
    err << "khost: only one of --svg, --wav, --mid and --notes can be - (standard output)\n";
    return false;
  }
  if ((!o.wav.empty() || !o.mid.empty()) && !kCanRenderFiles) {
    err << "khost: " << kRenderFilesMissing << "\n";
    return false;
  }
  return true;
}

// Stops at the first failure, so files finished before it stay on disk.
bool WriteRenders(const Timeline& timeline, const RenderOptions& o, bool json, std::ostream& out,
                  std::ostream& report, std::ostream& err) {
  struct Render {
    const std::string& path;
    const char* what;
    const char* kind;  // of its JSON line
    bool (*bytes)(const Timeline&, std::string&, std::string&);
    bool (*toFile)(const Timeline&, const std::string&, std::string&);  // null: the bytes
  };
  const Render renders[] = {{o.wav, "sound", "sound", WavBytes, WriteWav},
                            {o.mid, "MIDI file", "midi", MidiBytes, nullptr},
                            {o.notes, "notes", "notes", NotesText, nullptr}};
  for (const Render& r : renders) {
    if (r.path.empty()) continue;
    std::string bytes, error;
    // WriteWav writes straight to a path; a WAV for standard output, and the other two kinds, are
    // built in memory first.
    if (r.path != "-" && r.toFile) {
      if (!r.toFile(timeline, r.path, error)) {
        err << "khost: " << r.path << ": " << error << "\n";
        return false;
      }
    } else if (!r.bytes(timeline, bytes, error)) {
      err << "khost: " << error << "\n";
      return false;
    } else if (r.path == "-") {
      out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      continue;
    } else {
      std::ofstream file(r.path, std::ios::binary);
      file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
      // A failed open leaves the stream in a failed state that lasts through write and flush, so
      // this one test covers all three.
      if (!file.flush()) {
        err << "khost: cannot write " << r.path << "\n";
        return false;
      }
    }
    if (json) {
      Json line;
      line["kind"] = r.kind;
      line["file"] = JsonText(r.path);
      report << line.dump() << "\n";
    } else {
      report << r.what << " of the target machines: " << r.path << "\n";
    }
  }
  return true;
}

}  // namespace khost
