#include "exports/TextArgument.h"

#include <cstdint>

#include "common/StringResource.h"

unsigned TextArgument::StringNumber(const void* text) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(text);
  return value < 0x10000 ? static_cast<unsigned>(value) : 0;
}

CStdString TextArgument::Read(const char* text) {
  if (const unsigned number = StringNumber(text)) return CStdString(StringResource::Load(number));
  return CStdString(text);
}

std::basic_string<WCHAR> TextArgument::ReadWide(const WCHAR* text) {
  if (const unsigned number = StringNumber(text)) return StringResource::LoadWide(number);
  if (text == nullptr) return std::basic_string<WCHAR>();
  return std::basic_string<WCHAR>(text);
}
