/*
 * Parses the khost arguments and runs one subcommand, turning each outcome into an exit code: 0
 * for success, 2 for wrong usage, 1 for a library, file or song that fails, while a validate run
 * supplies its own code. RunCli binds the options to plain command structs, lets the parser fill
 * them, then hands the chosen struct to Describe, Validate or RunPlayCommands. Describe and
 * Validate each open the library themselves, after which one prints its description and value
 * texts and the other collects verdicts in a ValidateRun that both report formats are written
 * from. Results go to `out` and errors to `err`, so callers can capture them separately.
 */
#include "cli/Cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <sstream>

#include "PlayCommands.h"
#include "cli/DescribeJson.h"
#include "cli/Writable.h"
#include "host/Hex.h"
#include "khost/Library.h"
#include "khost/Validate.h"
#include "play/ValueTexts.h"

namespace khost {
namespace {

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The cast keeps the 32-bit pattern of a negative value: -1 is passed on as 4294967295, not as a
// signed number.
std::string Hex(std::int32_t v) { return HexNumber(static_cast<std::uint32_t>(v)); }

// `first` is the index printed for params[0], which lets two lists share one numbering.
void PrintParams(const char* heading, const std::vector<ParamDesc>& params, int first,
                 std::ostream& out) {
  out << heading << " " << params.size() << "\n";
  for (std::size_t i = 0; i < params.size(); ++i) {
    const ParamDesc& p = params[i];
    out << "  [" << first + static_cast<int>(i) << "] " << TypeName(p.type) << " "
        << Quoted(p.label) << " / " << Quoted(p.description) << ": " << p.lowest << ".."
        << p.highest << ", no value " << p.valueNone << ", flags " << Hex(p.flags) << ", default "
        << p.valueDefault << "\n";
  }
}

struct DescribeCommand {
  std::string library;
  bool json = false;
  int tracks = 0;  // the track count the texts are asked at; 0: the machine's least
};

int Describe(const DescribeCommand& command, std::ostream& out, std::ostream& err) {
  const std::string& path = command.library;
  const bool json = command.json;
  std::string error;
  std::shared_ptr<Library> lib = Library::Open(path, error);
  if (!lib) {
    err << "khost: " << error << "\n";
    return 1;
  }
  const MachineDesc& d = lib->Description();
  // Both bounds are raised where needed so that the range is never empty and starts at 1 or more:
  // a machine with limits 0..0 is treated as 1..1.
  const int least = std::max(d.trackMin, 1), most = std::max(d.trackMax, least);
  // Zero means the option was not given and skips the check, so `--tracks 0` acts like the
  // default. Negative counts fail, since `least` is at least 1.
  if (command.tracks != 0 && (command.tracks < least || command.tracks > most)) {
    err << "khost: --tracks " << command.tracks << ": the machine takes " << least << " to " << most
        << " tracks\n";
    return 2;
  }
  const ValueTexts texts = AskValueTexts(lib, command.tracks);
  if (json) {
    PrintDescriptionJson(path, lib->Description(), texts, out);
    return 0;
  }
  PrintDescription(lib->Description(), out);
  PrintValueTexts(lib->Description(), texts, out);
  return 0;
}

struct ValidateCommand {
  std::string library;
  // The parser writes seed, ticks, only and skip straight into this; Validate adds the call limit
  // and the progress stream.
  ValidateOptions options;
  std::string sequence;  // the one sequence of host calls that file's bytes give (a fuzzer's input)
  bool list = false;
  bool progress = false;
  double callLimit = 0;  // seconds; 0 keeps the default
  std::string report;    // a file for the JUnit XML
  bool json = false;     // the JSON report on standard output instead of the lines
};

void ListChecks(const ValidateOptions& options, std::ostream& out) {
  const std::vector<ValidateCheck> checks = ValidateChecks(options);
  std::size_t width = 0;
  // The longest id sets the column, so the subtraction below cannot wrap. With a longest id of 10,
  // an id of 4 letters gets 8 spaces and its title starts at column 12.
  for (const ValidateCheck& c : checks) width = std::max(width, c.id.size());
  for (const ValidateCheck& c : checks)
    out << c.id << std::string(width + 2 - c.id.size(), ' ') << c.title << "\n";
}

// Cheap checks of the arguments come first, so a mistake is reported before the library is loaded.
// The command is not const because its options are completed here.
int Validate(ValidateCommand& command, std::ostream& out, std::ostream& err) {
  ValidateOptions& options = command.options;
  if (command.callLimit < 0) {
    err << "khost: --call-limit must be a positive number of seconds\n";
    return 2;
  }
  // Rounds seconds to the nearest millisecond, with a floor of 1: 0.25 gives 250, while 0.0004
  // rounds to 0 and is raised to 1. Zero leaves the default in place.
  if (command.callLimit > 0)
    options.callLimit = std::chrono::milliseconds(
        std::max<long long>(1, static_cast<long long>(command.callLimit * 1000.0 + 0.5)));
  if (command.progress) options.progress = &err;
  std::string why;
  if (!command.report.empty() && !CanWrite(command.report, why)) {
    err << "khost: cannot write " << command.report << ": " << why << " (nothing was run)\n";
    return 1;
  }
  // This comes before --list, so a misspelt --only or --skip is an error there too. Only the first
  // unknown name is reported.
  const std::vector<std::string> unknown = UnknownChecks(options);
  if (!unknown.empty()) {
    err << "khost: no check or group is named '" << unknown[0]
        << "' (khost validate --list names every check)\n";
    return 2;
  }
  if (command.list) {
    ListChecks(options, out);
    return 0;
  }
  // The parser cannot mark LIBRARY as required, because --list works without it; hence the test
  // here, after the list branch.
  if (command.library.empty()) {
    err << "khost: validate needs a LIBRARY (or --list)\n";
    return 2;
  }
  std::string error;
  std::shared_ptr<Library> lib = Library::Open(command.library, error);
  if (!lib) {
    err << "khost: " << error << "\n";
    return 1;
  }
  const ValidateSubject subject{lib, command.library};
  // With --json the lines are not printed: standard output holds the JSON alone.
  std::ostringstream dropped;
  std::ostream& lines = command.json ? dropped : out;
  ValidateRun run;
  int code = 0;
  if (command.sequence.empty()) {
    code = RunValidate(subject, options, lines, &run);
  } else {
    std::error_code failed;
    // Opening a folder as a stream can succeed on some systems and then yield no bytes, which
    // would pass for an empty sequence. The error_code overload does not throw; a missing path
    // gives false and is caught by the open below.
    if (std::filesystem::is_directory(command.sequence, failed)) {
      err << "khost: " << command.sequence << ": is a folder, not a file of host calls\n";
      return 1;
    }
    std::ifstream in(command.sequence, std::ios::binary);
    if (!in) {
      err << "khost: " << command.sequence << ": cannot be read\n";
      return 1;
    }
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration. These iterators work on the raw buffer, so whitespace bytes are kept.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    code = RunValidateSequence(subject, bytes, command.sequence, lines, options, &run);
  }
  // Written before the report file, so the verdicts still reach standard output if that file
  // fails.
  if (command.json) WriteJson(run, out);
  if (!command.report.empty()) {
    std::ofstream file(command.report, std::ios::binary);
    WriteJUnit(run, file);
    // Flushing brings out errors still hidden in the buffer, such as a full disk; a failed open
    // shows here as well. Either one replaces the run's own code with 1.
    if (!file.flush()) {
      err << "khost: " << command.report << ": cannot be written\n";
      return 1;
    }
  }
  return code;
}

}  // namespace

void PrintDescription(const MachineDesc& d, std::ostream& out) {
  out << "machine " << Quoted(d.fullName) << "\n"
      << "short name " << Quoted(d.shortLabel) << "\n"
      << "author " << Quoted(d.authorText) << "\n"
      << "kind " << d.machineKind << "\n"
      << "interface version " << d.interfaceVersion << "\n"
      << "flags " << Hex(d.infoFlags) << "\n"
      << "tracks " << d.trackMin << ".." << d.trackMax << "\n";
  PrintParams("global parameters", d.globals, 0, out);
  // Track parameters continue the numbering of the globals: after 3 globals the first one is
  // printed as [3].
  PrintParams("track parameters", d.tracks, static_cast<int>(d.globals.size()), out);
  out << "attributes " << d.attributes.size() << "\n";
  for (std::size_t i = 0; i < d.attributes.size(); ++i) {
    const AttrDesc& a = d.attributes[i];
    out << "  [" << i << "] " << Quoted(a.label) << ": " << a.lowest << ".." << a.highest
        << ", default " << a.valueDefault << "\n";
  }
  out << "commands " << d.commands.size() << "\n";
  for (std::size_t i = 0; i < d.commands.size(); ++i)
    out << "  [" << i << "] " << d.commands[i] << "\n";
  if (!d.paramListTerminated) out << "warning: the parameter list does not end in null\n";
  // An empty attribute list gives no warning, unlike an empty parameter list.
  if (!d.attrListTerminated && !d.attributes.empty())
    out << "warning: the attribute list does not end in null\n";
}

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app{"khost: drives Buzz machine libraries through their binary interface", "khost"};
  // A path that begins with a slash is a path on every build, never an option (the library's
  // Windows default reads "/tmp/song.json" as one); subcommands inherit this.
  app.allow_windows_style_options(false);
  app.require_subcommand(1);
  // The options keep references to `d`, `play` and `v`, so these must stay alive until the parse
  // is done.
  DescribeCommand d;
  CLI::App* describe = app.add_subcommand("describe", "print a library's machine description");
  describe->add_option("LIBRARY", d.library, "path of the machine library")->required();
  describe->add_flag("--json", d.json, "print it as one JSON object, for programs");
  describe->add_option("--tracks", d.tracks,
                       "the track count at which the machine's value texts are asked (default"
                       " its least)");
  PlayCommands play;
  AddPlayCommands(app, play);
  ValidateCommand v;
  CLI::App* validate =
      app.add_subcommand("validate", "run the battery of checks against a machine library");
  validate->add_option("LIBRARY", v.library, "path of the machine library");
  validate->add_option("--seed", v.options.seed, "seed of every random choice");
  validate->add_option("--ticks", v.options.ticks, "random host calls in the sequences");
  validate->add_option("--sequence", v.sequence,
                       "a file of host calls (a fuzzer's input) to run as the one sequence");
  validate->add_flag("--list", v.list, "print every check's id and title, and run none");
  // One id or group a value (or several, split by commas), so that LIBRARY may follow.
  validate->add_option("--only", v.options.only, "run only these checks (an id or a group)")
      ->allow_extra_args(false)
      ->delimiter(',');
  validate->add_option("--skip", v.options.skip, "leave out these checks (an id or a group)")
      ->allow_extra_args(false)
      ->delimiter(',');
  validate->add_option("--call-limit", v.callLimit,
                       "seconds a machine call may take before it is reported stuck (default " +
                           std::to_string(kDefaultCallLimit.count() / 1000) + ")");
  validate->add_flag("--progress", v.progress,
                     "tell on standard error what runs, group by group and sequence by sequence");
  validate->add_option("--report", v.report, "also write the verdicts to FILE as JUnit XML");
  validate->add_flag("--json", v.json, "print the verdicts as one JSON object instead of lines");
  const std::string version = std::string("khost ") + KHOST_VERSION;
  app.set_version_flag("--version", version);
  // An empty filter returns every subcommand, not just the parsed ones. The loop must follow all
  // the add_subcommand calls, or a later one would lack --version.
  for (CLI::App* command : app.get_subcommands({})) command->set_version_flag("--version", version);

  if (args.empty()) {
    err << "khost: no command given (try: khost describe LIBRARY)\n";
    return 2;
  }
  // A first argument starting with a dash goes on to the parser, which handles --help and
  // --version. A new subcommand must be added to this test and to the message, or it is refused
  // here.
  if (args[0].compare(0, 1, "-") != 0 && args[0] != "describe" && args[0] != "validate" &&
      !IsPlayCommand(args[0])) {
    err << "khost: unknown command '" << args[0] << "' (known: describe, validate, play, demo)\n";
    return 2;
  }
  // CLI11 takes the arguments last to first.
  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    // Help and version requests arrive as exceptions derived from ParseError, so their handlers
    // must stand before the general one, or they would end as errors with code 2.
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return 0;
  } catch (const CLI::CallForVersion& e) {
    out << e.what() << "\n";
    return 0;
  } catch (const CLI::ParseError& e) {
    err << "khost: " << e.what() << "\n";
    return 2;
  }
  if (*describe) return Describe(d, out, err);
  if (*validate) return Validate(v, out, err);
  // RunPlayCommands returns -1 when neither play nor demo was chosen; anything from 0 up is an
  // exit code.
  if (const int code = RunPlayCommands(play, out, err); code >= 0) return code;
  return 2;
}

}  // namespace khost
