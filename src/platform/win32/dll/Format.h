// The DLL's own vsnprintf: C99's results (the length the whole text needs, the output cut to the
// buffer and always ended with a NUL) for the conversions of the machine's texts: d, i, u, x, X,
// c, s and %, with the flags - and 0, a width, a precision and the sizes h, l, ll, I64, z and j.
// The same on every Windows and in every loader, where the system's own would differ (the C
// runtime of Windows XP knows no ll) or be missing.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace platform {

int FormatText(char* out, std::size_t size, const char* format, va_list args);

}  // namespace platform
