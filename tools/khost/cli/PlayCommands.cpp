#include "PlayCommands.h"

#include <fstream>
#include <ostream>
#include <sstream>

#include "play/DemoSong.h"
#include "play/PianoRoll.h"
#include "play/SongFile.h"
#include "play/SongPlayer.h"

namespace khost {
namespace {

constexpr char kDemoPicture[] = "demo-piano-roll.svg";

bool WritePicture(const Timeline& timeline, const std::string& machine, const std::string& path,
                  TickRange range, std::ostream& out, std::ostream& err) {
  std::ofstream file(path, std::ios::binary);
  file << PianoRollSvg(timeline, machine, range);
  if (!file.flush()) {
    err << "khost: cannot write " << path << "\n";
    return false;
  }
  out << "piano roll of " << machine << ": " << path << "\n";
  return true;
}

// Reads the whole song before anything runs: a bad file plays nothing.
// A file written to standard output is all that is printed there.
int Play(const SongFile& song, const std::string& picture, const std::string& machine,
         RenderOptions render, std::ostream& stdOut, std::ostream& err) {
  if (!CheckRenderOptions(render, err)) return 2;
  Timeline timeline;
  std::string error;
  if (!PlaySong(song, timeline, error)) {
    err << "khost: " << error << "\n";
    return 1;
  }
  if (!CheckTickRange(timeline, render.range, error)) {
    err << "khost: " << error << "\n";
    return 2;
  }
  std::ostringstream quiet;
  std::ostream& out = TakesStandardOutput(render) ? quiet : stdOut;
  PrintTimeline(timeline, out);
  if (!WriteRenders(timeline, render, stdOut, &out, err)) return 1;
  if (picture.empty()) return 0;
  const std::string roll = machine.empty() ? FirstMachineWithNotes(timeline) : machine;
  if (roll.empty()) {
    out << "piano roll: no machine received a note\n";
    return 0;
  }
  out << "\n";
  return WritePicture(timeline, roll, picture, render.range, out, err) ? 0 : 1;
}

}  // namespace

void AddPlayCommands(CLI::App& app, PlayCommands& c) {
  c.play = app.add_subcommand("play", "play a song file and print its timeline");
  c.play->add_option("SONG", c.song, "path of the song file (JSON)")->required();
  c.play->add_option("--svg", c.svg, "also draw a piano roll of the first machine that got notes");
  AddRenderOptions(*c.play, c.render);
  c.demo = app.add_subcommand("demo", "play the built-in demo song; draws a piano roll of Synth");
  c.demo->add_option("--svg", c.svg,
                     std::string("where the picture goes (default ") + kDemoPicture + ")");
  AddRenderOptions(*c.demo, c.render);
}

bool IsPlayCommand(const std::string& name) { return name == "play" || name == "demo"; }

int RunPlayCommands(const PlayCommands& c, std::ostream& out, std::ostream& err) {
  SongFile song;
  std::string error;
  if (*c.play) {
    if (!LoadSongFile(c.song, song, error)) {
      err << "khost: " << error << "\n";
      return 1;
    }
    return Play(song, c.svg, "", c.render, out, err);
  }
  if (*c.demo) {
    if (!ParseSongText(DemoSongText(), "demo", "", song, error)) {
      err << "khost: " << error << "\n";
      return 1;
    }
    return Play(song, c.svg.empty() ? kDemoPicture : c.svg, "Synth", c.render, out, err);
  }
  return -1;
}

}  // namespace khost
