// The C run-time calls that the library uses under their Windows names.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "winapi/WinApi.h"

extern "C" {

char* _strdup(const char* text) { return text == nullptr ? nullptr : ::strdup(text); }

// The Windows form: -1 when the text does not fit, and then no NUL is
// guaranteed; the length otherwise (with a NUL when there is room for it).
int _vsnprintf(char* buffer, size_t count, const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int needed = ::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (needed < 0) return -1;
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  ::vsnprintf(&text[0], text.size(), format, args);
  size_t length = static_cast<size_t>(needed);
  if (length > count) {
    memcpy(buffer, text.data(), count);
    return -1;
  }
  memcpy(buffer, text.data(), length);
  if (length < count) buffer[length] = '\0';
  return needed;
}

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  std::string p = path == nullptr ? "" : path;
  std::string d, folder, name, extension;
  size_t pos = 0;
  if (p.size() >= 2 && p[1] == ':') {
    d = p.substr(0, 2);
    pos = 2;
  }
  size_t lastSep = p.find_last_of("\\/");
  if (lastSep != std::string::npos && lastSep >= pos) {
    folder = p.substr(pos, lastSep + 1 - pos);
    pos = lastSep + 1;
  }
  std::string rest = p.substr(pos);
  size_t dot = rest.find_last_of('.');
  if (dot == std::string::npos) {
    name = rest;
  } else {
    name = rest.substr(0, dot);
    extension = rest.substr(dot);
  }
  auto put = [](char* out, const std::string& text, size_t max) {
    if (out == nullptr) return;
    size_t n = text.size() < max ? text.size() : max - 1;
    memcpy(out, text.data(), n);
    out[n] = '\0';
  };
  put(drive, d, _MAX_DRIVE);
  put(dir, folder, _MAX_DIR);
  put(fname, name, _MAX_FNAME);
  put(ext, extension, _MAX_EXT);
}

}  // extern "C"
