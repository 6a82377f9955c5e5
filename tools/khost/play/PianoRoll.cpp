#include "play/PianoRoll.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "khost/Abi.h"
#include "play/NoteNames.h"

namespace khost {
namespace {

constexpr int kLeft = 56;  // room for the note names
constexpr int kRight = 16;
constexpr int kTitle = 24;
constexpr int kBarLabels = 14;
constexpr int kMarkRow = 13;
constexpr int kRowHeight = 12;  // one semitone
constexpr int kBottom = 22;
constexpr int kCharWidth = 6;  // of the 10-pixel monospace font, near enough for spacing labels

bool IsNote(std::int32_t v) { return v >= 1 && v <= 254 && (v - 1) % 16 < 12; }
int Semitone(std::int32_t noteByte) { return (noteByte - 1) / 16 * 12 + (noteByte - 1) % 16; }
std::int32_t NoteByte(int semitone) { return semitone / 12 * 16 + semitone % 12 + 1; }

std::string Escaped(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

// 0 to 100 as an opacity: "0.05", "0.5", "1".
std::string Fraction(int percent) {
  if (percent >= 100) return "1";
  const std::string d = Decimal(percent);
  return percent < 10 ? "0.0" + d : "0." + d;
}

struct Bar {
  std::int64_t start = 0, end = 0;
  int semitone = 0;
  int level = 100;  // velocity on its parameter's range, in percent
};

struct Mark {
  std::int64_t sample;
  std::string text;
};

class Picture {
 public:
  Picture(const Timeline& t, const std::string& machine) : t_(t), machine_(machine) {
    end_ = std::int64_t{t.ticks} * t.samplesPerTick;
    pixelsPerTick_ = std::max(2, std::min(16, 1200 / std::max(t.ticks, 1)));
    CollectBars();
    CollectMarks();
  }

  std::string Svg() {
    int low = 0, high = 0;
    if (bars_.empty()) {
      low = high = Semitone(81);
    } else {
      low = high = bars_.front().semitone;
      for (const Bar& b : bars_) {
        low = std::min(low, b.semitone);
        high = std::max(high, b.semitone);
      }
    }
    --low;
    ++high;
    const int rows = high - low + 1;
    const int width = kLeft + t_.ticks * pixelsPerTick_ + kRight;
    const int markRows = LayOutMarks(width);
    const int gridTop = kTitle + kBarLabels + markRows * kMarkRow;
    const int gridBottom = gridTop + rows * kRowHeight;
    const int height = gridBottom + kBottom;
    auto y = [&](int semitone) { return gridTop + (high - semitone) * kRowHeight; };

    std::ostringstream s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
      << "\" viewBox=\"0 0 " << width << " " << height
      << "\" font-family=\"monospace\" font-size=\"10\">\n"
      << "<rect width=\"" << width << "\" height=\"" << height << "\" fill=\"#ffffff\"/>\n"
      << "<text x=\"" << kLeft << "\" y=\"15\" font-size=\"12\">" << Escaped(Title())
      << "</text>\n";

    // Rows: black keys shaded, each row named.
    for (int n = low; n <= high; ++n) {
      const int semi = n % 12;
      const bool black = semi == 1 || semi == 3 || semi == 6 || semi == 8 || semi == 10;
      s << "<rect x=\"" << kLeft << "\" y=\"" << y(n) << "\" width=\"" << width - kLeft - kRight
        << "\" height=\"" << kRowHeight << "\" fill=\"" << (black ? "#eef0f4" : "#fafafa")
        << "\"/>\n"
        << "<text x=\"4\" y=\"" << y(n) + kRowHeight - 2 << "\">" << NoteName(NoteByte(n))
        << "</text>\n";
    }
    // Ticks, beats and bars (of four beats).
    const int perBeat = t_.ticksPerBeat;
    for (int tick = 0; tick <= t_.ticks; ++tick) {
      const bool bar = perBeat > 0 && tick % (perBeat * 4) == 0;
      const bool beat = perBeat > 0 && tick % perBeat == 0;
      const int x = kLeft + tick * pixelsPerTick_;
      s << "<line x1=\"" << x << "\" y1=\"" << gridTop << "\" x2=\"" << x << "\" y2=\""
        << gridBottom << "\" stroke=\""
        << (bar    ? "#7a7a7a"
            : beat ? "#b8b8b8"
                   : "#e2e2e2")
        << "\"/>\n";
      if (bar && tick < t_.ticks)
        s << "<text x=\"" << x + 2 << "\" y=\"" << kTitle + kBarLabels - 3 << "\">bar "
          << tick / (perBeat * 4) + 1 << "</text>\n";
      if ((beat || perBeat <= 0) && tick % 4 == 0)
        s << "<text x=\"" << x + 2 << "\" y=\"" << gridBottom + 12 << "\" fill=\"#666666\">" << tick
          << "</text>\n";
    }
    s << "<text x=\"4\" y=\"" << gridBottom + 12 << "\" fill=\"#666666\">tick</text>\n";
    for (std::size_t i = 0; i < marks_.size(); ++i) {
      const int x = X(marks_[i].sample);
      const int row = markRow_[i];
      s << "<line x1=\"" << x << "\" y1=\"" << kTitle + kBarLabels + row * kMarkRow << "\" x2=\""
        << x << "\" y2=\"" << gridBottom << "\" stroke=\"#d08a2e\" stroke-dasharray=\"2,2\"/>\n"
        << "<text x=\"" << (flipped_[i] ? x - 2 : x + 2) << "\" y=\""
        << kTitle + kBarLabels + (row + 1) * kMarkRow - 3 << "\" fill=\"#9a5a10\""
        << (flipped_[i] ? " text-anchor=\"end\"" : "") << ">" << Escaped(marks_[i].text)
        << "</text>\n";
    }
    for (const Bar& b : bars_) {
      const int x = X(b.start);
      const int w = std::max(1, X(b.end) - x - 1);
      s << "<rect x=\"" << x << "\" y=\"" << y(b.semitone) + 1 << "\" width=\"" << w
        << "\" height=\"" << kRowHeight - 2 << "\" rx=\"2\" fill=\"#2f64a8\" fill-opacity=\""
        << Fraction(25 + b.level * 75 / 100) << "\" stroke=\"#1c3f6e\"/>\n";
    }
    s << "</svg>\n";
    return s.str();
  }

 private:
  int X(std::int64_t sample) const {
    return kLeft + static_cast<int>(sample * pixelsPerTick_ / t_.samplesPerTick);
  }

  std::string Title() const {
    std::string title = machine_ + ": the notes it received in " + t_.song;
    if (bars_.empty()) title += " (none)";
    return title + "; darker is louder";
  }

  void CollectBars() {
    // One voice per note parameter and track; each holds its open bar.
    std::map<std::pair<std::string, int>, int> open;
    const std::vector<TimelineEntry>& es = t_.entries;
    for (std::size_t i = 0; i < es.size(); ++i) {
      const TimelineEntry& e = es[i];
      if (e.kind != TimelineEntry::Kind::kValue || e.machine != machine_ || e.attribute ||
          e.type != kNote)
        continue;
      const auto voice = std::make_pair(e.parameter, e.track);
      auto it = open.find(voice);
      if (it != open.end()) {
        bars_[it->second].end = e.sample;
        open.erase(it);
      }
      if (!IsNote(e.value)) continue;
      Bar b;
      b.start = e.sample;
      b.end = end_;
      b.semitone = Semitone(e.value);
      b.level = LevelOfCall(i);
      open[voice] = static_cast<int>(bars_.size());
      bars_.push_back(b);
    }
  }

  // The velocity of the call that brought entry i: the first byte or word value beside it.
  int LevelOfCall(std::size_t i) const {
    const std::vector<TimelineEntry>& es = t_.entries;
    std::size_t first = i;
    while (first > 0 && es[first - 1].call == es[i].call) --first;
    for (std::size_t j = first; j < es.size() && es[j].call == es[i].call; ++j) {
      const TimelineEntry& v = es[j];
      if (v.kind != TimelineEntry::Kind::kValue || v.attribute ||
          (v.type != kByte && v.type != kWord) || v.highest <= v.lowest)
        continue;
      const std::int64_t level = (std::int64_t{v.value} - v.lowest) * 100 / (v.highest - v.lowest);
      return static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(100, level)));
    }
    return 100;
  }

  void CollectMarks() {
    for (const TimelineEntry& e : t_.entries) {
      if (e.machine == machine_) continue;
      if (e.kind == TimelineEntry::Kind::kValue) {
        if (e.from == "host" && e.track < 0 && !e.attribute)
          marks_.push_back({e.sample, e.parameter + " " + (e.hasText ? e.text : Decimal(e.value))});
      } else if (e.from == "midi") {
        marks_.push_back({e.sample, e.text.substr(0, e.text.find(','))});
      } else if (e.from == "user") {
        marks_.push_back({e.sample, "assign"});
      }
    }
  }

  // Each label goes into the first row where it clears the one before it; a label that would run
  // past the right edge stands to the left of its line.
  int LayOutMarks(int width) {
    std::vector<int> rowEnds;
    for (const Mark& m : marks_) {
      const int x = X(m.sample);
      const int w = 4 + static_cast<int>(m.text.size()) * kCharWidth;
      const bool flip = x + w > width;
      const int start = flip ? x - w : x;
      std::size_t row = 0;
      while (row < rowEnds.size() && rowEnds[row] >= start) ++row;
      if (row == rowEnds.size()) rowEnds.push_back(0);
      rowEnds[row] = start + w;
      markRow_.push_back(static_cast<int>(row));
      flipped_.push_back(flip);
    }
    return static_cast<int>(rowEnds.size());
  }

  const Timeline& t_;
  std::string machine_;
  std::int64_t end_ = 0;
  int pixelsPerTick_ = 16;
  std::vector<Bar> bars_;
  std::vector<Mark> marks_;
  std::vector<int> markRow_;
  std::vector<bool> flipped_;
};

}  // namespace

std::string PianoRollSvg(const Timeline& timeline, const std::string& machine) {
  return Picture(timeline, machine).Svg();
}

std::string FirstMachineWithNotes(const Timeline& timeline) {
  for (const TimelineEntry& e : timeline.entries)
    if (e.kind == TimelineEntry::Kind::kValue && !e.attribute && e.type == kNote &&
        e.from != "host")
      return e.machine;
  return "";
}

}  // namespace khost
