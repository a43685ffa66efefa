// Fuzz target: the INI reader and writer. The input is read as a log, the
// document written, and the written file read again: that must give the same
// sections, keys and values, and writing it once more the same bytes.
//
// The first byte of the input chooses what goes before the rest: nothing (the
// bytes as given, which may carry a mark of their own), the UTF-16 mark, or
// the UTF-8 mark.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHarness.h"
#include "ini/IniFile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzHarness::StartMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kMarks[] = {"", "\xFF\xFE", "\xEF\xBB\xBF"};
  const std::string bytes = kMarks[data[0] % 3] + std::string(reinterpret_cast<const char*>(data) + 1, size - 1);

  static const std::string input = FuzzHarness::ScratchPath("input.log");
  static const std::string written = FuzzHarness::ScratchPath("written.log");
  static const std::string rewritten = FuzzHarness::ScratchPath("rewritten.log");
  FuzzHarness::WriteFile(input, bytes);

  IniFile first;
  if (!first.Read(input)) FuzzHarness::Fail("the input could not be read");
  FuzzHarness::RequireStableWrite(first, "the document read from the input", written, rewritten);
  return 0;
}
