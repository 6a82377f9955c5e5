// The formatter of the DLL's texts (platform/win32/dll/Runtime.cpp gives it to std::snprintf).
#include "platform/win32/dll/Format.h"

#include <cstdint>

namespace platform {

namespace {

// Output bounded by the buffer's size, counting what did not fit, as C99's vsnprintf does.
struct Sink {
  char* out;
  std::size_t size;
  std::size_t length = 0;
  void Put(char c) {
    // One byte stays free for the NUL: a size of 4 stores three characters, a size of 0 none.
    if (length + 1 < size) out[length] = c;
    ++length;
  }
  // A negative count puts nothing, so callers pass width less length unchecked.
  void Repeat(char c, int count) {
    for (; count > 0; --count) Put(c);
  }
};

struct Spec {
  bool left = false;
  bool zeros = false;
  int width = 0;
  // -1 means no precision was given, which differs from a precision of 0.
  int precision = -1;
};

void PutText(Sink& sink, const Spec& spec, const char* text, int length) {
  if (!spec.left) sink.Repeat(' ', spec.width - length);
  for (int i = 0; i < length; ++i) sink.Put(text[i]);
  if (spec.left) sink.Repeat(' ', spec.width - length);
}

void PutNumber(Sink& sink, const Spec& spec, uint64_t magnitude, bool negative, unsigned base,
               bool upper) {
  // The largest 64-bit value takes 20 decimal digits.
  char digits[24];
  int count = 0;
  const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  // The digits come out last first; running once at least gives zero its "0".
  do {
    digits[count++] = set[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  const int precision = spec.precision > count ? spec.precision : count;
  const int length = precision + (negative ? 1 : 0);
  // A precision or the flag - overrules the flag 0.
  const bool zeros = spec.zeros && !spec.left && spec.precision < 0;
  // Spaces go before the sign and zeros after it: -42 is "-0042" under %05d, and " -0042" under
  // %6.4d (precision 4, length 5, one space).
  if (!spec.left && !zeros) sink.Repeat(' ', spec.width - length);
  if (negative) sink.Put('-');
  if (zeros) sink.Repeat('0', spec.width - length);
  sink.Repeat('0', precision - count);
  while (count > 0) sink.Put(digits[--count]);
  if (spec.left) sink.Repeat(' ', spec.width - length);
}

int ReadCount(const char*& f, va_list& args) {
  if (*f == '*') {
    ++f;
    return va_arg(args, int);
  }
  int n = 0;
  while (*f >= '0' && *f <= '9') n = n * 10 + (*f++ - '0');
  return n;
}

}  // namespace

int FormatText(char* out, std::size_t size, const char* f, va_list args) {
  Sink sink{out, size};
  va_list rest;
  // Arguments are taken from a copy, so the caller's list is left as it was.
  va_copy(rest, args);
  while (*f != '\0') {
    if (*f != '%') {
      sink.Put(*f++);
      continue;
    }
    const char* start = f++;
    Spec spec;
    for (;; ++f) {
      if (*f == '-') {
        spec.left = true;
      } else if (*f == '0') {
        spec.zeros = true;
      } else if (*f != '+' && *f != ' ' && *f != '#') {
        break;
      }
    }
    spec.width = ReadCount(f, rest);
    // A negative width can only come from *, and means left-aligned in its absolute value.
    if (spec.width < 0) {
      spec.left = true;
      spec.width = -spec.width;
    }
    if (*f == '.') {
      ++f;
      // A point without digits reads as precision 0; a negative one from * counts as none.
      spec.precision = ReadCount(f, rest);
    }
    int longs = 0;
    for (;; ++f) {
      if (*f == 'l') {
        ++longs;
      } else if (f[0] == 'I' && f[1] == '6' && f[2] == '4') {
        longs = 2;
        // Two steps here and one from the loop pass the three characters of I64.
        f += 2;
      } else if (*f != 'h' && *f != 'z' && *f != 'j' && *f != 't') {
        break;
      }
    }
    const char c = *f;
    // The final NUL is not stepped over, or the outer loop would run past the format's end.
    if (c != '\0') ++f;
    switch (c) {
      case 'd':
      case 'i': {
        // A single l still reads 32 bits, the size of long on Windows.
        const int64_t v = longs >= 2 ? va_arg(rest, int64_t) : va_arg(rest, int32_t);
        // Negating as unsigned keeps the lowest int64_t from overflowing.
        const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        PutNumber(sink, spec, magnitude, v < 0, 10, false);
        break;
      }
      case 'u':
      case 'x':
      case 'X': {
        const uint64_t v = longs >= 2 ? va_arg(rest, uint64_t) : va_arg(rest, uint32_t);
        PutNumber(sink, spec, v, false, c == 'u' ? 10 : 16, c == 'X');
        break;
      }
      case 'c': {
        const char one = static_cast<char>(va_arg(rest, int));
        PutText(sink, spec, &one, 1);
        break;
      }
      case 's': {
        const char* text = va_arg(rest, const char*);
        if (text == nullptr) text = "(null)";
        // The precision is tested before the next character is needed, but text[length] is read
        // first, so a text cut by precision must still be readable one character further.
        int length = 0;
        while (text[length] != '\0' && (spec.precision < 0 || length < spec.precision)) ++length;
        PutText(sink, spec, text, length);
        break;
      }
      case '%':
        sink.Put('%');
        break;
      default:  // not one of ours: shown as written
        while (start != f) sink.Put(*start++);
        break;
    }
  }
  va_end(rest);
  // With size 4, "hello" leaves "hel" and returns 5.
  if (size != 0) out[sink.length < size ? sink.length : size - 1] = '\0';
  return static_cast<int>(sink.length);
}

}  // namespace platform
