#include "PlayCommands.h"

#include <fstream>
#include <ostream>

#include "cli/Writable.h"
#include "play/DemoSong.h"
#include "play/PianoRoll.h"
#include "play/SongFile.h"
#include "play/SongPlayer.h"
#include "play/TimelineJson.h"
#include "play/TimelineRange.h"

namespace khost {
namespace {

constexpr char kDemoPicture[] = "demo-piano-roll.svg";

struct Output {
  std::string picture;  // empty: none; kStandardOutput: the picture alone goes to `out`
  std::string machine;  // whose notes it shows; empty: the first machine that received a note
  bool json = false;
};

// The files to write, before anything plays: a path that cannot be written plays nothing.
bool CheckOutputFiles(const Output& o, const RenderOptions& render, std::ostream& err) {
  for (const std::string* path : {&o.picture, &render.wav, &render.mid, &render.notes}) {
    std::string why;
    if (!path->empty() && *path != kStandardOutput && !CanWrite(*path, why)) {
      err << "khost: cannot write " << *path << ": " << why << " (nothing was played)\n";
      return false;
    }
  }
  return true;
}

// Reads the whole song before anything runs: a bad file plays nothing. With the picture (or a
// sound, MIDI or notes file) on standard output, the timeline goes to standard error, so that
// nothing else is mixed into it. --from and --to choose the ticks that the timeline, the renders
// and the picture show.
int Play(const SongFile& song, const Output& o, RenderOptions render, std::ostream& out,
         std::ostream& err) {
  if (!CheckRenderOptions(render, o.picture == kStandardOutput, err)) return 2;
  std::string error;
  if (!CheckTickRange(song.ticks, render.range, error)) {
    err << "khost: " << error << "\n";
    return 2;
  }
  if (!CheckOutputFiles(o, render, err)) return 1;
  Timeline timeline;
  if (!PlaySong(song, timeline, error)) {
    err << "khost: " << error << "\n";
    return 1;
  }
  const bool pictureOut = o.picture == kStandardOutput;
  std::ostream& text = pictureOut || TakesStandardOutput(render) ? err : out;
  // The whole song's timeline, which may be long, is printed and rendered as it stands.
  const bool whole = render.range.from == 0 && render.range.to == timeline.ticks;
  Timeline part;
  if (!whole) part = EntriesOfTicks(timeline, render.range);
  if (o.json)
    PrintTimelineJson(whole ? timeline : part, text);
  else
    PrintTimeline(whole ? timeline : part, text);
  if (!whole) part = TicksAsSong(timeline, render.range);
  if (!WriteRenders(whole ? timeline : part, render, o.json, out, text, err)) return 1;
  if (o.picture.empty()) return 0;
  const std::string roll = o.machine.empty() ? MachineToDraw(timeline) : o.machine;
  if (roll.empty()) {
    if (o.json)
      PrintPianoRollJson("", "", text);
    else
      text << "piano roll: no machine received a note\n";
    return 0;
  }
  if (pictureOut) {
    out << PianoRollSvg(timeline, roll, render.range);
    if (out.flush()) return 0;
    err << "khost: cannot write the piano roll to standard output\n";
    return 1;
  }
  if (!o.json) text << "\n";
  std::ofstream file(o.picture, std::ios::binary);
  file << PianoRollSvg(timeline, roll, render.range);
  if (!file.flush()) {
    err << "khost: cannot write " << o.picture << "\n";
    return 1;
  }
  if (o.json)
    PrintPianoRollJson(roll, o.picture, text);
  else
    text << "piano roll of " << roll << ": " << o.picture << "\n";
  return 0;
}

}  // namespace

// Both subcommands bind their options to the same fields of c, which must therefore stay in place
// until the command line has been parsed.
void AddPlayCommands(CLI::App& app, PlayCommands& c) {
  c.play = app.add_subcommand("play", "play a song file and print its timeline");
  c.play->add_option("SONG", c.song, "path of the song file (JSON)")->required();
  c.play->add_option("--svg", c.svg,
                     "also draw a piano roll of the first machine that got notes (- for standard "
                     "output, the timeline then going to standard error)");
  c.demo = app.add_subcommand("demo", "play the built-in demo song; draws a piano roll of Synth");
  c.demo->add_option("--svg", c.svg,
                     std::string("where the picture goes (default ") + kDemoPicture +
                         "; - for standard output, the timeline then going to standard error)");
  for (CLI::App* command : {c.play, c.demo})
    command->add_flag("--json", c.json,
                      "print the timeline as JSON lines, one object a line, for programs");
  AddRenderOptions(*c.play, c.render);
  AddRenderOptions(*c.demo, c.render);
}

bool IsPlayCommand(const std::string& name) { return name == "play" || name == "demo"; }

int RunPlayCommands(const PlayCommands& c, std::ostream& out, std::ostream& err) {
  SongFile song;
  std::string error;
  // A CLI::App converts to true once its subcommand was given on the command line.
  if (*c.play) {
    if (!LoadSongFile(c.song, song, error)) {
      err << "khost: " << error << "\n";
      return 1;
    }
    return Play(song, {c.svg, "", c.json}, c.render, out, err);
  }
  if (*c.demo) {
    if (!ParseSongText(DemoSongText(), "demo", "", song, error)) {
      err << "khost: " << error << "\n";
      return 1;
    }
    // Unlike play, demo draws a picture even without --svg, into kDemoPicture, and names Synth
    // instead of searching for the first machine with notes.
    return Play(song, {c.svg.empty() ? kDemoPicture : c.svg, "Synth", c.json}, c.render, out, err);
  }
  return -1;
}

}  // namespace khost
