// `khost play SONG` and `khost demo`: the commands that run a song and print its timeline.
#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <string>

#include "cli/RenderOptions.h"

namespace khost {

// A file name that stands for standard output.
constexpr char kStandardOutput[] = "-";

struct PlayCommands {
  CLI::App* play = nullptr;
  CLI::App* demo = nullptr;
  std::string song;
  std::string svg;
  bool json = false;
  RenderOptions render;
};

void AddPlayCommands(CLI::App& app, PlayCommands& commands);
bool IsPlayCommand(const std::string& name);
// The exit code of the command that was chosen, or -1 when it was neither.
int RunPlayCommands(const PlayCommands& commands, std::ostream& out, std::ostream& err);

}  // namespace khost
