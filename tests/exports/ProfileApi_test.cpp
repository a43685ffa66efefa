// Uninstallers written by others read the log with the Windows profile
// functions. Random texts are recorded through the exports, and each log is
// read back with GetPrivateProfileSectionNamesA, GetPrivateProfileSectionA
// and GetPrivateProfileStringA: every item a call accepted must be in its own
// section with its value, and nothing else may be there. Only Windows (and
// Wine) has those functions.
#ifdef _WIN32

#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "ExportTest.h"
#include "common/CStdString.h"

namespace {

// The log as the calls that returned 1 made it: sections and keys in the
// order of their first recording, found by their A-Z folded names, a key
// given again keeping its first spelling and taking the new value.
class ExpectedLog {
 public:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> keys;
  };

  void Store(const std::string& section, const std::string& key, const std::string& value) {
    Section& s = Find(section);
    for (auto& entry : s.keys) {
      if (CStdString(entry.first).EqualsNoCase(key)) {
        entry.second = value;
        return;
      }
    }
    s.keys.emplace_back(key, value);
  }
  const std::vector<Section>& sections() const { return sections_; }

 private:
  Section& Find(const std::string& name) {
    for (Section& s : sections_)
      if (CStdString(s.name).EqualsNoCase(name)) return s;
    sections_.push_back(Section{name, {}});
    return sections_.back();
  }
  std::vector<Section> sections_;
};

// Printable texts of code page 1252, rich in the characters that INI readers
// take apart: brackets, ";", "#", "=", quotes and blanks, besides letters,
// digits and 8-bit characters.
class TextSource {
 public:
  explicit TextSource(uint32_t seed) : random_(seed) {}

  std::string Text(size_t maxLength) {
    static const char kMarks[] = "[[]];=\"# ";
    const size_t length = Below(maxLength) + 1;
    std::string text;
    for (size_t i = 0; i < length; ++i) {
      const uint32_t pick = Below(10);
      if (pick < 4) {
        text += kMarks[Below(sizeof(kMarks) - 1)];
      } else if (pick < 8) {
        text += static_cast<char>(0x20 + Below(0x7F - 0x20));
      } else {
        // 0x80-0xFF but the five bytes code page 1252 leaves undefined.
        unsigned char c;
        do c = static_cast<unsigned char>(0x80 + Below(0x80));
        while (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D);
        text += static_cast<char>(c);
      }
    }
    return text;
  }
  uint32_t Below(size_t bound) { return static_cast<uint32_t>(random_() % bound); }

 private:
  std::mt19937 random_;
};

std::string Escaped(const std::string& text) { return CStdString(text).Printable(CStdString::PrintEscaped); }

// The NUL-separated list a profile function filled in, one text an entry.
std::vector<std::string> Entries(const std::vector<char>& buffer, DWORD length) {
  std::vector<std::string> entries;
  for (DWORD i = 0; i < length && buffer[i] != '\0';) {
    std::string entry(&buffer[i]);
    i += static_cast<DWORD>(entry.size()) + 1;
    entries.push_back(std::move(entry));
  }
  return entries;
}

// What the profile functions make of the file, set against the expected log;
// the differences, one a line, empty when there are none.
std::string Differences(const std::string& path, const ExpectedLog& expected) {
  std::string out;
  std::vector<char> buffer(1 << 20);
  const DWORD size = static_cast<DWORD>(buffer.size());
  std::vector<std::string> wanted;
  for (const auto& section : expected.sections()) wanted.push_back(section.name);
  const std::vector<std::string> names =
      Entries(buffer, GetPrivateProfileSectionNamesA(buffer.data(), size, path.c_str()));
  if (names != wanted) {
    out += "sections:";
    for (const std::string& name : names) out += " [" + Escaped(name) + "]";
    out += "\n  wanted:";
    for (const std::string& name : wanted) out += " [" + Escaped(name) + "]";
    out += "\n";
  }
  for (const auto& section : expected.sections()) {
    std::vector<std::string> lines;
    for (const auto& key : section.keys) lines.push_back(key.first + "=" + key.second);
    const std::vector<std::string> read =
        Entries(buffer, GetPrivateProfileSectionA(section.name.c_str(), buffer.data(), size, path.c_str()));
    if (read != lines) {
      out += "section [" + Escaped(section.name) + "] holds:";
      for (const std::string& line : read) out += " <" + Escaped(line) + ">";
      out += "\n  wanted:";
      for (const std::string& line : lines) out += " <" + Escaped(line) + ">";
      out += "\n";
    }
    for (const auto& key : section.keys) {
      char value[256];
      GetPrivateProfileStringA(section.name.c_str(), key.first.c_str(), "(missing)", value, sizeof(value),
                               path.c_str());
      if (key.second != value)
        out += "[" + Escaped(section.name) + "] " + Escaped(key.first) + " reads as " + Escaped(value) + "\n";
    }
  }
  return out;
}

class ProfileApiTest : public ExportTest {};

}  // namespace

TEST_F(ProfileApiTest, EveryRecordedItemReadsTheSameThroughTheProfileFunctions) {
  struct Brand {
    const char* name;  // null: a random text, recorded as it is
    const char* qualifier;
  };
  const Brand brands[] = {{"", ""}, {"Corvane", "Corvane_ZuzeDU"}, {"generic", "OEM_ZuzeDU"}, {nullptr, nullptr}};
  const char* const kSuffixes[] = {"", "_Files", "_Files", "_Reg", "_Reg", "_Start", "_Start", "_Special"};
  const char* const kValues[] = {"", "1", "2", "1", "2", "1", "2", ""};
  const CorLogLibrary& l = lib();
  TextSource source(20270102);
  int accepted = 0;
  int failures = 0;
  for (int round = 0; round < 200 && failures < 3; ++round) {
    RemoveLogs();
    ExpectedLog expected;
    std::string calls;
    // A few components per log, so that sections hold several items.
    std::vector<std::string> components = {source.Text(8), source.Text(8), source.Below(4) == 0 ? "Install" : "Tool"};
    for (int call = 0; call < 8; ++call) {
      const std::string& component = components[source.Below(components.size())];
      const std::string item = source.Text(12);
      const Brand& brand = brands[source.Below(sizeof(brands) / sizeof(brands[0]))];
      std::string brandText = brand.name != nullptr ? brand.name : "x" + source.Text(6);
      const std::string qualifier = brand.name != nullptr ? brand.qualifier : brandText;
      const uint32_t kind = source.Below(3);
      int type = static_cast<int>(source.Below(9));
      std::string section;
      int result = 0;
      if (kind == 0) {
        // The exports of a fixed type record without a brand.
        int (*const fixed[])(const char*, const char*) = {l.AddFile, l.AddDirectory, l.AddRegistry,
                                                           l.AddWholeRegistryKey};
        type = 1 + static_cast<int>(source.Below(4));
        result = fixed[type - 1](component.c_str(), item.c_str());
        section = component + kSuffixes[type];
      } else if (kind == 1) {
        result = l.AddAnyItem(component.c_str(), item.c_str(), type, brandText.c_str());
        if (type > 7) type = 7;
        section = component + kSuffixes[type];
        // "Install" is shared: its sections are never qualified.
        if (!qualifier.empty() && !CStdString(component).EqualsNoCase("Install")) section += "," + qualifier;
      } else {
        const int list = static_cast<int>(source.Below(2));
        result = l.AddDriverNameEx(item.c_str(), brandText.c_str(), list);
        section = list == 1 ? "DriverListNew_Special" : "DriverList_Special";
        if (!qualifier.empty()) section += "," + qualifier;
        type = -1;
      }
      calls += "  " + std::to_string(result) + ": [" + Escaped(section) + "] " + Escaped(item) + "\n";
      if (result != 1) continue;
      // Type 0 with no component and no brand has no section: nothing is recorded.
      if (section.empty()) continue;
      ++accepted;
      expected.Store(section, item, type < 0 ? "1" : kValues[type]);
    }
    // A name of its own for each log: the profile functions keep a parsed
    // copy of a file whose last write lies a few seconds back.
    const std::string copy = Scratch("profile-" + std::to_string(round) + ".ini");
    ASSERT_TRUE(CopyFileA(UsrPath().c_str(), copy.c_str(), FALSE)) << GetLastError();
    const std::string differences = Differences(copy, expected);
    if (!differences.empty()) {
      ++failures;
      ADD_FAILURE() << "log " << round << ", calls:\n"
                    << calls << "the profile functions read differently:\n"
                    << differences << "the log:\n"
                    << Escaped(Usr());
    }
    DeleteFileA(copy.c_str());
  }
  // The texts are such that many calls are refused, but not all.
  EXPECT_GT(accepted, 400);
}

#endif  // _WIN32
