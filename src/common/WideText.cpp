#include "common/WideText.h"

#include <cstdio>
#include <vector>

namespace {

using Wide = std::basic_string<WCHAR>;

// The code page takes neither WC_NO_BEST_FIT_CHARS nor a used-default flag
// when it is UTF-8 (a Windows option); it holds every character then, and
// the round trip still catches a lone surrogate.
bool IsUtf8(UINT codePage) { return codePage == 65001; }

// Converts units to the code page and back; true only when nothing was
// replaced: no default character was used and the way back gives the same
// units (which also catches a mapping the flag does not prevent).
bool Lossless(UINT codePage, const WCHAR* units, size_t count, std::string* ansi) {
  if (count == 0) {
    ansi->clear();
    return true;
  }
  const bool utf8 = IsUtf8(codePage);
  const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  LPBOOL usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int length = static_cast<int>(count);
  int size = WideCharToMultiByte(codePage, flags, units, length, nullptr, 0, nullptr, usedDefaultOut);
  if (size <= 0 || usedDefault) return false;
  std::string bytes(static_cast<size_t>(size), '\0');
  if (WideCharToMultiByte(codePage, flags, units, length, &bytes[0], size, nullptr, usedDefaultOut) != size ||
      usedDefault)
    return false;
  int back = MultiByteToWideChar(codePage, 0, bytes.data(), size, nullptr, 0);
  if (back != length) return false;
  Wide again(static_cast<size_t>(back), 0);
  if (MultiByteToWideChar(codePage, 0, bytes.data(), size, &again[0], back) != back) return false;
  if (again.compare(0, again.size(), units, count) != 0) return false;
  ansi->swap(bytes);
  return true;
}

// The first character of the text that does not convert on its own.
uint32_t FirstRefused(UINT codePage, const Wide& text) {
  std::string ignored;
  for (size_t i = 0; i < text.size();) {
    uint32_t code = static_cast<uint16_t>(text[i]);
    size_t units = 1;
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size()) {
      uint32_t low = static_cast<uint16_t>(text[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        units = 2;
      }
    }
    if (!Lossless(codePage, text.data() + i, units, &ignored)) return code;
    i += units;
  }
  // Each character converts, the whole does not (a code page that shifts
  // between character sets): the first is named.
  return text.empty() ? 0 : static_cast<uint16_t>(text[0]);
}

}  // namespace

bool WideText::ToAnsi(const WCHAR* text, CStdString* ansi, uint32_t* refused) {
  return ToAnsi(text != nullptr ? Wide(text) : Wide(), ansi, refused);
}

bool WideText::ToAnsi(const Wide& wide, CStdString* ansi, uint32_t* refused) {
  const UINT codePage = CodePage();
  std::string bytes;
  if (!Lossless(codePage, wide.data(), wide.size(), &bytes)) {
    *refused = FirstRefused(codePage, wide);
    return false;
  }
  *ansi = CStdString(std::move(bytes));
  return true;
}

bool WideText::FromAnsi(const std::string& ansi, std::basic_string<WCHAR>* wide, DWORD* error) {
  if (ansi.empty()) {
    wide->clear();
    return true;
  }
  const UINT codePage = CodePage();
  const int length = static_cast<int>(ansi.size());
  int size = MultiByteToWideChar(codePage, 0, ansi.data(), length, nullptr, 0);
  if (size <= 0) {
    if (error != nullptr) *error = GetLastError();
    return false;
  }
  Wide converted(static_cast<size_t>(size), 0);
  if (MultiByteToWideChar(codePage, 0, ansi.data(), length, &converted[0], size) != size) {
    if (error != nullptr) *error = GetLastError();
    return false;
  }
  wide->swap(converted);
  return true;
}

std::string WideText::CharacterName(uint32_t codePoint) {
  char name[16];
  std::snprintf(name, sizeof(name), "U+%04lX", static_cast<unsigned long>(codePoint));
  return name;
}
