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
  if (!first.Write(written)) FuzzHarness::Fail("the document read from the input could not be written");
  IniFile second;
  if (!second.Read(written)) FuzzHarness::Fail("the written log could not be read");
  FuzzHarness::RequireSameDocument(first, second, "the written log read back");
  if (!second.Write(rewritten)) FuzzHarness::Fail("the document read back could not be written");

  std::string once, twice;
  FuzzHarness::ReadFile(written, &once);
  FuzzHarness::ReadFile(rewritten, &twice);
  if (once != twice)
    FuzzHarness::Fail("a second write gave other bytes: \"" + FuzzHarness::Printable(once) + "\" then \"" +
                      FuzzHarness::Printable(twice) + "\"");
  return 0;
}
