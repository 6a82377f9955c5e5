// A scripted check's findings in a song of its own: the first few of them, and the harm every such
// check looks for once the song has played.
#pragma once

#include <string>

#include "khost/MessageBoxes.h"
#include "tessary/Tessary.h"
#include "validate/Isolation.h"
#include "validate/world/Bench.h"

namespace khost::validate {

class Checker {
 public:
  Checker(Findings& findings, std::string check) : findings_(findings), check_(std::move(check)) {}
  void Add(const std::string& detail) {
    if (n_++ < 3) findings_.Add({check_, -1, detail});
  }
  void Harm(const std::string& during, Bench& bench) {
    for (const std::string& d : bench.GetTargets().GuardDamage()) Add(during + ": " + d);
    for (const std::string& d : bench.GetTargets().Untouched()) Add(during + ": " + d);
    for (const std::string& p : bench.GetSong().Problems()) Add(during + ": the host saw: " + p);
    if (const Machine* nested = bench.GetTargets().NestedSend())
      Add(during + ": a send reached \"" + nested->Name() + "\" from inside another send");
  }
  // Boxes other than the could-not-be-found one (and those `also` lets through) are wrong.
  template <typename Also>
  void Boxes(const std::string& during, Bench& bench, Also also) {
    for (const MessageBoxRecord& box : bench.GetSong().TakeMessageBoxes()) {
      if (!tessary::IsNotFoundBox(box) && !also(box))
        Add(during + " raised " + FormatMessageBox(box));
    }
  }
  void Boxes(const std::string& during, Bench& bench) {
    Boxes(during, bench, [](const MessageBoxRecord&) { return false; });
  }

 private:
  Findings& findings_;
  std::string check_;
  int n_ = 0;
};

}  // namespace khost::validate
