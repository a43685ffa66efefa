#include "corlog/ListFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "corlog/TextCodec.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

enum class Encoding { Utf8, Ansi };

// The length of the valid UTF-8 sequence at text[i], or 0: no overlong forms,
// no surrogates, nothing above U+10FFFF.
size_t Utf8SequenceAt(const std::string& text, size_t i) {
  const unsigned char lead = static_cast<unsigned char>(text[i]);
  if (lead < 0x80) return 1;
  size_t length = 0;
  unsigned long code = 0;
  unsigned long least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
    least = 0x10000;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char next = static_cast<unsigned char>(text[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// The offset of the first byte that is not valid UTF-8, or npos.
size_t FirstInvalidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = Utf8SequenceAt(text, i);
    if (length == 0) return i;
    i += length;
  }
  return std::string::npos;
}

size_t LineOf(const std::string& text, size_t offset) {
  size_t line = 1;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') ++line;
  return line;
}


// UTF-16 little-endian (its mark taken off) as UTF-8; the line ends stay
// where they were, so the line numbers do too. False, with the line, at a
// surrogate without its other half or an odd last byte.
bool Utf16ToUtf8(const std::string& bytes, std::string& utf8, size_t& badLine) {
  utf8.clear();
  size_t line = 1;
  const size_t units = bytes.size() / 2;
  auto unitAt = [&](size_t k) {
    return static_cast<unsigned long>(static_cast<unsigned char>(bytes[2 * k])) |
           (static_cast<unsigned long>(static_cast<unsigned char>(bytes[2 * k + 1])) << 8);
  };
  for (size_t k = 0; k < units; ++k) {
    unsigned long code = unitAt(k);
    if (code >= 0xD800 && code <= 0xDBFF && k + 1 < units && unitAt(k + 1) >= 0xDC00 && unitAt(k + 1) <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unitAt(k + 1) - 0xDC00);
      ++k;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      badLine = line;
      return false;
    }
    if (code == '\n') ++line;
    TextCodec::AppendUtf8(utf8, code);
  }
  if (bytes.size() % 2 != 0) {
    badLine = line;
    return false;
  }
  return true;
}

bool IsBlank(const std::string& text) {
  for (char c : text)
    if (c != ' ' && c != '\t') return false;
  return true;
}

}  // namespace

std::string ListFile::NameOf(const std::string& path) { return path == "-" ? "standard input" : path; }

bool ListFile::ReadBytes(const std::string& path, std::string& bytes, std::string& error) {
  bytes.clear();
  std::FILE* file = stdin;
  if (path == "-") {
#ifdef _WIN32
    // The bytes as they are: no CR LF folding, no end at a Ctrl+Z.
    _setmode(_fileno(stdin), _O_BINARY);
#endif
  } else {
    file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
      error = "the list " + path + " cannot be read (" + std::strerror(errno) + ")";
      return false;
    }
  }
  char buffer[65536];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.append(buffer, got);
  const bool failed = std::ferror(file) != 0;
  const int readError = errno;
  if (file != stdin) std::fclose(file);
  if (failed) {
    error = "the list " + NameOf(path) + " cannot be read (" + std::strerror(readError) + ")";
    return false;
  }
  return true;
}

bool ListFile::Read(const std::string& path, std::vector<Line>& lines, std::string& error) {
  std::string bytes;
  if (!ReadBytes(path, bytes, error)) return false;
  return Decode(bytes, NameOf(path), lines, error);
}

bool ListFile::Decode(const std::string& bytes, const std::string& name, std::vector<Line>& lines,
                      std::string& error) {
  lines.clear();
  std::string text;
  Encoding encoding = Encoding::Utf8;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    // Marked as UTF-8: it must be UTF-8 throughout.
    text = bytes.substr(3);
    const size_t bad = FirstInvalidUtf8(text);
    if (bad != std::string::npos) {
      error = "line " + std::to_string(LineOf(text, bad)) + " of " + name +
              " is not UTF-8 text, though the list begins with the UTF-8 byte order mark";
      return false;
    }
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    size_t badLine = 0;
    if (!Utf16ToUtf8(bytes.substr(2), text, badLine)) {
      error = "line " + std::to_string(badLine) + " of " + name +
              " is not UTF-16 little-endian text, though the list begins with its byte order mark";
      return false;
    }
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    error = name + " is UTF-16 big-endian text, which is not read: save it as UTF-16 little-endian or UTF-8";
    return false;
  } else {
    text = bytes;
    // Without a mark, valid UTF-8 is UTF-8; anything else is the ANSI code page.
    if (FirstInvalidUtf8(text) != std::string::npos) encoding = Encoding::Ansi;
  }

  size_t number = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string::npos ? text.size() : end + 1;
    if (end == std::string::npos) end = text.size();
    if (end > start && text[end - 1] == '\r') --end;
    ++number;
    std::string line = text.substr(start, end - start);
    start = next;
    if (IsBlank(line) || line[0] == '#') continue;
    const std::string where = "line " + std::to_string(number) + " of " + name;
    if (line.find('\0') != std::string::npos) {
      error = where + " holds a NUL character (a UTF-16 list needs its byte order mark)";
      return false;
    }
    Line converted;
    converted.number = number;
    if (encoding == Encoding::Ansi) {
      converted.text = line;
    } else {
      std::string why;
      if (!TextCodec::Utf8ToAnsi(line, converted.text, why)) {
        error = where + " " + why;
        return false;
      }
    }
    lines.push_back(std::move(converted));
  }
  return true;
}
