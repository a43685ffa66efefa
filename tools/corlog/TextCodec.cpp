/*
 * Converts arguments and UTF-8 input to the log's ANSI bytes, and ANSI or UTF-8 text to the output
 * encoding. The Windows half goes through UTF-16 and the system code page, the other half through
 * iconv with UTF-32 in the middle; both offer the same public methods, so a change to one usually
 * needs its counterpart. Input conversion stops at the first character that does not fit and names
 * it by code point, while output conversion substitutes and carries on.
 */
#include "corlog/TextCodec.h"

#include <cstdio>
#include <cstring>

#include "winapi/WinApi.h"

#ifdef _WIN32
#include <shellapi.h>
#else
#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#endif

std::string TextCodec::CharacterName(unsigned long codePoint) {
  // Pads to at least four digits: 0xE9 gives "U+00E9" and 0x1F600 gives "U+1F600". A code point
  // needs six digits at most, so the buffer has room to spare.
  char name[16];
  std::snprintf(name, sizeof(name), "U+%04lX", codePoint);
  return name;
}

#ifdef _WIN32

namespace {

std::string Narrow(const std::wstring& wide, UINT codePage) {
  if (wide.empty()) return std::string();
  // The first call only measures and the second fills the string. The length is passed explicitly,
  // so no terminating NUL is counted in the size.
  int size = WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                 nullptr);
  std::string text(size > 0 ? size : 0, '\0');
  if (size > 0)
    WideCharToMultiByte(codePage, 0, wide.data(), static_cast<int>(wide.size()), &text[0], size, nullptr,
                        nullptr);
  return text;
}

std::wstring Wide(const std::string& text, UINT codePage) {
  // The API treats a length of zero as an error, so empty text is answered here.
  if (text.empty()) return std::wstring();
  int size = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(size > 0 ? size : 0, L'\0');
  if (size > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), &wide[0], size);
  return wide;
}

// One argument, character by character, so that the first one the code page
// cannot hold is named. Best-fit mappings ("ä" for "a") are refused as well.
bool ToAnsi(const wchar_t* arg, std::string& ansi, unsigned long& refused) {
  const UINT codePage = GetACP();
  const bool lossless = codePage == CP_UTF8;  // takes neither the flag nor the check
  const size_t length = std::wcslen(arg);
  for (size_t i = 0; i < length;) {
    size_t units = 1;
    unsigned long code = static_cast<unsigned short>(arg[i]);
    // A surrogate pair is joined so that it is converted and reported as one character: D83D DE00
    // gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. An unpaired half stays a single unit.
    if (code >= 0xD800 && code <= 0xDBFF && i + 1 < length) {
      unsigned long low = static_cast<unsigned short>(arg[i + 1]);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        units = 2;
      }
    }
    char bytes[8];
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(codePage, lossless ? 0 : WC_NO_BEST_FIT_CHARS, arg + i, static_cast<int>(units),
                                bytes, sizeof(bytes), nullptr, lossless ? nullptr : &usedDefault);
    // Without the usedDefault test, a character missing from the code page would pass as the
    // system's default character.
    if (n <= 0 || usedDefault) {
      refused = code;
      return false;
    }
    ansi.append(bytes, static_cast<size_t>(n));
    i += units;
  }
  return true;
}

}  // namespace

bool TextCodec::Arguments(int argc, char** argv, std::vector<std::string>& ansi, std::string& error,
                          size_t& refusedAt) {
  int count = 0;
  // The wide command line is read again because argv has already been narrowed to the code page,
  // where a lost character can no longer be recognised.
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    ansi.assign(argv, argv + argc);  // the C run-time's own ANSI arguments
    return true;
  }
  ansi.clear();
  bool ok = true;
  for (int i = 0; i < count && ok; ++i) {
    std::string text;
    unsigned long refused = 0;
    if (!ToAnsi(wide[i], text, refused)) {
      if (i == 0) {  // the program's own path: no text of the log
        ansi.push_back("corlog");
        continue;
      }
      error = "holds the character " + CharacterName(refused) + ", which code page " + std::to_string(GetACP()) +
              " cannot hold";
      refusedAt = static_cast<size_t>(i);
      // The loop ends through ok instead of returning, so that LocalFree below still releases the
      // argument block.
      ok = false;
    }
    ansi.push_back(text);
  }
  LocalFree(wide);
  return ok;
}

bool TextCodec::Utf8ToAnsi(const std::string& utf8, std::string& ansi, std::string& why) {
  ansi.clear();
  const std::wstring wide = Wide(utf8, CP_UTF8);
  unsigned long refused = 0;
  // ToAnsi measures its input with wcslen, so text after an embedded NUL would be dropped; this is
  // why the input must hold none.
  if (ToAnsi(wide.c_str(), ansi, refused)) return true;
  why = "holds the character " + CharacterName(refused) + ", which the ANSI code page " +
        std::to_string(GetACP()) + " cannot hold";
  return false;
}

void TextCodec::Write(std::FILE* stream, const std::string& text, bool utf8) {
  if (text.empty()) return;
  // WriteConsoleW bypasses the stdio buffer, so anything buffered earlier has to go out first to
  // keep the order.
  std::fflush(stream);
  HANDLE handle = GetStdHandle(stream == stderr ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
  DWORD mode = 0;
  // GetConsoleMode succeeds only for a console, so pipes and files fall through to the byte path
  // below.
  if (handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode)) {
    // A console shows every character when it is given wide ones.
    std::wstring wide = Wide(text, utf8 ? CP_UTF8 : CP_ACP);
    DWORD written = 0;
    WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  const std::string bytes = utf8 ? text : Narrow(Wide(text, CP_ACP), CP_UTF8);
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

#else

namespace {

// The log's code page on the stand-in, by its iconv name.
const char kAnsiCharset[] = "CP1252";

// The locale's encoding; the plain C locale's ASCII is taken as UTF-8, which
// is what such a terminal or script then nearly always holds.
std::string LocaleCharset() {
  // Runs once and is then reused. setlocale has to come first, because a program starts in the C
  // locale and nl_langinfo would report that one's encoding.
  static const std::string charset = [] {
    setlocale(LC_ALL, "");
    const char* name = nl_langinfo(CODESET);
    if (name == nullptr || *name == '\0' || std::strcmp(name, "ANSI_X3.4-1968") == 0 ||
        std::strcmp(name, "ASCII") == 0)
      return std::string("UTF-8");
    return std::string(name);
  }();
  return charset;
}

enum class Outcome { Done, BadInput, Unavailable };

// Converts the whole text; on a character the target cannot hold, either
// stops there (*stoppedAt gets its offset) or, with replace, writes "?" for it.
Outcome Convert(const std::string& from, const std::string& to, const std::string& in, std::string& out,
                bool replace, size_t* stoppedAt) {
  out.clear();
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return Outcome::Unavailable;
  // iconv takes a pointer to non-const input, hence the copy.
  std::string input = in;
  char* inPtr = input.empty() ? nullptr : &input[0];
  size_t inLeft = input.size();
  Outcome outcome = Outcome::Done;
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // Appended before the result is examined, because iconv may have converted part of the input
    // before it reports an error.
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (result != static_cast<size_t>(-1)) continue;
    // E2BIG only means that the buffer is full. The input pointer has already moved on, so the
    // next round continues with an empty buffer.
    if (errno == E2BIG) continue;
    if (!replace) {
      // The offset is in bytes; for UTF-32 input it is the start of a four-byte unit, as
      // CodePointAt expects.
      if (stoppedAt != nullptr) *stoppedAt = static_cast<size_t>(inPtr - input.data());
      outcome = Outcome::BadInput;
      break;
    }
    // Skip one character of the input: a code unit of UTF-32, else a byte.
    const size_t skip = from == "UTF-32LE" ? 4 : 1;
    inPtr += skip <= inLeft ? skip : inLeft;
    inLeft -= skip <= inLeft ? skip : inLeft;
    out += '?';
  }
  // Null input makes iconv write the closing shift sequence that a stateful encoding needs; for
  // other encodings this adds nothing.
  if (outcome == Outcome::Done) {
    char* outPtr = buffer;
    size_t outLeft = sizeof(buffer);
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
  }
  iconv_close(cd);
  return outcome;
}

unsigned long CodePointAt(const std::string& utf32, size_t offset) {
  unsigned long code = 0;
  // Reads the unit lowest byte first: E5 65 00 00 gives 0x65E5.
  for (size_t i = 0; i < 4 && offset + i < utf32.size(); ++i)
    code |= static_cast<unsigned long>(static_cast<unsigned char>(utf32[offset + i])) << (8 * i);
  return code;
}

// The tool's own options whose values are paths of this system (the machine
// folder, a diagnostic file of the host, a list to record from): they stay in the locale's bytes.
bool IsHostPathOption(const std::string& arg, bool& valueFollows) {
  for (const char* option : {"--machine", "--debug-log", "--from"}) {
    const std::string name = option;
    if (arg == name) {
      valueFollows = true;
      return true;
    }
    // The comparison includes the "=", so "--machine=x" matches as a whole argument and
    // "--machinery" does not.
    if (arg.compare(0, name.size() + 1, name + "=") == 0) return true;
  }
  return false;
}

}  // namespace

bool TextCodec::Arguments(int argc, char** argv, std::vector<std::string>& ansi, std::string& error,
                          size_t& refusedAt) {
  const std::string charset = LocaleCharset();
  ansi.clear();
  bool hostPath = false;
  for (int i = 0; i < argc; ++i) {
    std::string utf32;
    std::string text;
    size_t at = 0;
    bool valueFollows = false;
    // The program's own path, and host paths: no texts of the log.
    if (i == 0 || hostPath || IsHostPathOption(argv[i], valueFollows)) {
      ansi.push_back(argv[i]);
      // Exempts exactly one following argument. When that value arrives, the test above stops at
      // hostPath and leaves valueFollows false, so conversion resumes after it even if the value
      // looks like an option.
      hostPath = valueFollows;
      continue;
    }
    if (Convert(charset, "UTF-32LE", argv[i], utf32, false, &at) != Outcome::Done) {
      error = "is not " + charset + " text (the locale's encoding)";
      refusedAt = static_cast<size_t>(i);
      ansi.assign(argv, argv + argc);
      return false;
    }
    // Going through UTF-32 separates text that is malformed in the locale's encoding, caught
    // above, from a valid character that the code page lacks, which can then be named.
    Outcome outcome = Convert("UTF-32LE", kAnsiCharset, utf32, text, false, &at);
    if (outcome == Outcome::BadInput) {
      error = "holds the character " + CharacterName(CodePointAt(utf32, at)) + ", which code page 1252 cannot hold";
      refusedAt = static_cast<size_t>(i);
      ansi.assign(argv, argv + argc);
      return false;
    }
    if (outcome == Outcome::Unavailable) {
      error = "no conversion from " + charset + " to " + kAnsiCharset + " on this system";
      return false;
    }
    ansi.push_back(text);
  }
  return true;
}

bool TextCodec::Utf8ToAnsi(const std::string& utf8, std::string& ansi, std::string& why) {
  std::string utf32;
  size_t at = 0;
  ansi.clear();
  // The same two steps as in Arguments, but starting from UTF-8 whatever the locale is.
  if (Convert("UTF-8", "UTF-32LE", utf8, utf32, false, &at) != Outcome::Done) {
    why = "is not UTF-8 text";
    return false;
  }
  const Outcome outcome = Convert("UTF-32LE", kAnsiCharset, utf32, ansi, false, &at);
  if (outcome == Outcome::BadInput) {
    why = "holds the character " + CharacterName(CodePointAt(utf32, at)) +
          ", which the ANSI code page 1252 cannot hold";
    return false;
  }
  if (outcome == Outcome::Unavailable) {
    why = std::string("cannot be converted: no conversion from UTF-8 to ") + kAnsiCharset + " on this system";
    return false;
  }
  return true;
}

void TextCodec::Write(std::FILE* stream, const std::string& text, bool utf8) {
  if (text.empty()) return;
  const std::string charset = LocaleCharset();
  std::string bytes = text;
  // With replace set, unconvertible characters become "?", and Convert fails only if iconv lacks
  // the conversion. It has cleared bytes by then, so the original text is put back and written
  // unconverted.
  if (!utf8 && Convert(kAnsiCharset, charset, text, bytes, true, nullptr) != Outcome::Done) bytes = text;
  std::fwrite(bytes.data(), 1, bytes.size(), stream);
  std::fflush(stream);
}

#endif

// Picks one to four bytes by the size of the code: 0x65E5 is below 0x10000 and becomes E6 97 A5.
// Surrogate halves must be joined by the caller, since each would otherwise get three bytes of its
// own.
void TextCodec::AppendUtf8(std::string& out, unsigned long code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}
