/*
 * Writes one verdict per check and counts passes and failures for the summary. Result fails a
 * check exactly when it has details, and a skip changes neither count. Output is flushed after
 * each verdict, so a later crash doesn't lose it.
 */
#include "khost/ValidateReport.h"

#include <ostream>

namespace khost::validate {

void Report::Pass(const std::string& title) {
  ++passed_;
  out_ << "PASS  " << title << "\n" << std::flush;
}

void Report::Fail(const std::string& title, const std::vector<std::string>& details) {
  ++failed_;
  out_ << "FAIL  " << title << "\n";
  for (const std::string& d : details) out_ << "      " << d << "\n";
  out_ << std::flush;
}

void Report::Skip(const std::string& title, const std::string& why) {
  out_ << "SKIP  " << title << " (" << why << ")\n" << std::flush;
}

void Report::Result(const std::string& title, const std::vector<std::string>& details) {
  if (details.empty())
    Pass(title);
  else
    Fail(title, details);
}

void Report::Summary() { out_ << passed_ << " passed, " << failed_ << " failed\n" << std::flush; }

}  // namespace khost::validate
