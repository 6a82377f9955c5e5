#include "play/PianoRoll.h"

#include <algorithm>
#include <sstream>
#include <tuple>
#include <vector>

#include "khost/Abi.h"
#include "khost/NoteBytes.h"
#include "play/NoteNames.h"
#include "play/ReceivedNotes.h"

namespace khost {
namespace {

constexpr int kLeft = 56;  // room for the note names
constexpr int kRight = 16;
constexpr int kTitle = 24;
constexpr int kBarLabels = 14;
constexpr int kMarkRow = 13;
constexpr int kRowHeight = 12;  // one semitone
constexpr int kTickLabels = 16;
constexpr int kLaneHeight = 40;  // the velocity lane, 100 % at its top
constexpr int kBottom = 10;
constexpr int kCharWidth = 6;  // of the 10-pixel monospace font, near enough for spacing labels
// A block's label wraps within the room before the next block's, but never below this many
// characters a line nor beyond this many lines; what does not fit is counted, and the whole text
// stands in the label's title (shown where the pointer rests).
constexpr int kLabelChars = 24;
constexpr std::size_t kLabelLines = 4;
constexpr std::size_t kMarkRows = 8;
constexpr int kMarkGap = 6;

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

int Width(const std::string& text) { return 4 + static_cast<int>(text.size()) * kCharWidth; }

struct Bar {
  std::int64_t start = 0, end = 0;
  int semitone = 0;
  int level = 100;       // velocity on its parameter's range, in percent
  std::string velocity;  // its value, "" for none
  std::vector<std::pair<std::int64_t, int>> changes;  // later levels, in percent
};

// What the host and the user did to the other machines at one place of the picture.
struct Mark {
  std::int64_t sample = 0;
  std::vector<std::string> items;
  std::vector<std::string> keys;   // of each item: its machine and parameter, "" for an event
  std::vector<std::string> lines;  // the label as laid out
  int row = 0;
  bool flipped = false;  // stands to the left of its line
  bool cut = false;      // some items are only in the title
};

class Picture {
 public:
  Picture(const Timeline& t, const std::string& machine, TickRange range)
      : t_(t), machine_(machine), from_(range.from), to_(range.to < 0 ? t.ticks : range.to) {
    first_ = TickStart(t, from_);
    last_ = TickStart(t, to_);
    CollectBars();
    // Up to 16 pixels a tick within 1200, but a few ticks get at least 400 pixels, for their
    // labels, and the ticks span the title's width at least, so that the grid fills the picture.
    const int ticks = std::max(to_ - from_, 1);
    // About 7.2 pixels a character of the 12-pixel title.
    const int titleWidth = static_cast<int>(Title().size()) * 36 / 5;
    pixelsPerTick_ = std::max({2, std::min(16, 1200 / ticks), std::min(80, 400 / ticks),
                               (titleWidth + ticks - 1) / ticks});
    CollectMarks();
  }

  std::string Svg() {
    int low = MidiKey(81), high = low;
    if (!bars_.empty()) {
      low = high = bars_.front().semitone;
      for (const Bar& b : bars_) {
        low = std::min(low, b.semitone);
        high = std::max(high, b.semitone);
      }
    }
    --low;
    ++high;
    const int rows = high - low + 1;
    const int gridRight = kLeft + (to_ - from_) * pixelsPerTick_;
    const int width = gridRight + kRight;
    const int markRows = LayOutMarks(width);
    const int gridTop = kTitle + kBarLabels + markRows * kMarkRow;
    const int gridBottom = gridTop + rows * kRowHeight;
    const int laneTop = gridBottom + kTickLabels;
    const int laneBottom = laneTop + kLaneHeight;
    const int height = laneBottom + kBottom;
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
      s << "<rect x=\"" << kLeft << "\" y=\"" << y(n) << "\" width=\"" << gridRight - kLeft
        << "\" height=\"" << kRowHeight << "\" fill=\"" << (black ? "#eef0f4" : "#fafafa")
        << "\"/>\n"
        << "<text x=\"4\" y=\"" << y(n) + kRowHeight - 2 << "\">" << NoteName(NoteByteOfKey(n))
        << "</text>\n";
    }
    Grid(s, gridTop, gridBottom);
    s << "<text x=\"4\" y=\"" << gridBottom + 12 << "\" fill=\"#666666\">tick</text>\n";
    for (const Mark& m : marks_) {
      const int x = X(m.sample);
      const int top = kTitle + kBarLabels + m.row * kMarkRow;
      if (m.cut) s << "<g><title>" << Escaped(Joined(m.items)) << "</title>\n";
      s << "<line x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x << "\" y2=\"" << gridBottom
        << "\" stroke=\"#d08a2e\" stroke-dasharray=\"2,2\"/>\n";
      for (std::size_t j = 0; j < m.lines.size(); ++j)
        s << "<text x=\"" << (m.flipped ? x - 2 : x + 2) << "\" y=\""
          << top + static_cast<int>(j + 1) * kMarkRow - 3 << "\" fill=\"#9a5a10\""
          << (m.flipped ? " text-anchor=\"end\"" : "") << ">" << Escaped(m.lines[j]) << "</text>\n";
      if (m.cut) s << "</g>\n";
    }
    for (const Bar& b : bars_) {
      const int x = X(b.start);
      const int w = std::max(1, X(b.end) - x - 1);
      s << "<rect x=\"" << x << "\" y=\"" << y(b.semitone) + 1 << "\" width=\"" << w
        << "\" height=\"" << kRowHeight - 2 << "\" rx=\"2\" fill=\"#2f64a8\" fill-opacity=\""
        << Fraction(25 + b.level * 75 / 100) << "\" stroke=\"#1c3f6e\"/>\n";
      if (!b.velocity.empty() && Width(b.velocity) <= w)
        s << "<text x=\"" << x + 2 << "\" y=\"" << y(b.semitone) + kRowHeight - 3
          << "\" font-size=\"9\" fill=\"" << (b.level >= 50 ? "#ffffff" : "#10243e") << "\">"
          << b.velocity << "</text>\n";
    }
    VelocityLane(s, gridRight, laneTop, laneBottom);
    s << "</svg>\n";
    return s.str();
  }

 private:
  // Each tick is as wide as the next, whatever its tempo.
  int X(std::int64_t sample) const {
    sample = std::max(first_, std::min(last_, sample));
    const int tick = TickOfSample(t_, sample);
    return kLeft + (tick - from_) * pixelsPerTick_ +
           static_cast<int>((sample - TickStart(t_, tick)) * pixelsPerTick_ /
                            SamplesPerTickAt(t_, tick));
  }

  std::string Title() const {
    std::string title = machine_ + ": the notes it received in " + t_.song;
    if (from_ != 0 || to_ != t_.ticks) title += ", ticks " + Decimal(from_) + " to " + Decimal(to_);
    if (bars_.empty()) title += alone_.empty() ? " (none)" : " (none: velocities alone)";
    return title + "; its velocity on each note and in the lane below, darker is louder";
  }

  static std::string Joined(const std::vector<std::string>& items) {
    std::string all;
    for (const std::string& item : items) all += (all.empty() ? "" : ", ") + item;
    return all;
  }

  // Tick lines where they stand apart (every tick, else every beat, else every bar), the bars
  // named and the ticks numbered as far apart as their labels need.
  void Grid(std::ostringstream& s, int gridTop, int gridBottom) const {
    const int perBeat = t_.ticksPerBeat > 0 ? t_.ticksPerBeat : 4;  // as the MIDI file's beat
    const int perBar = perBeat * 4;
    const int lineEvery = pixelsPerTick_ >= 4             ? 1
                          : perBeat * pixelsPerTick_ >= 4 ? perBeat
                                                          : perBar;
    int barLabelEvery = 1;
    while (barLabelEvery * perBar * pixelsPerTick_ < Width("bar " + Decimal(to_ / perBar + 1)))
      barLabelEvery *= 2;
    int tickLabelEvery = pixelsPerTick_ >= 40 ? 1 : 4;
    while (tickLabelEvery * pixelsPerTick_ < Width(Decimal(to_)) + 2) tickLabelEvery *= 2;
    for (int tick = from_; tick <= to_; ++tick) {
      const int x = kLeft + (tick - from_) * pixelsPerTick_;
      if (tick % lineEvery == 0)
        s << "<line x1=\"" << x << "\" y1=\"" << gridTop << "\" x2=\"" << x << "\" y2=\""
          << gridBottom << "\" stroke=\""
          << (tick % perBar == 0    ? "#7a7a7a"
              : tick % perBeat == 0 ? "#b8b8b8"
                                    : "#e2e2e2")
          << "\"/>\n";
      if (tick % (perBar * barLabelEvery) == 0 && tick < to_)
        s << "<text x=\"" << x + 2 << "\" y=\"" << kTitle + kBarLabels - 3 << "\">bar "
          << tick / perBar + 1 << "</text>\n";
      if (tick % tickLabelEvery == 0)
        s << "<text x=\"" << x + 2 << "\" y=\"" << gridBottom + 12 << "\" fill=\"#666666\">" << tick
          << "</text>\n";
    }
  }

  // Each note's velocity as a stem from the lane's floor, the full height for the top of the
  // parameter's range (or for a note that came without one); a change of its level as a thin one.
  void VelocityLane(std::ostringstream& s, int gridRight, int top, int bottom) const {
    s << "<rect x=\"" << kLeft << "\" y=\"" << top << "\" width=\"" << gridRight - kLeft
      << "\" height=\"" << kLaneHeight << "\" fill=\"#fafafa\" stroke=\"#e2e2e2\"/>\n"
      << "<text x=\"4\" y=\"" << top + kLaneHeight / 2 + 4 << "\">velocity</text>\n"
      << "<text x=\"" << kLeft - 4 << "\" y=\"" << top + 8
      << "\" fill=\"#666666\" text-anchor=\"end\">100%</text>\n"
      << "<text x=\"" << kLeft - 4 << "\" y=\"" << bottom
      << "\" fill=\"#666666\" text-anchor=\"end\">0</text>\n";
    for (const Bar& b : bars_) {
      const int x = X(b.start);
      const int tip = bottom - b.level * kLaneHeight / 100;
      s << "<line x1=\"" << x << "\" y1=\"" << bottom << "\" x2=\"" << x << "\" y2=\"" << tip
        << "\" stroke=\"#1c3f6e\" stroke-width=\"3\"/>\n";
      // A later level of the same note, thinner.
      for (const auto& [sample, level] : b.changes)
        s << "<line x1=\"" << X(sample) << "\" y1=\"" << bottom << "\" x2=\"" << X(sample)
          << "\" y2=\"" << bottom - level * kLaneHeight / 100
          << "\" stroke=\"#6f93c4\" stroke-width=\"1\"/>\n";
    }
    // A velocity that came without a note while none sounded (a step modulator's value): a stem
    // as a note's, lighter, with its value beside it where it fits.
    for (std::size_t i = 0; i < alone_.size(); ++i) {
      const auto& [sample, level, value] = alone_[i];
      const int x = X(sample);
      s << "<line x1=\"" << x << "\" y1=\"" << bottom << "\" x2=\"" << x << "\" y2=\""
        << bottom - level * kLaneHeight / 100 << "\" stroke=\"#6f93c4\" stroke-width=\"3\"/>\n";
      const int room = (i + 1 < alone_.size() ? X(std::get<0>(alone_[i + 1])) : gridRight) - x;
      if (Width(value) + 2 <= room)
        s << "<text x=\"" << x + 3 << "\" y=\"" << top + 8 << "\" font-size=\"9\" fill=\"#10243e\">"
          << value << "</text>\n";
    }
  }

  void CollectBars() {
    for (const ReceivedNote& n : NotesOf(t_, machine_)) {
      if (n.start >= last_ || (n.end <= first_ && n.start < first_)) continue;
      Bar b;
      b.start = std::max(n.start, first_);
      b.end = std::min(n.end, last_);
      b.semitone = MidiKey(n.noteByte);
      b.level = LevelPerMille(n) / 10;
      if (n.hasVelocity) b.velocity = Decimal(n.velocity);
      for (const LevelChange& c : n.changes)
        if (c.sample >= first_ && c.sample < last_)
          b.changes.emplace_back(c.sample, LevelPerMille(c.velocity, c.lowest, c.highest) / 10);
      bars_.push_back(b);
    }
    for (const LevelChange& c : LevelsAlone(t_, machine_))
      if (c.sample >= first_ && c.sample < last_)
        alone_.emplace_back(c.sample, LevelPerMille(c.velocity, c.lowest, c.highest) / 10,
                            Decimal(c.velocity));
  }

  // Marks closer than kMarkGap pixels share one label; a parameter set again within it shows its
  // last value.
  void CollectMarks() {
    for (const TimelineEntry& e : t_.entries) {
      if (e.machine == machine_ || e.sample < first_ || e.sample >= last_) continue;
      std::string key, item;
      if (e.kind == TimelineEntry::Kind::kValue) {
        if (e.from == "host" && e.track < 0 && !e.attribute) {
          key = e.machine + "\n" + e.parameter;
          item = e.parameter + " " + (e.hasText ? e.text : Decimal(e.value));
        }
      } else if (e.from == "midi") {
        item = e.text.substr(0, e.text.find(','));
      } else if (e.from == "user") {
        item = "assign";
      } else if (e.kind == TimelineEntry::Kind::kEvent && e.machine.empty()) {
        item = e.text;  // the song's own, as a change of tempo
      }
      if (item.empty()) continue;
      if (marks_.empty() || X(e.sample) - X(marks_.back().sample) >= kMarkGap) {
        marks_.emplace_back();
        marks_.back().sample = e.sample;
      }
      Mark& m = marks_.back();
      std::size_t same = 0;
      while (same < m.keys.size() && (key.empty() || m.keys[same] != key)) ++same;
      if (same < m.keys.size()) {
        m.items[same] = item;
      } else {
        m.keys.push_back(key);
        m.items.push_back(item);
      }
    }
  }

  // The label in at most `lines` lines of `chars` characters; what does not fit is counted.
  static std::vector<std::string> Wrapped(const std::vector<std::string>& items, std::size_t chars,
                                          std::size_t lines, bool& cut) {
    std::vector<std::string> out;
    std::size_t shown = 0;
    for (; shown < items.size(); ++shown) {
      const std::string& item = items[shown];
      if (!out.empty() && out.back().size() + 2 + item.size() <= chars) {
        out.back() += ", " + item;
        continue;
      }
      if (out.size() == lines) break;
      if (!out.empty()) out.back() += ",";
      out.push_back(item);
    }
    cut = shown < items.size();
    if (cut) out.back() += ", +" + Decimal(static_cast<std::int64_t>(items.size() - shown));
    return out;
  }

  // Wraps each label within the room before the next one's line and puts it into the first rows
  // where it clears the labels before it; a label that would run past the right edge stands to the
  // left of its line. Where no kMarkRows rows are clear, the label shrinks to one line, and then
  // to its line alone (its text in the title).
  int LayOutMarks(int width) {
    std::vector<int> rowEnds(kMarkRows, 0);
    int used = 0;
    for (std::size_t i = 0; i < marks_.size(); ++i) {
      Mark& m = marks_[i];
      const int x = X(m.sample);
      const int next = i + 1 < marks_.size() ? X(marks_[i + 1].sample) : width - kRight;
      const std::size_t chars =
          static_cast<std::size_t>(std::max(kLabelChars, (next - x - 4) / kCharWidth));
      for (const std::size_t lines : {kLabelLines, std::size_t{1}, std::size_t{0}}) {
        m.cut = true;
        m.lines = lines ? Wrapped(m.items, chars, lines, m.cut) : std::vector<std::string>{};
        if (lines == 0) break;
        int w = 0;
        for (const std::string& line : m.lines) w = std::max(w, Width(line));
        m.flipped = x + w > width && x - w >= 0;
        const int start = m.flipped ? x - w : x;
        const std::size_t need = m.lines.size();
        std::size_t row = 0;
        while (row + need <= kMarkRows &&
               !std::all_of(rowEnds.begin() + row, rowEnds.begin() + row + need,
                            [&](int end) { return end < start; }))
          ++row;
        if (row + need > kMarkRows) continue;
        std::fill(rowEnds.begin() + row, rowEnds.begin() + row + need, start + w);
        m.row = static_cast<int>(row);
        used = std::max(used, static_cast<int>(row + need));
        break;
      }
    }
    for (Mark& m : marks_)
      if (m.lines.empty()) m.row = used;
    return used;
  }

  const Timeline& t_;
  std::string machine_;
  int from_ = 0, to_ = 0;
  std::int64_t first_ = 0, last_ = 0;  // the samples of the range
  int pixelsPerTick_ = 16;
  std::vector<Bar> bars_;
  std::vector<std::tuple<std::int64_t, int, std::string>> alone_;  // sample, percent, value
  std::vector<Mark> marks_;
};

}  // namespace

std::string PianoRollSvg(const Timeline& timeline, const std::string& machine, TickRange range) {
  return Picture(timeline, machine, range).Svg();
}

std::string MachineToDraw(const Timeline& timeline) {
  for (const TimelineEntry& e : timeline.entries)
    if (e.kind == TimelineEntry::Kind::kValue && !e.attribute && e.type == kNote &&
        e.from != "host")
      return e.machine;
  const std::vector<std::string> targets = TargetMachines(timeline);
  return targets.empty() ? "" : targets.front();
}

}  // namespace khost
