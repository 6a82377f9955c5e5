// The khost command line: what `khost describe` prints, as text and as JSON, what `khost validate`
// lists and reports for programs, its one-line errors, and what every command answers to --version.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../RunKhost.h"
#include "cli/Cli.h"
#include "cli/DescribeJson.h"
#include "khost/Builtin.h"
#include "khost/Library.h"
#include "khost/Validate.h"
#include "play/JsonLines.h"
#include "tessary/Tessary.h"

namespace khost {
namespace {

std::string Beside(const std::string& stem) { return BesideExecutable(stem + LibrarySuffix()); }

// Stands for the song file of a case that gives its text: one of its own, written for the case
// (the cases may run at once, each in a process of its own).
constexpr char kSong[] = "SONG";
// Seq, the machine library beside this program, and Synth.
constexpr char kPlayable[] = R"({"ticks": 2, "machines": [{"name": "Seq"},
  {"name": "Synth", "builtin": "Synth"}]})";

struct FailCase {
  const char* name;
  std::vector<std::string> args;
  const char* says;
  const char* song = nullptr;  // the text of kSong, which the case plays
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name where it would
// otherwise dump the struct's bytes.
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class CliErrorTest : public ::testing::TestWithParam<FailCase> {};

// Nothing reaches standard output: a song's errors are found before it plays.
TEST_P(CliErrorTest, FailsWithOneLineOnStandardError) {
  const FailCase& c = GetParam();
  const std::string song = std::string("khost-cli-test-") + c.name + ".json";
  std::vector<std::string> args = c.args;
  std::replace(args.begin(), args.end(), std::string(kSong), song);
  if (c.song) std::ofstream(song, std::ios::binary) << c.song;
  const CliRun r = RunKhost(args);
  if (c.song) std::remove(song.c_str());
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_EQ(r.err.rfind("khost: ", 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
}

std::vector<FailCase> FailCases() {
  std::vector<FailCase> cases = {
      FailCase{"NoCommand", {}, "no command"},
      FailCase{"UnknownCommand", {"dance", "x"}, "unknown command 'dance'"},
      FailCase{"NoLibrary", {"describe"}, "LIBRARY is required"},
      FailCase{"MissingLibrary", {"describe", Beside("khost-missing")}, "cannot load"},
      FailCase{"NoEntryPoints",
               {"describe", Beside("khost-no-exports")},
               "does not export GetInfo and CreateMachine"},
      FailCase{"OnlyGetInfo",
               {"describe", Beside("khost-get-info-only")},
               "does not export CreateMachine"},
      // A path that begins with a slash is a path on Windows too, not an option.
      FailCase{"AbsoluteSongPath",
               {"play", "/khost-no-such-folder/song.json"},
               "/khost-no-such-folder/song.json: cannot be read"},
      FailCase{"AbsoluteLibraryPath",
               {"describe", "/khost-no-such-folder/machine"},
               "cannot load '/khost-no-such-folder/machine'"},
      // The validator's checks are named by id or group, each name checked.
      FailCase{"ValidateNoLibrary", {"validate"}, "validate needs a LIBRARY"},
      FailCase{"UnknownCheck",
               {"validate", "--only", "descriptions", Beside("khost-missing")},
               "no check or group is named 'descriptions'"},
      FailCase{"UnknownSkipped",
               {"validate", Beside("khost-missing"), "--skip", "threads.text"},
               "no check or group is named 'threads.text'"},
      FailCase{"NegativeCallLimit",
               {"validate", Beside("khost-missing"), "--call-limit", "-1"},
               "--call-limit must be a positive number of seconds"},
      // Before anything runs: the song, the machine an assign step chooses, every file to write,
      // the ticks to show, the track count to ask texts at.
      FailCase{"SongIsAFolder", {"play", "."}, ".: is a folder, not a song file"},
      FailCase{"AssignChoosesNoMachineOfTheSong",
               {"play", kSong},
               "AssignChoosesNoMachineOfTheSong.json:2: events[0].assign.choose: unknown machine "
               "\"Snyth\"",
               R"({"ticks": 2, "machines": [{"name": "Seq"}, {"name": "Synth", "builtin": "Synth"}],
                   "events": [{"tick": 1, "assign": {"machine": "Seq", "choose": "Snyth", "press": "OK"}}]})"},
      FailCase{"PictureIntoAMissingFolder",
               {"play", kSong, "--svg", "khost-no-such-folder/roll.svg"},
               "cannot write khost-no-such-folder/roll.svg: ",
               kPlayable},
      FailCase{"PictureOntoAFolder",
               {"play", kSong, "--svg", "."},
               "cannot write .: it is a folder (nothing was played)",
               kPlayable},
      FailCase{"NotesIntoAMissingFolder",
               {"play", kSong, "--notes", "khost-no-such-folder/notes.txt", "--svg", "-"},
               "cannot write khost-no-such-folder/notes.txt: ",
               kPlayable},
      FailCase{"DemoNotesIntoAMissingFolder",
               {"demo", "--svg", "-", "--notes", "khost-no-such-folder/notes.txt"},
               "cannot write khost-no-such-folder/notes.txt: "},
      FailCase{"TicksBeyondTheSong",
               {"play", kSong, "--from", "1", "--to", "3", "--svg", "khost-no-such-folder/r.svg"},
               "--from 1 --to 3: the ticks to play out must lie within the song's 0 to 2",
               kPlayable},
      FailCase{"ReportIntoAMissingFolder",
               {"validate", BesideExecutable(tessary::LibraryFile()), "--only",
                "description.counts", "--report", "khost-no-such-folder/report.xml"},
               "cannot write khost-no-such-folder/report.xml: "},
      FailCase{"SequenceIsAFolder",
               {"validate", BesideExecutable(tessary::LibraryFile()), "--sequence", "."},
               ".: is a folder, not a file of host calls"},
      FailCase{"TextsAtTooManyTracks",
               {"describe", "--tracks", "129", BesideExecutable(tessary::LibraryFile())},
               "--tracks 129: the machine takes 1 to 128 tracks"},
      FailCase{"TextsAtNoTracks",
               {"describe", BesideExecutable(tessary::LibraryFile()), "--tracks", "-1"},
               "--tracks -1: the machine takes 1 to 128 tracks"},
  };
#ifndef _WIN32
  // The Windows build refuses --wav and --mid before this, as it writes neither.
  cases.push_back({"SoundIntoAMissingFolder",
                   {"play", kSong, "--wav", "khost-no-such-folder/s.wav"},
                   "cannot write khost-no-such-folder/s.wav: ",
                   kPlayable});
  cases.push_back({"MidiFileIntoAMissingFolder",
                   {"play", kSong, "--mid", "khost-no-such-folder/s.mid", "--notes", "-"},
                   "cannot write khost-no-such-folder/s.mid: ",
                   kPlayable});
#endif
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, CliErrorTest, ::testing::ValuesIn(FailCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the whole text, so a change to any line of the format has to be made here too. Track
// parameters go on counting where the globals end, which is why Velocity is [1] after the one
// global [0], while attributes and commands each start again at 0. The command string is split at
// its newline into two entries.
TEST(CliTest, DescriptionListsEveryField) {
  BuiltinSpec spec = BuiltinSpec::WithAttributes();
  spec.commands = "First\nSecond";
  std::ostringstream out;
  PrintDescription(BuiltinMachine(spec).Desc(), out);
  EXPECT_EQ(out.str(),
            "machine \"khost Attributes\"\n"
            "short name \"Attrs\"\n"
            "author \"khost\"\n"
            "kind 1\n"
            "interface version 15\n"
            "flags 0x0\n"
            "tracks 1..16\n"
            "global parameters 1\n"
            "  [0] note \"Note\" / \"Note\": 1..156, no value 0, flags 0x2, default 0\n"
            "track parameters 1\n"
            "  [1] byte \"Velocity\" / \"Velocity\": 0..254, no value 255, flags 0x2, default 128\n"
            "attributes 2\n"
            "  [0] \"Channel\": 0..16, default 0\n"
            "  [1] \"Depth\": 0..65535, default 100\n"
            "commands 2\n"
            "  [0] First\n"
            "  [1] Second\n");
}

TEST(CliTest, DescribesTheMachineLibrary) {
  const CliRun r = RunKhost({"describe", BesideExecutable(tessary::LibraryFile())});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out.rfind("machine \"Korvex Tessary\"\n", 0), 0u) << r.out;
  // The sought texts begin and end with a newline, which pins them to whole lines: an entry with
  // more text after it would not match.
  EXPECT_NE(r.out.find("\n  [8] byte \"Trigger\" / \"Trigger (step number, or >= numTracks for "
                       "Off)\": 0..128, no value 255, flags 0x0, default 128\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\ncommands 2\n  [0] Assign\n  [1] About...\n"), std::string::npos) << r.out;
  // The machine's own texts, asked through its TextForValue.
  EXPECT_NE(r.out.find("\n  [7] Vel Mult: 0 \"0.00%\", 128 \"100.00%\", 254 \"198.44%\"\n"),
            std::string::npos)
      << r.out;
}

// A library built for the other platform is named as such, whichever command meets it.
TEST(CliTest, ALibraryOfTheOtherPlatformSaysWhichKhostLoadsIt) {
#ifdef _WIN32
  const std::string start(
      "\x7F"
      "ELF\x01\x01\x01",
      7);
  const std::string library = "khost-cli-test-other-platform.so";
  const std::string says = "it is built for Linux (ELF): the native build of khost loads it";
#else
  const std::string start("MZ\x90\x00\x03\x00", 6);
  const std::string library = "khost-cli-test-other-platform.dll";
  const std::string says =
      "it is built for Windows: the Windows build of khost (khost.exe) loads it, under Wine";
#endif
  const std::string song = "khost-cli-test-other-platform.json";
  std::ofstream(library, std::ios::binary) << start << std::string(64, '\0');
  std::ofstream(song, std::ios::binary)
      << "{\"ticks\": 1, \"machines\": [{\"name\": \"Seq\", \"library\": \"" << library << "\"}]}";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"describe", library}, {"validate", library}, {"play", song}}) {
    const CliRun r = RunKhost(args);
    EXPECT_EQ(r.code, 1) << args[0];
    EXPECT_EQ(r.out, "") << args[0];
    // A song's library is found beside the song: here, in the current folder.
    const std::string opened = args[0] == "play" ? "./" + library : library;
    EXPECT_NE(r.err.find("cannot load '" + opened + "': " + says + "\n"), std::string::npos)
        << args[0] << ": " << r.err;
  }
  std::remove(library.c_str());
  std::remove(song.c_str());
}

// A library that a song names by a relative path is the one beside the song, whichever folder
// khost runs in: here a copy of the machine under a name found nowhere else.
TEST(CliTest, ASongsLibraryIsFoundBesideTheSong) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::absolute("khost-cli-test-beside");
  const fs::path before = fs::current_path();
  fs::create_directories(folder / "inner");
  fs::copy_file(BesideExecutable(tessary::LibraryFile()),
                folder / (std::string("khost-beside") + LibrarySuffix()),
                fs::copy_options::overwrite_existing);
  std::ofstream(folder / "s.json", std::ios::binary)
      << R"({"ticks": 1, "machines": [{"name": "Seq", "library": "khost-beside"}]})";
  const struct {
    fs::path runIn;
    std::string song;
  } cases[] = {
      {folder, "s.json"},
      {folder, "./s.json"},
      {folder / "inner", "../s.json"},
      {before, "khost-cli-test-beside/s.json"},
      {before, (folder / "s.json").string()},
  };
  for (const auto& c : cases) {
    fs::current_path(c.runIn);
    const CliRun r = RunKhost({"play", c.song});
    fs::current_path(before);
    EXPECT_EQ(r.code, 0) << c.runIn << " " << c.song << ": " << r.err;
    EXPECT_NE(r.out.find("khost play s.json\n"), std::string::npos) << r.out;
  }
  fs::remove_all(folder);
}

// The texts that depend on the track count are asked at the count given, which the output names.
TEST(CliTest, DescribeAsksTheTextsAtTheTracksGiven) {
  const std::string library = BesideExecutable(tessary::LibraryFile());
  for (const int tracks : {1, 16, 128}) {
    SCOPED_TRACE(tracks);
    const std::string all = "All (" + std::to_string(tracks) + ")";
    // Num Steps (2) at 1, default 128 and 128; Trigger (8) at 0, default 128 and 128.
    const std::string lowest = tracks == 1 ? all : "1";
    const CliRun json =
        RunKhost({"describe", "--json", "--tracks", std::to_string(tracks), library});
    ASSERT_EQ(json.code, 0) << json.err;
    const Json j = Json::parse(json.out);
    EXPECT_EQ(j["textsAsked"], Json({{"tracks", tracks}}));
    const Json& numSteps = j["parameters"][2]["texts"];
    EXPECT_EQ(Json({numSteps["lowest"]["text"], numSteps["default"]["text"],
                    numSteps["highest"]["text"]}),
              Json({lowest, all, all}));
    const Json& trigger = j["parameters"][8]["texts"];
    EXPECT_EQ(Json({trigger["lowest"]["text"], trigger["highest"]["text"]}), Json({"0", "Off"}));
    const CliRun text = RunKhost({"describe", library, "--tracks", std::to_string(tracks)});
    ASSERT_EQ(text.code, 0) << text.err;
    EXPECT_NE(text.out.find("value texts, with the track count at " + std::to_string(tracks) + " "),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("  [2] Num Steps: 1 \"" + lowest + "\", 128 \"" + all + "\", 128 \"" +
                            all + "\"\n"),
              std::string::npos)
        << text.out;
  }
}

// The last case names a library this test does not create. An exit code of 0 and an empty error
// stream show that the version is answered without a complaint about it.
TEST(CliTest, EveryCommandGivesTheVersion) {
  const std::vector<std::vector<std::string>> commands = {
      {"--version"},
      {"describe", "--version"},
      {"validate", "--version"},
      {"play", "--version"},
      {"demo", "--version"},
      // Asked for beside the other arguments, the version is all the command does.
      {"describe", "some.dll", "--version"}};
  for (const std::vector<std::string>& args : commands) {
    const CliRun r = RunKhost(args);
    EXPECT_EQ(r.code, 0) << args[0] << " " << r.err;
    EXPECT_EQ(r.out, std::string("khost ") + KHOST_VERSION + "\n") << args[0];
    EXPECT_EQ(r.err, "") << args[0];
  }
}

// Parsing with exceptions turned off gives a discarded value for malformed text, which is reported
// here together with the text. The check does not end the calling test, which goes on with that
// value.
Json ParsedJson(const std::string& text) {
  Json j = Json::parse(text, nullptr, false);
  EXPECT_FALSE(j.is_discarded()) << text;
  return j;
}

// `validate --list` names every check, id first, in the battery's order.
TEST(CliTest, ValidateListsEveryCheck) {
  const CliRun r = RunKhost({"validate", "--list"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream in(r.out);
  // Lines and checks are walked in step, so a check that is missing, added or out of order shows
  // at the first line that differs.
  for (const ValidateCheck& c : ValidateChecks({})) {
    std::string line;
    ASSERT_TRUE(std::getline(in, line)) << c.id;
    EXPECT_EQ(line.rfind(c.id + "  ", 0), 0u) << line;
    // The title must end the line; what stands between it and the id is left open.
    EXPECT_EQ(line.substr(line.size() - c.title.size()), c.title) << line;
  }
  std::string more;
  // After the last check nothing may be left to read, or the list names more than the battery
  // holds.
  EXPECT_FALSE(std::getline(in, more)) << more;
}

// The checks named run alone; --json prints their verdicts in place of the lines, and --report
// writes them as JUnit XML too.
TEST(CliTest, ValidateReportsTheChecksItNamesForPrograms) {
  const std::string report = "khost-cli-test-validate.xml";
  const CliRun r =
      RunKhost({"validate", BesideExecutable(tessary::LibraryFile()), "--only", "description",
                "--skip", "description.blocks,description.record", "--json", "--report", report});
  ASSERT_EQ(r.code, 0) << r.err << r.out;
  const Json j = ParsedJson(r.out);
  std::vector<std::string> ids;
  for (const Json& c : j["checks"]) {
    ids.push_back(c["id"]);
    EXPECT_EQ(c["verdict"], "pass") << c;
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"description.counts", "description.texts",
                                           "description.params", "description.attributes"}));
  EXPECT_EQ(j["passed"], 4);
  std::ifstream in(report, std::ios::binary);
  const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(xml.find("<testcase classname=\"description\" name=\"description.counts\">"),
            std::string::npos)
      << xml;
  // A skipped check is absent from the report altogether, not listed there as skipped.
  EXPECT_EQ(xml.find("description.blocks"), std::string::npos) << xml;
  // Windows does not delete a file that is still open in this way, so the stream is closed before
  // the removal.
  in.close();
  std::remove(report.c_str());
}

// Every member of the machine's description, checked against the description khost read and
// against the values the machine is known to give.
TEST(CliTest, DescribeJsonHoldsTheWholeDescription) {
  const std::string path = BesideExecutable(tessary::LibraryFile());
  const CliRun r = RunKhost({"describe", "--json", path});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const Json j = ParsedJson(r.out);
  ASSERT_TRUE(j.is_object());
  EXPECT_EQ(j["library"], path);
  EXPECT_EQ(j["name"], "Korvex Tessary");
  EXPECT_EQ(j["shortName"], "Tessary");
  EXPECT_EQ(j["author"], "Orvander (Korvex)");
  EXPECT_EQ(j["kind"], Json({{"code", 1}, {"name", "generator"}}));
  EXPECT_EQ(j["interfaceVersion"], 15);
  // The code is the decimal value and the bits are its set bits in hexadecimal: 32 is the single
  // bit 0x20.
  EXPECT_EQ(j["flags"], Json({{"code", 32}, {"bits", {"0x20"}}}));
  EXPECT_EQ(j["tracks"], Json({{"min", 1}, {"max", 128}}));
  EXPECT_EQ(j["textsAsked"], Json({{"tracks", 1}}));
  EXPECT_EQ(j["commands"], Json({"Assign", "About..."}));
  EXPECT_EQ(j["warnings"], Json::array());

  std::string error;
  // The library is opened a second time, directly, to have the description to compare with. The
  // fixed values above catch a fault in reading it, which a comparison of two readings would not
  // show.
  const std::shared_ptr<Library> lib = Library::Open(path, error);
  ASSERT_TRUE(lib) << error;
  const MachineDesc& d = lib->Description();
  const Json& params = j["parameters"];
  ASSERT_TRUE(params.is_array());
  // The array holds globals, then tracks, then attributes. This is an ASSERT because the loop
  // below indexes the array by position and must not run past its end.
  ASSERT_EQ(params.size(), d.globals.size() + d.tracks.size() + d.attributes.size());
  for (int position = 0; position < d.ParamCount(); ++position) {
    const ParamDesc& p = d.Param(position);
    const Json& q = params[static_cast<std::size_t>(position)];
    const bool global = position < static_cast<int>(d.globals.size());
    // The position runs through globals and tracks together, while the index starts again for the
    // tracks: after nine globals, position 9 is track parameter 0.
    const int index = global ? position : position - static_cast<int>(d.globals.size());
    SCOPED_TRACE(p.label);
    EXPECT_EQ(q["kind"], global ? "global" : "track");
    EXPECT_EQ(q["index"], index);
    EXPECT_EQ(q["position"], position);
    EXPECT_EQ(q["label"], p.label);
    EXPECT_EQ(q["description"], p.description);
    EXPECT_EQ(q["type"], Json({{"code", p.type}, {"name", TypeName(p.type)}}));
    EXPECT_EQ(q["lowest"], p.lowest);
    EXPECT_EQ(q["highest"], p.highest);
    EXPECT_EQ(q["default"], p.valueDefault);
    EXPECT_EQ(q["noValue"], p.valueNone);
    EXPECT_EQ(q["flags"]["code"], p.flags);
    // Only the flag values 0 and 2 are provided for: a parameter with any other bit set would need
    // its bits listed here.
    EXPECT_EQ(q["flags"]["bits"], p.flags == 2 ? Json({"0x2"}) : Json::array());
    // The texts' values: the range, or 0 and 1 for a switch.
    const bool onOff = p.type == kSwitch;
    EXPECT_EQ(q["texts"]["lowest"]["value"], onOff ? 0 : p.lowest);
    EXPECT_EQ(q["texts"]["default"]["value"], p.valueDefault);
    EXPECT_EQ(q["texts"]["highest"]["value"], onOff ? 1 : p.highest);
  }
  // The attribute is the array's last element. The object is compared whole, so a member added to
  // the JSON fails here until it is listed. What an attribute does not have is present as null,
  // not left out.
  const Json& attribute = params.back();
  EXPECT_EQ(attribute, Json({{"kind", "attribute"},
                             {"index", 0},
                             {"position", nullptr},
                             {"label", "MIDI channel (0=off)"},
                             {"description", nullptr},
                             {"type", nullptr},
                             {"lowest", 0},
                             {"highest", 16},
                             {"default", 0},
                             {"noValue", nullptr},
                             {"flags", nullptr},
                             {"texts", nullptr}}));

  // The machine's own texts, null where it gives none (Target Track; Note and Velocity with no
  // target assigned).
  const auto texts = [&](int position) {
    const Json& t = params[static_cast<std::size_t>(position)]["texts"];
    return Json({t["lowest"]["text"], t["default"]["text"], t["highest"]["text"]});
  };
  EXPECT_EQ(texts(0), Json({"1 divs", "1 divs", "255 divs"}));
  EXPECT_EQ(texts(3), Json({"Off", "On", "On"}));
  EXPECT_EQ(texts(4), Json({"'off'", "'off'", "Skip"}));
  EXPECT_EQ(texts(6), Json({nullptr, nullptr, nullptr}));
  // The value is scaled by 128, so the highest, 254, gives 254 / 128 = 1.984375, shown as 198.44%.
  EXPECT_EQ(texts(7), Json({"0.00%", "100.00%", "198.44%"}));
  // Trigger's default and highest are both 128. That is also the largest track count, and a value
  // at or above the count means Off, so 128 reads "Off" with any number of tracks, while 0 is the
  // first step.
  EXPECT_EQ(texts(8), Json({"0", "Off", "Off"}));
  EXPECT_EQ(texts(9), Json({nullptr, nullptr, nullptr}));
}

// Kinds and types without a name keep their codes, flags are listed bit by bit; 8-bit texts
// become UTF-8.
TEST(CliTest, DescribeJsonDecodesWhatItKnowsAndKeepsTheRest) {
  // A copy of a valid description is altered member by member, to hold values that no machine at
  // hand gives.
  MachineDesc d = BuiltinMachine(BuiltinSpec::WithAttributes()).Desc();
  d.machineKind = 9;
  // 0x121 is 0x100 + 0x20 + 0x1, and the parameter's 0x15 below is 0x10 + 0x4 + 0x1; the bits are
  // expected lowest first.
  d.infoFlags = 0x121;
  d.globals[0].type = 7;
  d.globals[0].flags = 0x15;
  // In the 8-bit text 0xE9 is one byte for an accented e. On its own it is not valid UTF-8, so it
  // has to be converted before it can stand in JSON. The t after the escape is no hex digit and
  // ends it.
  d.globals[0].label = "Hauteur \xE9t\xE9";
  d.paramListTerminated = false;
  std::ostringstream out;
  // The empty ValueTexts stands for texts that were not asked for, which makes both textsAsked and
  // the parameter's texts null below.
  PrintDescriptionJson("x", d, ValueTexts{}, out);
  const Json j = ParsedJson(out.str());
  EXPECT_EQ(j["kind"], Json({{"code", 9}, {"name", nullptr}}));
  EXPECT_EQ(j["flags"], Json({{"code", 0x121}, {"bits", {"0x1", "0x20", "0x100"}}}));
  EXPECT_EQ(j["textsAsked"], nullptr);
  const Json& p = j["parameters"][0];
  EXPECT_EQ(p["type"], Json({{"code", 7}, {"name", nullptr}}));
  EXPECT_EQ(p["flags"], Json({{"code", 0x15}, {"bits", {"0x1", "0x4", "0x10"}}}));
  EXPECT_EQ(p["label"], "Hauteur \u00E9t\u00E9");
  EXPECT_EQ(p["texts"], nullptr);
  EXPECT_EQ(j["warnings"], Json({"the parameter list does not end in null"}));
}

}  // namespace
}  // namespace khost
