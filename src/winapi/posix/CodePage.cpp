// The ANSI code page of the simulated machine: Windows-1252, as on a Western
// European or American Windows installation.
#include <string>

#include "winapi/WinApi.h"

namespace {

// Unicode for the bytes 0x80-0x9F; the five bytes that 1252 leaves undefined
// map to the C1 control of the same value, as Windows maps them.
const char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t ToWide(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
  return byte;
}

// The 1252 byte for a code unit, or -1 when the code page has none.
int ToByte(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == unit) return 0x80 + i;
  return -1;
}

bool SupportedCodePage(UINT codePage) { return codePage == CP_ACP || codePage == 1252; }

}  // namespace

extern "C" {

UINT WINAPI GetACP(void) { return 1252; }

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wide, int wideCount) {
  if (!SupportedCodePage(codePage) || multiByte == nullptr || multiByteCount == 0 || wideCount < 0 ||
      (wide == nullptr && wideCount != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (flags != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t count = multiByteCount < 0 ? std::char_traits<char>::length(multiByte) + 1
                                    : static_cast<size_t>(multiByteCount);
  if (wideCount == 0) return static_cast<int>(count);
  if (static_cast<size_t>(wideCount) < count) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  for (size_t i = 0; i < count; ++i) wide[i] = ToWide(static_cast<unsigned char>(multiByte[i]));
  return static_cast<int>(count);
}

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount,
                               LPSTR multiByte, int multiByteCount, LPCSTR defaultChar,
                               LPBOOL usedDefaultChar) {
  if (!SupportedCodePage(codePage) || wide == nullptr || wideCount == 0 || multiByteCount < 0 ||
      (multiByte == nullptr && multiByteCount != 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The stand-in knows no best-fit mappings ("A" for U+0100): a character
  // that 1252 lacks always becomes the default character and sets
  // *usedDefaultChar, so WC_NO_BEST_FIT_CHARS, which asks for just that, is
  // the one flag taken.
  if ((flags & ~static_cast<DWORD>(WC_NO_BEST_FIT_CHARS)) != 0) {
    SetLastError(ERROR_INVALID_FLAGS);
    return 0;
  }
  size_t count = 0;
  if (wideCount < 0) {
    while (wide[count] != 0) ++count;
    ++count;  // the NUL
  } else {
    count = static_cast<size_t>(wideCount);
  }
  const char fallback = (defaultChar != nullptr) ? *defaultChar : '?';
  std::string out;
  out.reserve(count);
  bool usedDefault = false;
  for (size_t i = 0; i < count; ++i) {
    char16_t unit = wide[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] <= 0xDFFF) {
      ++i;  // a surrogate pair is one character
      out += fallback;
      usedDefault = true;
      continue;
    }
    int byte = ToByte(unit);
    if (byte < 0) {
      out += fallback;
      usedDefault = true;
    } else {
      out += static_cast<char>(byte);
    }
  }
  if (usedDefaultChar != nullptr) *usedDefaultChar = usedDefault ? TRUE : FALSE;
  if (multiByteCount == 0) return static_cast<int>(out.size());
  if (static_cast<size_t>(multiByteCount) < out.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  out.copy(multiByte, out.size());
  return static_cast<int>(out.size());
}

}  // extern "C"
