/*
 * Gives fuzz targets a simulated machine in a fresh temporary folder, along with checks that end
 * the process when a log changes on its way through a write and a read. StartMachine has to run
 * first, because scratch paths build on the folder it makes and system paths are mapped below the
 * machine root it sets. Every check ends in Fail on a mismatch, so a check that returns has
 * passed. RequireStableWrite ties the parts together: it writes, reads back, compares the
 * documents, writes again and compares the bytes.
 */
#include "FuzzHarness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "ini/IniFile.h"
#include "ini/IniSection.h"
#include "winapi/StandIn.h"
#include "winapi/WinApi.h"

namespace {

std::string& Root() {
  static std::string root;
  return root;
}

// The empty test covers a failure before StartMachine has stored a folder, when there is nothing
// to remove.
void RemoveRoot() {
  std::error_code ignored;
  if (!Root().empty()) std::filesystem::remove_all(Root(), ignored);
}

}  // namespace

void FuzzHarness::StartMachine() {
  std::string pattern = (std::filesystem::temp_directory_path() / "corlog-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so from here on pattern holds the name of the folder really
  // created.
  if (::mkdtemp(pattern.data()) == nullptr) Fail("no temporary folder for the machine: " + pattern);
  Root() = pattern;
  standin::SetMachineRoot(pattern + "/machine");
  std::filesystem::create_directories(pattern + "/scratch");
  // Registered after Root() was first used: exit work runs in reverse order, so the handler still
  // finds the string alive.
  std::atexit(RemoveRoot);
}

std::string FuzzHarness::ScratchPath(const std::string& name) { return Root() + "/scratch/" + name; }

std::string FuzzHarness::SystemPath(const std::string& name) {
  return standin::MapPath(standin::SystemDirectory() + "\\" + name);
}

// Only regular files go; subfolders and their content stay. If the folder cannot be opened, the
// loop has no entries.
void FuzzHarness::ClearSystemDirectory() {
  std::error_code error;
  const std::string folder = standin::MapPath(standin::SystemDirectory());
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (entry.is_regular_file()) std::filesystem::remove(entry.path(), error);
  }
}

// The path is relative to HKEY_LOCAL_MACHINE. With A holding B, the stack grows to A, A\B; B is
// deleted and popped, then A is opened again, found empty and deleted. A key that cannot be
// opened, such as an absent one, is simply dropped.
void FuzzHarness::DeleteMachineKey(const std::string& path) {
  // Depth first: a key is deleted once it has no subkeys left.
  std::vector<std::string> pending{path};
  while (!pending.empty()) {
    const std::string current = pending.back();
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, current.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) {
      pending.pop_back();
      continue;
    }
    char name[1024];
    DWORD nameSize = sizeof(name);
    // Index 0 each time, since the subkey found before is gone by the time its parent is looked at
    // again. On success nameSize becomes the length without the terminating null.
    LSTATUS rc = RegEnumKeyExA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (rc == ERROR_SUCCESS) {
      pending.push_back(current + "\\" + std::string(name, nameSize));
      continue;
    }
    if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, current.c_str()) != ERROR_SUCCESS)
      Fail("could not delete the registry key " + Printable(current));
    pending.pop_back();
  }
}

void FuzzHarness::WriteFile(const std::string& hostPath, const std::string& bytes) {
  std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush brings out errors still held back by buffering; a failed open shows here too.
  if (!out.flush()) Fail("could not write " + hostPath);
}

bool FuzzHarness::ReadFile(const std::string& hostPath, std::string* bytes) {
  std::ifstream in(hostPath, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool FuzzHarness::FileExists(const std::string& hostPath) {
  std::error_code error;
  return std::filesystem::exists(hostPath, error);
}

// Empty parts are kept: "a|b|" split at "|" gives "a", "b" and "", and empty input gives one empty
// part. The separator must not be empty, or the search would never advance.
std::vector<std::string> FuzzHarness::Split(const uint8_t* data, size_t size, const std::string& separator) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t at; (at = input.find(separator, start)) != std::string::npos; start = at + separator.size())
    parts.push_back(input.substr(start, at - start));
  parts.push_back(input.substr(start));
  return parts;
}

void FuzzHarness::Fail(const std::string& what) {
  std::fprintf(stderr, "\n==== CorLog fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  // Needed here because abort runs no atexit handlers.
  RemoveRoot();  // the fuzzer keeps the input; the machine is of no more use
  std::abort();
}

// Order counts: sections and keys are compared by position. The common part comes before the
// counts, so the message names the first difference rather than just a total.
void FuzzHarness::RequireSameDocument(const IniFile& expected, const IniFile& actual, const std::string& what) {
  const size_t count = std::min(expected.GetSectionCount(), actual.GetSectionCount());
  for (size_t i = 0; i < count; ++i) {
    const IniSection& a = *expected.GetSection(i);
    const IniSection& b = *actual.GetSection(i);
    const std::string where = what + ": section " + std::to_string(i) + " \"" + Printable(a.GetName()) + "\"";
    if (a.GetName() != b.GetName()) Fail(where + " became \"" + Printable(b.GetName()) + "\"");
    const std::vector<CStdString>& keysA = a.Keys();
    const std::vector<CStdString>& keysB = b.Keys();
    for (size_t k = 0; k < std::min(keysA.size(), keysB.size()); ++k) {
      if (keysA[k] != keysB[k])
        Fail(where + ", key " + std::to_string(k) + " \"" + Printable(keysA[k]) + "\" became \"" +
             Printable(keysB[k]) + "\"");
      CStdString valueA, valueB;
      a.GetValue(keysA[k], valueA);
      b.GetValue(keysB[k], valueB);
      if (valueA != valueB)
        Fail(where + ", key \"" + Printable(keysA[k]) + "\": value \"" + Printable(valueA) + "\" became \"" +
             Printable(valueB) + "\"");
    }
    if (keysA.size() != keysB.size())
      Fail(where + ": " + std::to_string(keysA.size()) + " keys became " + std::to_string(keysB.size()));
  }
  if (expected.GetSectionCount() != actual.GetSectionCount()) {
    // With 3 sections against 5, count is 3, which is the index of the first section only the
    // longer document has.
    const IniFile& longer = expected.GetSectionCount() > actual.GetSectionCount() ? expected : actual;
    Fail(what + ": " + std::to_string(expected.GetSectionCount()) + " sections became " +
         std::to_string(actual.GetSectionCount()) + " (first unmatched: \"" +
         Printable(longer.GetSection(count)->GetName()) + "\")");
  }
  if (expected.GetEncoding() != actual.GetEncoding())
    Fail(what + ": encoding " + std::to_string(expected.GetEncoding()) + " became " +
         std::to_string(actual.GetEncoding()));
}

// The backslash is escaped as well, as \x5C, so that an escape in the output cannot be mistaken
// for literal text. A line feed becomes \x0A.
std::string FuzzHarness::Printable(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

// The two paths must differ, or the final comparison would read one file twice.
void FuzzHarness::RequireStableWrite(const IniFile& document, const std::string& what, const std::string& written,
                                     const std::string& rewritten) {
  if (!document.Write(written)) Fail(what + " could not be written");
  IniFile back;
  if (!back.Read(written)) Fail("the written log could not be read");
  RequireSameDocument(document, back, what + " read back");
  if (!back.Write(rewritten)) Fail(what + ", read back, could not be written");
  std::string once, twice;
  ReadFile(written, &once);
  ReadFile(rewritten, &twice);
  if (once != twice)
    Fail("a second write gave other bytes: \"" + Printable(once) + "\" then \"" + Printable(twice) + "\"");
}
