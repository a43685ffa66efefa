#include "common/StringResource.h"

#include <cstring>
#include <vector>

#include "winapi/WinApi.h"

namespace {

// The main module's handle, looked up once per process; the function-local
// static makes the first use safe when two threads arrive together.
HMODULE MainModule() {
  static const HMODULE module = GetModuleHandleA(nullptr);
  return module;
}

}  // namespace

std::string StringResource::Load(unsigned id) {
  HMODULE module = MainModule();
  WORD block = static_cast<WORD>(id / 16 + 1);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(block), RT_STRING);
  if (resource == nullptr) return std::string();
  DWORD size = SizeofResource(module, resource);
  if (size == 0) return std::string();
  std::vector<char> buffer(size + 1, '\0');
  int length = LoadStringA(module, id, buffer.data(), static_cast<int>(size));
  if (length <= 0) return std::string();
  return std::string(buffer.data(), strnlen(buffer.data(), size));
}

std::basic_string<WCHAR> StringResource::LoadWide(unsigned id) {
  HMODULE module = MainModule();
  WORD block = static_cast<WORD>(id / 16 + 1);
  HRSRC resource = FindResourceA(module, MAKEINTRESOURCEA(block), RT_STRING);
  if (resource == nullptr) return std::basic_string<WCHAR>();
  // The block holds each of its strings as a length and its UTF-16 units, so
  // no string of it is longer than half its size.
  DWORD units = SizeofResource(module, resource) / sizeof(WCHAR);
  if (units == 0) return std::basic_string<WCHAR>();
  std::vector<WCHAR> buffer(units + 1, 0);
  int length = LoadStringW(module, id, buffer.data(), static_cast<int>(units + 1));
  if (length <= 0) return std::basic_string<WCHAR>();
  return std::basic_string<WCHAR>(buffer.data(), static_cast<size_t>(length));
}
