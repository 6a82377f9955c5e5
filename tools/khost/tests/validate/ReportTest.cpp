// The battery's checks by their ids: what a selection runs, what --list names, the progress lines
// beside the report, and the machine-readable reports read back by real parsers (nlohmann's for
// the JSON, natively expat for the JUnit XML).
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "FaultyMachine.h"
#include "khost/Library.h"
#include "khost/Validate.h"
#include "validate/Report.h"
#include "validate/world/Ops.h"

#ifndef _WIN32
#include <expat.h>
#endif

namespace validatetest {
namespace {

using khost::CheckResult;
using khost::ValidateCheck;
using khost::ValidateOptions;
using khost::ValidateRun;
using khost::ValidateSubject;
using khost::validate::Selection;
using Names = std::vector<std::string>;

// One row: the names to run and to skip, the id asked about and the answer expected. An empty list
// names nothing, and two empty lists select everything.
struct SelectCase {
  // Also becomes the test's name through the suite's name generator, so it must be unique among
  // the rows and hold only letters, digits and underscores.
  const char* name;
  Names only, skip;
  const char* id;
  bool selected;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in a failure
// instead of the struct's bytes.
void PrintTo(const SelectCase& c, std::ostream* os) { *os << c.name; }

class SelectionTest : public ::testing::TestWithParam<SelectCase> {};

TEST_P(SelectionTest, SelectsByIdOrGroup) {
  const SelectCase& c = GetParam();
  EXPECT_EQ((Selection{c.only, c.skip}.Selects(c.id)), c.selected);
}

// The rows fix the matching rule: a name counts when it equals the whole id or the group before
// its dot. So "threads" takes threads.texts, while "thread" and "threads.tex" do not. A skip wins
// over an "only" that names the same group.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectionTest,
    ::testing::Values(SelectCase{"NothingNamedIsAll", {}, {}, "threads.texts", true},
                      SelectCase{"TheId", {"threads.texts"}, {}, "threads.texts", true},
                      SelectCase{"AnotherId", {"threads.fresh"}, {}, "threads.texts", false},
                      SelectCase{"TheGroup", {"threads"}, {}, "threads.texts", true},
                      SelectCase{"APrefixThatIsNoGroup", {"thread"}, {}, "threads.texts", false},
                      SelectCase{"TheIdsStart", {"threads.tex"}, {}, "threads.texts", false},
                      SelectCase{"OneOfSeveral", {"state", "threads"}, {}, "threads.texts", true},
                      SelectCase{"SkippedId", {}, {"threads.texts"}, "threads.texts", false},
                      SelectCase{"SkippedGroup", {"threads"}, {"threads"}, "threads.texts", false},
                      SelectCase{
                          "SkipOfAnother", {"threads"}, {"threads.fresh"}, "threads.texts", true}),
    [](const auto& info) { return std::string(info.param.name); });

// Every check has an id of its own, kebab-case words in a group, the group its title begins with.
TEST(ChecksTest, EachHasAnIdInTheGroupItsTitleNames) {
  const std::vector<ValidateCheck> checks = khost::ValidateChecks({});
  ASSERT_FALSE(checks.empty());
  // The first capture is the group: "state.round-trip" matches with "state" captured. A capital, a
  // digit, a second dot or a hyphen at either end of a part fails the match.
  const std::regex form("([a-z]+(-[a-z]+)*)\\.[a-z]+(-[a-z]+)*");
  std::set<std::string> seen;
  for (const ValidateCheck& c : checks) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(c.id, m, form)) << c.id;
    // rfind from position 0 can match only at the start, so for "state.round-trip" the title must
    // begin with "state: " and not merely contain it.
    EXPECT_EQ(c.title.rfind(m[1].str() + ": ", 0), 0u) << c.id << ": " << c.title;
    EXPECT_TRUE(seen.insert(c.id).second) << "twice: " << c.id;
  }
}

// The titles that tell the options: the watchdog's check names the call limit.
TEST(ChecksTest, TheStuckCheckNamesTheCallLimit) {
  ValidateOptions options;
  std::map<std::string, std::string> titles;
  for (const ValidateCheck& c : khost::ValidateChecks(options)) titles[c.id] = c.title;
  EXPECT_EQ(titles["sequences.stuck"], "sequences: every call returns within 10 s");
  // The default limit is told in whole seconds, this one in milliseconds. The second loop
  // overwrites the titles of the first under the same ids.
  options.callLimit = std::chrono::milliseconds(300);
  for (const ValidateCheck& c : khost::ValidateChecks(options)) titles[c.id] = c.title;
  EXPECT_EQ(titles["sequences.stuck"], "sequences: every call returns within 300 ms");
}

TEST(ChecksTest, NamesNeitherACheckNorAGroupAreUnknown) {
  ValidateOptions options;
  options.only = {"description", "threads.texts", "descr", "threads.nothing"};
  options.skip = {"hosts", "description.", "sequence"};
  // The unknown names come back in the order given, those of "only" before those of "skip". A cut
  // group name or one with a trailing dot is unknown, just as an id that no check has.
  EXPECT_EQ(khost::UnknownChecks(options),
            (Names{"descr", "threads.nothing", "description.", "sequence"}));
}

#ifndef _WIN32
// For the JUnit XML read back, which the Windows build does not do.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}
#endif

// The words expected in the JSON. Start below sets the same words from the XML elements, so both
// read-back checks can compare against them.
const char* VerdictName(CheckResult::Verdict v) {
  return v == CheckResult::Verdict::kPass   ? "pass"
         : v == CheckResult::Verdict::kFail ? "fail"
                                            : "skip";
}

// What a report must give back of a check: its lines as UTF-8 (each byte that is not, and each
// control character but tab, line feed and carriage return, as U+FFFD).
std::string Readable(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // 0xC3 is the one lead byte recognised here, enough for the é of "caf\xC3\xA9". A test text
    // with another multi-byte character would be expected back as one U+FFFD for each of its
    // bytes.
    if (c == 0xC3 && i + 1 < s.size() && (static_cast<unsigned char>(s[i + 1]) & 0xC0) == 0x80) {
      // The i++ here and the loop's own ++i together step past both bytes.
      out.append(s, i++, 2);
    } else if (c >= 0x80 || (c < 0x20 && c != '\t' && c != '\n' && c != '\r')) {
      // These three bytes are U+FFFD in UTF-8. One stands for each byte replaced, so the lone E9
      // in "Synth\xE9" gives exactly one.
      out += "\xEF\xBF\xBD";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

void ExpectJsonReadsBack(const ValidateRun& run) {
  std::ostringstream out;
  khost::WriteJson(run, out);
  // Parsing is a check in itself: the parser throws on malformed JSON and on strings that are not
  // valid UTF-8, and the exception fails the test.
  const nlohmann::json j = nlohmann::json::parse(out.str());
  EXPECT_EQ(j["subject"], Readable(run.subject));
  EXPECT_EQ(j["seed"], run.seed);
  EXPECT_EQ(j["ticks"], run.ticks);
  EXPECT_EQ(j["passed"], run.passed);
  EXPECT_EQ(j["failed"], run.failed);
  // The sizes must agree before the loop indexes both lists. A failed ASSERT leaves only this
  // helper, so the JUnit half is still checked afterwards.
  ASSERT_EQ(j["checks"].size(), run.checks.size()) << out.str();
  for (std::size_t i = 0; i < run.checks.size(); ++i) {
    const CheckResult& c = run.checks[i];
    const nlohmann::json& k = j["checks"][i];
    EXPECT_EQ(k["id"], c.id);
    EXPECT_EQ(k["title"], Readable(c.title));
    EXPECT_EQ(k["verdict"], VerdictName(c.verdict));
    ASSERT_EQ(k["lines"].size(), c.lines.size()) << c.id;
    for (std::size_t l = 0; l < c.lines.size(); ++l) EXPECT_EQ(k["lines"][l], Readable(c.lines[l]));
  }
}

#ifndef _WIN32
// The JUnit XML as a parser sees it: each test case's name, class, title, and its failure or skip.
struct Case {
  // The verdict starts as a pass because a passing test case is recognised by having neither a
  // failure nor a skipped element.
  std::string name, classname, title, verdict = "pass", message, text;
};

// What the expat callbacks build up between them; each gets it through the user data pointer.
struct Parsed {
  std::map<std::string, std::string> suite;  // the attributes of <testsuite>
  std::map<std::string, std::string> properties;
  std::vector<Case> cases;
  bool inFailure = false;
};

// Expat hands over attributes as one array of alternating names and values that ends with a null
// pointer, hence the steps of two.
std::map<std::string, std::string> Attributes(const XML_Char** a) {
  std::map<std::string, std::string> out;
  for (; a[0] != nullptr; a += 2) out[a[0]] = a[1];
  return out;
}

void XMLCALL Start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& p = *static_cast<Parsed*>(data);
  const std::string n = name;
  auto a = Attributes(attrs);
  if (n == "testsuite") p.suite = a;
  if (n == "testcase") p.cases.push_back({a["name"], a["classname"], "", "pass", "", ""});
  // A property met before the first test case belongs to the suite. A later one belongs to the
  // latest test case, where just the title is kept.
  if (n == "property" && p.cases.empty()) p.properties[a["name"]] = a["value"];
  if (n == "property" && !p.cases.empty() && a["name"] == "title")
    p.cases.back().title = a["value"];
  // These elements sit inside their test case, so the last case pushed is the one they judge.
  if (n == "failure" || n == "skipped") {
    p.cases.back().verdict = n == "failure" ? "fail" : "skip";
    p.cases.back().message = a["message"];
  }
  p.inFailure = n == "failure";
}

void XMLCALL End(void* data, const XML_Char*) { static_cast<Parsed*>(data)->inFailure = false; }

// Expat may deliver one run of text in several calls, splitting at line ends and entities, and the
// pieces are not null-terminated. So they are appended by length.
void XMLCALL Text(void* data, const XML_Char* s, int length) {
  auto& p = *static_cast<Parsed*>(data);
  if (p.inFailure) p.cases.back().text.append(s, static_cast<std::size_t>(length));
}

void ExpectJUnitReadsBack(const ValidateRun& run) {
  std::ostringstream out;
  khost::WriteJUnit(run, out);
  const std::string xml = out.str();
  Parsed parsed;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &parsed);
  XML_SetElementHandler(parser, Start, End);
  XML_SetCharacterDataHandler(parser, Text);
  // The final 1 says that this buffer is the whole document, so XML that breaks off early is an
  // error too.
  const bool ok = XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_OK;
  // The error code must be read while the parser still exists. The assertion waits until the
  // parser is freed, because a failed ASSERT returns at once and would leak it.
  const std::string error = ok ? "" : XML_ErrorString(XML_GetErrorCode(parser));
  XML_ParserFree(parser);
  ASSERT_TRUE(ok) << error << "\n" << xml;
  int skipped = 0;
  // Each skip adds one, as a true comparison converts to 1.
  for (const CheckResult& c : run.checks) skipped += c.verdict == CheckResult::Verdict::kSkip;
  EXPECT_EQ(parsed.suite["tests"], std::to_string(run.checks.size()));
  EXPECT_EQ(parsed.suite["failures"], std::to_string(run.failed));
  EXPECT_EQ(parsed.suite["skipped"], std::to_string(skipped));
  EXPECT_EQ(parsed.properties["seed"], std::to_string(run.seed));
  EXPECT_EQ(parsed.properties["ticks"], std::to_string(run.ticks));
  ASSERT_EQ(parsed.cases.size(), run.checks.size()) << xml;
  for (std::size_t i = 0; i < run.checks.size(); ++i) {
    const CheckResult& c = run.checks[i];
    const Case& k = parsed.cases[i];
    EXPECT_EQ(k.name, c.id);
    // The class is the id's group: "state.round-trip" is reported under "state".
    EXPECT_EQ(k.classname, c.id.substr(0, c.id.find('.')));
    EXPECT_EQ(k.title, Readable(c.title));
    EXPECT_EQ(k.verdict, VerdictName(c.verdict)) << c.id;
    if (c.verdict == CheckResult::Verdict::kFail) {
      EXPECT_EQ(k.message, Readable(c.title));
      // Each line ends with a line feed, the last one too. A carriage return comes back only if
      // written as a character reference, since XML parsers turn a raw one into a line feed.
      EXPECT_EQ(k.text, Readable(Joined(c.lines)));
    }
    if (c.verdict == CheckResult::Verdict::kSkip) {
      // A skipped check must give a reason as its first line; at() throws on an empty list and so
      // fails the test.
      EXPECT_EQ(k.message, Readable(c.lines.at(0)));
    }
  }
}
#endif

void ExpectReadsBack(const ValidateRun& run) {
  ExpectJsonReadsBack(run);
#ifndef _WIN32
  ExpectJUnitReadsBack(run);
#endif
}

// Texts a machine gives find their way into the lines: markup, quotes, control characters and
// bytes that are not UTF-8 (a cp1252 name) must leave both reports readable.
TEST(ReportFormatsTest, AwkwardTextsReadBack) {
  ValidateRun run;
  run.subject = "C:\\m\xE9<chines>\\\"T\" & co.dll";
  run.seed = 7;
  run.ticks = 12;
  // The failing check's lines are the hard ones: an empty line must stay a line, "]]>" would close
  // a CDATA section, and "&amp;" must come back as those five characters and not as a bare
  // ampersand.
  run.checks = {
      {"state.round-trip", "state: <a> & \"b\"", CheckResult::Verdict::kPass, {}},
      {"hosts.case-names",
       "hosts: caf\xC3\xA9",
       CheckResult::Verdict::kFail,
       {"name \"Synth\xE9\" <one>", "a\tb\x01\x7F c\rd", "", "]]> & &amp;"}},
      {"dialog.two-open", "dialog: x", CheckResult::Verdict::kSkip, {"no dialog <here>"}},
  };
  // The totals are set by hand and must agree with the verdicts above; the third check is the
  // skip.
  run.passed = 1;
  run.failed = 1;
  ExpectReadsBack(run);
}

// A real run: only the checks selected, in the battery's order, each with its verdict and lines;
// both reports give them back.
TEST(ReportFormatsTest, ARunReadsBackCheckByCheck) {
  std::string error;
  const ValidateSubject subject = FaultySubject(Fault::kCountsShort, error);
  ASSERT_TRUE(subject.library) << error;
  ValidateOptions options;
  options.ticks = 0;  // the sequence checks are skipped
  options.only = {"description", "sequences.guards", "sequences.crash"};
  options.skip = {"description.blocks"};
  std::ostringstream out;
  ValidateRun run;
  EXPECT_NE(khost::RunValidate(subject, options, out, &run), 0);
  Names ids, wanted;
  for (const CheckResult& c : run.checks) ids.push_back(c.id);
  // Filtering the battery's own list gives the expected ids in its order. A new description check
  // would join this list by itself, but the pass count of 4 below would have to follow.
  for (const ValidateCheck& c : khost::ValidateChecks(options))
    if ((c.id.rfind("description.", 0) == 0 && c.id != "description.blocks") ||
        c.id == "sequences.guards" || c.id == "sequences.crash")
      wanted.push_back(c.id);
  EXPECT_EQ(ids, wanted) << out.str();
  EXPECT_EQ(run.failed, 1) << out.str();
  EXPECT_EQ(run.passed, 4) << out.str();
  for (const CheckResult& c : run.checks) {
    // The fault in the machine shows in description.counts alone. Both sequence checks are skipped
    // for want of ticks, and the other description checks pass.
    const auto verdict = c.id == "description.counts"       ? CheckResult::Verdict::kFail
                         : c.id.rfind("sequences.", 0) == 0 ? CheckResult::Verdict::kSkip
                                                            : CheckResult::Verdict::kPass;
    EXPECT_EQ(c.verdict, verdict) << c.id;
    // A failure or a skip must say why, while a pass may have no lines.
    if (verdict != CheckResult::Verdict::kPass) {
      EXPECT_FALSE(c.lines.empty()) << c.id;
    }
  }
  ExpectReadsBack(run);
}

// Progress goes to its own stream: the report is the same with it as without.
TEST(ProgressTest, TellsEachGroupBesideAnUnchangedReport) {
  std::string error;
  const ValidateSubject subject = FaultySubject(Fault::kNone, error);
  ASSERT_TRUE(subject.library) << error;
  ValidateOptions options;
  options.only = {"description", "hosts.rounding"};
  // The run without progress comes first, with the same subject and selection, as the report to
  // compare with.
  std::ostringstream quiet;
  khost::RunValidate(subject, options, quiet);
  std::ostringstream out, progress;
  options.progress = &progress;
  khost::RunValidate(subject, options, out);
  EXPECT_EQ(out.str(), quiet.str());
  // Groups are numbered by their place in the whole battery, not among those selected, so the two
  // run here are 1 and 7 of 9.
  EXPECT_EQ(progress.str(),
            "khost validate: description (group 1 of 9)\n"
            "khost validate: host habits (group 7 of 9)\n");
}

// And each sequence as it ends, as the battery's sequences are told.
TEST(ProgressTest, TellsEachSequenceAsItEnds) {
  std::string error;
  const ValidateSubject subject = FaultySubject(Fault::kNone, error);
  ASSERT_TRUE(subject.library) << error;
  // Forty operations drawn from seed 3, encoded to bytes as the run takes them; "ops.bin" is the
  // name that the progress line shows for them.
  const std::vector<std::uint8_t> bytes = khost::validate::EncodeOps(
      khost::validate::GenerateOps(3, 40, subject.library->Description()));
  std::ostringstream out, progress;
  ValidateOptions options;
  options.progress = &progress;
  khost::RunValidateSequence(subject, bytes, "ops.bin", out, options);
  EXPECT_EQ(progress.str(), "khost validate: sequences: ops.bin ran, 1 of 1\n");
  EXPECT_EQ(out.str().find("khost validate:"), std::string::npos) << out.str();
}

}  // namespace
}  // namespace validatetest
