#include "JsonLines.h"

#include <iterator>
#include <set>
#include <vector>

namespace khost {
namespace {

// Hands the parser one character at a time and keeps count of how many it has taken.
class CountingIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  CountingIterator(const char* at, std::size_t* taken, const char* begin)
      : at_(at), taken_(taken), begin_(begin) {}

  reference operator*() const { return *at_; }
  CountingIterator& operator++() {
    ++at_;
    *taken_ = static_cast<std::size_t>(at_ - begin_);
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator before = *this;
    ++*this;
    return before;
  }
  bool operator==(const CountingIterator& o) const { return at_ == o.at_; }
  bool operator!=(const CountingIterator& o) const { return at_ != o.at_; }

 private:
  const char* at_;
  std::size_t* taken_;
  const char* begin_;
};

// Lines are counted incrementally: callbacks come in text order.
class LineCounter {
 public:
  explicit LineCounter(const std::string& text) : text_(text) {}

  // The line of the character at `offset`.
  int LineAt(std::size_t offset) {
    if (offset > text_.size()) offset = text_.size();
    for (; scanned_ < offset; ++scanned_) line_ += text_[scanned_] == '\n';
    return line_;
  }

 private:
  const std::string& text_;
  std::size_t scanned_ = 0;
  int line_ = 1;
};

struct Frame {
  bool array = false;
  std::string path;
  std::size_t next = 0;  // arrays: index of the next element
  std::string key;       // objects: the member being read
  std::set<std::string> keys;
};

// The length of the UTF-8 sequence that starts at s[i], or 0 when none does.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  const std::size_t n = lead < 0x80                    ? 1
                        : lead >= 0xC2 && lead <= 0xDF ? 2
                        : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                       : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  // Overlong forms, surrogates and code points beyond U+10FFFF.
  if ((lead == 0xE0 && byte(i + 1) < 0xA0) || (lead == 0xED && byte(i + 1) > 0x9F) ||
      (lead == 0xF0 && byte(i + 1) < 0x90) || (lead == 0xF4 && byte(i + 1) > 0x8F))
    return 0;
  return n;
}

}  // namespace

std::string JsonText(const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t n = Utf8Length(bytes, at);
    if (n == 0) break;
    at += n;
  }
  if (at == bytes.size()) return bytes;
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string MemberPath(const std::string& parent, const std::string& key) {
  return parent.empty() ? key : parent + "." + key;
}

std::string ElementPath(const std::string& parent, std::size_t index) {
  return parent + "[" + std::to_string(index) + "]";
}

bool ParseJsonWithLines(const std::string& text, JsonDocument& doc, int& errorLine,
                        std::string& errorText) {
  std::size_t taken = 0;
  LineCounter counter(text);
  std::vector<Frame> stack;
  const char* begin = text.data();

  // At each callback the parser has taken the token just read, plus one character past a number;
  // so the token's last character is the one before the last taken, or the last taken itself.
  auto line = [&] { return counter.LineAt(taken == 0 ? 0 : taken - 1); };
  auto pathOfNext = [&]() -> std::string {
    if (stack.empty()) return "";
    Frame& f = stack.back();
    return f.array ? ElementPath(f.path, f.next) : MemberPath(f.path, f.key);
  };
  auto record = [&](const std::string& path) { doc.lines.emplace(path, line()); };
  auto finishValue = [&] {
    if (!stack.empty() && stack.back().array) ++stack.back().next;
  };

  using Event = nlohmann::json::parse_event_t;
  Json::parser_callback_t callback = [&](int, Event event, Json& parsed) {
    switch (event) {
      case Event::object_start:
      case Event::array_start: {
        const std::string path = pathOfNext();
        record(path);
        stack.push_back(Frame{event == Event::array_start, path, 0, {}, {}});
        break;
      }
      case Event::object_end:
      case Event::array_end:
        stack.pop_back();
        finishValue();
        break;
      case Event::key: {
        Frame& f = stack.back();
        f.key = parsed.get<std::string>();
        if (!f.keys.insert(f.key).second && doc.duplicateKey.empty()) {
          doc.duplicateObject = f.path;
          doc.duplicateKey = f.key;
          doc.duplicateLine = line();
        }
        record(MemberPath(f.path, f.key));
        break;
      }
      case Event::value:
        record(pathOfNext());
        finishValue();
        break;
    }
    return true;
  };

  try {
    doc.root = Json::parse(CountingIterator(begin, &taken, begin),
                           CountingIterator(begin + text.size(), &taken, begin), callback);
  } catch (const nlohmann::json::parse_error& e) {
    // e.byte counts from 1 and names the character at which the parser gave up.
    errorLine = counter.LineAt(e.byte == 0 ? 0 : e.byte - 1);
    errorText = e.what();
    // "[json.exception.parse_error.101] parse error at line 3, column 1: syntax error ..."
    const std::size_t column = errorText.find("column ");
    const std::size_t words = column == std::string::npos ? column : errorText.find(": ", column);
    if (words != std::string::npos) errorText = errorText.substr(words + 2);
    return false;
  }
  return true;
}

}  // namespace khost
