// A finished run for programs: JUnit XML, as CI systems read it, and JSON. Both carry the same
// facts; the lines of a check are the machine's own texts at times, so both are made valid UTF-8
// first.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "khost/Validate.h"

namespace khost {
namespace {

// `s` with every byte that does not begin or continue a valid UTF-8 sequence, and every control
// character XML cannot hold, replaced by U+FFFD.
std::string Utf8(const std::string& s) {
  static const char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = c < 0x80                 ? 1
                    : c >= 0xC2 && c <= 0xDF ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    for (std::size_t k = 1; k < n; ++k)
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) n = 0;
    // Overlong forms, surrogates and code points past U+10FFFF.
    if (n == 3) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0)) n = 0;
    }
    if (n == 4) {
      const auto d = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90)) n = 0;
    }
    if (n == 1 && c < 0x20 && c != '\t' && c != '\n' && c != '\r') n = 0;
    if (n == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s, i, n);
      i += n;
    }
  }
  return out;
}

std::string Xml(const std::string& s) {
  std::string out;
  for (char c : Utf8(s)) switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      // (Kept as they are: a parser would make each line end a line feed, and in an attribute
      // each of them a space.)
      case '\n':
        out += "&#10;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        out += c;
    }
  return out;
}

const char* VerdictName(CheckResult::Verdict v) {
  switch (v) {
    case CheckResult::Verdict::kPass:
      return "pass";
    case CheckResult::Verdict::kFail:
      return "fail";
    case CheckResult::Verdict::kSkip:
      return "skip";
  }
  return "?";
}

int Skipped(const ValidateRun& run) {
  int n = 0;
  for (const CheckResult& c : run.checks) n += c.verdict == CheckResult::Verdict::kSkip;
  return n;
}

std::string Seconds(double s) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", s);
  return buf;
}

}  // namespace

void WriteJUnit(const ValidateRun& run, std::ostream& out) {
  const std::string counts = "tests=\"" + std::to_string(run.checks.size()) + "\" failures=\"" +
                             std::to_string(run.failed) + "\" errors=\"0\" skipped=\"" +
                             std::to_string(Skipped(run)) + "\" time=\"" + Seconds(run.seconds) +
                             "\"";
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<testsuites name=\"khost validate\" " << counts << ">\n"
      << "  <testsuite name=\"khost validate " << Xml(run.subject) << "\" " << counts << ">\n"
      << "    <properties>\n"
      << "      <property name=\"seed\" value=\"" << run.seed << "\"/>\n"
      << "      <property name=\"ticks\" value=\"" << run.ticks << "\"/>\n"
      << "    </properties>\n";
  for (const CheckResult& c : run.checks) {
    // The group, before the id's dot, is the class CI systems sort test cases by.
    out << "    <testcase classname=\"" << Xml(c.id.substr(0, c.id.find('.'))) << "\" name=\""
        << Xml(c.id) << "\">\n"
        << "      <properties><property name=\"title\" value=\"" << Xml(c.title)
        << "\"/></properties>\n";
    if (c.verdict == CheckResult::Verdict::kFail) {
      std::string text;
      for (const std::string& line : c.lines) text += line + "\n";
      out << "      <failure message=\"" << Xml(c.title) << "\">" << Xml(text) << "</failure>\n";
    } else if (c.verdict == CheckResult::Verdict::kSkip) {
      out << "      <skipped message=\"" << Xml(c.lines.empty() ? std::string() : c.lines[0])
          << "\"/>\n";
    }
    out << "    </testcase>\n";
  }
  out << "  </testsuite>\n</testsuites>\n";
}

void WriteJson(const ValidateRun& run, std::ostream& out) {
  nlohmann::ordered_json checks = nlohmann::ordered_json::array();
  for (const CheckResult& c : run.checks) {
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (const std::string& line : c.lines) lines.push_back(Utf8(line));
    checks.push_back({{"id", c.id},
                      {"title", Utf8(c.title)},
                      {"verdict", VerdictName(c.verdict)},
                      {"lines", lines}});
  }
  const nlohmann::ordered_json j{{"subject", Utf8(run.subject)}, {"seed", run.seed},
                                 {"ticks", run.ticks},           {"passed", run.passed},
                                 {"failed", run.failed},         {"skipped", Skipped(run)},
                                 {"seconds", run.seconds},       {"checks", checks}};
  out << j.dump(2) << "\n";
}

}  // namespace khost
