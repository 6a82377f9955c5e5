// Built-in machines in a song file: a preset by name, or a whole parameter table.
#pragma once

#include <string>

#include "JsonLines.h"
#include "khost/Builtin.h"

namespace khost::songfile {

// "Synth", "OddWord", "WithAttributes", or {"trackMax": ..., "globals": [...], "tracks": [...],
// "attributes": [...]}; a table's machine takes the song's name for it.
BuiltinSpec ReadBuiltin(const Json& j, const std::string& path, const std::string& name);

}  // namespace khost::songfile
