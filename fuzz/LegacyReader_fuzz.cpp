// Fuzz target: the legacy reader and its conversion. The input describes the
// legacy registry key and holds the legacy file "Corfiles.log"; the two parts
// are split at the separator line "--8<--".
//
// The first byte chooses the brand text: empty (as a query has it), the
// default "No_OEM", or "Corvane_ZuzeDU". The registry part is lines:
//   [name]       a subkey of the legacy key ("]" at the end optional)
//   name=data    a REG_SZ value of the last subkey (of the legacy key itself
//                before the first subkey line); a line without "=" is a
//                value with empty data
//   a value line starting with "!" sets a REG_DWORD, "~" a REG_EXPAND_SZ,
//   "*" a REG_SZ stored without its terminating NUL
// A CR at a line's end is dropped; in names and data "^r", "^n", "^0", "^t"
// and "^^" stand for CR, LF, NUL, tab and "^".
//
// The legacy log is read and converted into an empty log; that log written,
// read back and written again must give the same document and the same bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "legacy/OldUnstLog.h"
#include "log/UninstallLog.h"
#include "winapi/WinApi.h"

namespace {

const char kSeparator[] = "\n--8<--\n";

std::string Unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '^' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (text[++i]) {
      case 'r': out += '\r'; break;
      case 'n': out += '\n'; break;
      case '0': out += '\0'; break;
      case 't': out += '\t'; break;
      case '^': out += '^'; break;
      default: out += '^'; out += text[i]; break;
    }
  }
  return out;
}

HKEY CreateKey(const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

// Seeds the legacy registry key from the description. Names the registry
// refuses (too long, for instance) are simply not there.
void SeedRegistry(const std::string& description) {
  HKEY current = CreateKey(OldUnstLog::kLegacyKey);
  size_t start = 0;
  while (start <= description.size()) {
    size_t end = description.find('\n', start);
    if (end == std::string::npos) end = description.size();
    std::string line = description.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    if (line[0] == '[') {
      std::string name = line.substr(1);
      if (!name.empty() && name.back() == ']') name.pop_back();
      if (current != nullptr) RegCloseKey(current);
      current = CreateKey(std::string(OldUnstLog::kLegacyKey) + "\\" + Unescape(name));
      continue;
    }
    if (current == nullptr) continue;
    DWORD type = REG_SZ;
    bool terminated = true;
    switch (line[0]) {
      case '!': type = REG_DWORD; break;
      case '~': type = REG_EXPAND_SZ; break;
      case '*': terminated = false; break;
      default: break;
    }
    if (type != REG_SZ || !terminated) line.erase(0, 1);
    size_t equals = line.find('=');
    const std::string name = Unescape(line.substr(0, equals));
    std::string value = equals == std::string::npos ? std::string() : Unescape(line.substr(equals + 1));
    if (terminated && type != REG_DWORD) value += '\0';
    RegSetValueExA(current, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(value.data()),
                   static_cast<DWORD>(value.size()));
  }
  if (current != nullptr) RegCloseKey(current);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FuzzHarness::StartMachine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kBrands[] = {"", OldUnstLog::kDefaultBrand, "Corvane_ZuzeDU"};
  const char* brand = kBrands[data[0] % 3];
  FuzzHarness::ClearSystemDirectory();
  FuzzHarness::DeleteMachineKey(OldUnstLog::kLegacyKey);
  const std::vector<std::string> parts = FuzzHarness::Split(data + 1, size - 1, kSeparator);
  SeedRegistry(parts[0]);
  if (parts.size() > 1) FuzzHarness::WriteFile(FuzzHarness::SystemPath(OldUnstLog::kLegacyFileName), parts[1]);

  UninstallLog converted;
  {
    OldUnstLog legacy;
    legacy.SetBrandText(brand);
    legacy.ReadLegacy();
    legacy.ConvertAll(converted);
    legacy.RemoveLegacy(legacy.AllRead());
  }

  static const std::string written = FuzzHarness::ScratchPath("converted.log");
  static const std::string rewritten = FuzzHarness::ScratchPath("reconverted.log");
  FuzzHarness::RequireStableWrite(converted, "the converted log", written, rewritten);
  return 0;
}
