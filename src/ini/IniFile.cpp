#include "ini/IniFile.h"

#include <algorithm>
#include <cstring>

#include "ini/AtomicFile.h"
#include "ini/TextFile.h"
#include "diag/DebugLog.h"
#include "winapi/WinApi.h"

namespace {

// The name as the index takes it: any spelling, hashed and compared folded.
const std::string& FoldedName(const CStdString& name) { return name; }

}  // namespace

size_t IniFile::FoldedHash::operator()(const std::string& name) const {
  size_t hash = 14695981039346656037ull & static_cast<size_t>(-1);
  for (char c : name) {
    hash ^= static_cast<unsigned char>(CStdString::FoldChar(c));
    hash *= static_cast<size_t>(1099511628211ull);
  }
  return hash;
}

bool IniFile::FoldedEqual::operator()(const std::string& a, const std::string& b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (CStdString::FoldChar(a[i]) != CStdString::FoldChar(b[i])) return false;
  }
  return true;
}

IniFile::IniFile() : encoding_(TextFile::EncodingAnsi) {}

IniFile::~IniFile() = default;

namespace {

// A piece of a line, as the reader splits it without copying.
struct Piece {
  const char* text;
  size_t length;

  void TrimLeft() {
    while (length > 0 && CStdString::IsSpace(*text)) {
      ++text;
      --length;
    }
  }
  void TrimRight() {
    while (length > 0 && CStdString::IsSpace(text[length - 1])) --length;
  }
  void Trim() {
    TrimRight();
    TrimLeft();
  }
};

// SplitNameValue on pieces: the same rules, nothing copied.
bool SplitPieces(const Piece& line, Piece& name, Piece& value, bool* readsBack) {
  const void* equals = std::memchr(line.text, '=', line.length);
  bool split = true;
  if (equals == nullptr) {
    name = line;
    value = Piece{line.text + line.length, 0};
  } else if (equals == line.text) {
    name = value = Piece{line.text, 0};
    split = false;
  } else {
    size_t at = static_cast<size_t>(static_cast<const char*>(equals) - line.text);
    name = Piece{line.text, at};
    value = Piece{line.text + at + 1, line.length - at - 1};
  }
  name.TrimRight();
  // Unquote: trimmed, then one pair of enclosing double quotes dropped.
  value.Trim();
  if (value.length >= 2 && value.text[0] == '"' && value.text[value.length - 1] == '"') {
    value = Piece{value.text + 1, value.length - 2};
    *readsBack = false;  // written back without them, it may read otherwise
  }
  return split;
}

}  // namespace

bool IniFile::Read(const CStdString& fileName) {
  TextFile file;
  if (!file.Open(fileName, TextFile::ModeRead, TextFile::EncodingUnknown)) return false;
  Parse(file, fileName);
  return true;
}

void IniFile::ReadFromBytes(const CStdString& fileName, const std::string& bytes) {
  TextFile file;
  file.OpenBytes(bytes);
  Parse(file, fileName);
}

void IniFile::Parse(TextFile& file, const CStdString& fileName) {
  unsigned lineNumber = 0;
  IniSection* current = nullptr;
  Piece line{nullptr, 0};
  Piece name{nullptr, 0};
  Piece value{nullptr, 0};
  while (file.ReadLine(line.text, line.length)) {
    ++lineNumber;
    line.Trim();
    if (line.length == 0 || line.text[0] == '#' || line.text[0] == ';') continue;

    if (line.text[0] == '[' && line.text[line.length - 1] == ']') {
      name = Piece{line.text + 1, line.length - 2};
      name.Trim();
      if (name.length == 0) {
        DebugLog::Message() << "IniFile::Read " << fileName << " [line " << lineNumber
                            << "]: Empty section" << std::endl;
        continue;
      }
      current = GetOrAddSection(CStdString(name.text, name.length));
      continue;
    }

    if (current == nullptr) {
      DebugLog::Message() << "IniFile::Read " << fileName << " [line " << lineNumber
                          << "]: Data found that does not belong to any section" << std::endl;
      continue;
    }
    if (!SplitPieces(line, name, value, &readsBack_)) {
      DebugLog::Message() << "IniFile::Read " << fileName << " [line " << lineNumber
                          << "]: Could not parse name=value line" << std::endl;
      continue;
    }
    current->SetValue(name.text, name.length, value.text, value.length);
  }

  uint32_t encoding = file.GetEncoding();
  encoding_ = encoding == TextFile::EncodingUtf16 ? TextFile::EncodingUtf16 : TextFile::EncodingAnsi;
  file.Close();
}

bool IniFile::Write(const CStdString& fileName) const { return Write(fileName, nullptr); }

bool IniFile::Write(const CStdString& fileName, std::string* written) const {
  if (written != nullptr) written->clear();
  lastWrite_ = AtomicFile::Result();
  if (fileName.empty()) {
    DebugLog::Message() << "IniFile::Write: empty file name!" << std::endl;
    lastWrite_.step = AtomicFile::StepOpen;
    lastWrite_.error = ERROR_INVALID_NAME;
    return false;
  }

  // The new content goes to a file beside the old one, which is replaced only
  // once everything is on the disk: a crash or a full disk midway leaves the
  // old file as it was.
  AtomicFile out(fileName);
  if (!out.Open(encoding_)) {
    lastWrite_ = out.GetResult();
    DebugLog::Message() << "IniFile::Write: Failed to open " << lastWrite_.file << " for writing." << std::endl;
    return false;
  }

  bool done = true;
  if (encoding_ == TextFile::EncodingUtf16) {
    for (const std::unique_ptr<IniSection>& section : sections_) {
      if (!section->Write(out.File())) {
        done = false;
        break;
      }
    }
  } else {
    // Narrow text goes out as it is stored: the whole document in one buffer,
    // written at once.
    size_t size = 0;
    for (const std::unique_ptr<IniSection>& section : sections_) size += section->TextSize();
    std::string text;
    text.reserve(size);
    for (const std::unique_ptr<IniSection>& section : sections_) section->AppendTo(text);
    if (!text.empty()) done = out.File().WriteBytes(text.data(), text.size());
    if (written != nullptr) *written = std::move(text);
  }
  lastWrite_ = out.Commit(done);
  switch (lastWrite_.step) {
    case AtomicFile::StepNone:
      return true;
    case AtomicFile::StepFlush:
      DebugLog::Message() << "IniFile::Write: Failed to flush " << lastWrite_.file << "." << std::endl;
      break;
    case AtomicFile::StepReplace:
      DebugLog::Message() << "IniFile::Write: Failed to replace " << fileName << " (error code "
                          << lastWrite_.error << ")." << std::endl;
      break;
    default:
      DebugLog::Message() << "IniFile::Write: Failed to write " << lastWrite_.file << "." << std::endl;
      break;
  }
  return false;
}

IniSection* IniFile::FindSection(const CStdString& name) const {
  auto it = byName_.find(FoldedName(name));
  return it == byName_.end() ? nullptr : it->second;
}

IniSection* IniFile::GetOrAddSection(const CStdString& name) {
  if (IniSection* section = FindSection(name)) return section;
  IniSection* section = new IniSection(name);
  AddSection(section);
  return section;
}

void IniFile::AddSection(IniSection* section) {
  if (section == nullptr) {
    DebugLog::Message() << "IniFile::AddSection: attempted to add a NULL section!" << std::endl;
    return;
  }
  sections_.emplace_back(section);
  section->addedAt_ = added_++;
  // Appended at the end, so it is the last of its name in document order.
  auto named = byName_.find(FoldedName(section->GetName()));
  if (named == byName_.end())
    byName_.emplace(section->GetName(), section);
  else
    later_[section->GetName()].push_back(section);
}

void IniFile::Unindex(IniSection* section) {
  auto named = byName_.find(FoldedName(section->GetName()));
  if (named == byName_.end()) return;
  auto more = later_.find(FoldedName(section->GetName()));
  if (named->second == section) {
    if (more == later_.end()) {
      byName_.erase(named);
      return;
    }
    named->second = more->second.front();  // the next of that name takes its place
    more->second.erase(more->second.begin());
  } else if (more != later_.end()) {
    auto member = std::find(more->second.begin(), more->second.end(), section);
    if (member != more->second.end()) more->second.erase(member);
  }
  if (more != later_.end() && more->second.empty()) later_.erase(more);
}

bool IniFile::Indexed(IniSection* section) const {
  auto named = byName_.find(FoldedName(section->GetName()));
  if (named == byName_.end()) return false;
  if (named->second == section) return true;
  auto more = later_.find(FoldedName(section->GetName()));
  return more != later_.end() && std::find(more->second.begin(), more->second.end(), section) != more->second.end();
}

void IniFile::RemoveSection(const CStdString& name) {
  auto named = byName_.find(FoldedName(name));
  if (named == byName_.end()) return;
  IniSection* section = named->second;
  Unindex(section);
  auto it = std::find_if(sections_.begin(), sections_.end(),
                         [section](const std::unique_ptr<IniSection>& s) { return s.get() == section; });
  if (it != sections_.end()) sections_.erase(it);
}

void IniFile::RenameSection(IniSection* section, const CStdString& name) {
  if (section == nullptr || !Indexed(section)) return;  // not a section of this document
  const CStdString oldName = section->GetName();
  if (oldName.EqualsNoCase(name)) {
    // The same entry; the index keeps the name it was made with, compared folded.
    section->SetName(name);
    return;
  }
  Unindex(section);
  section->SetName(name);
  Reindex(FoldedName(name), section);
}

void IniFile::Reindex(const std::string& name, IniSection* section) {
  auto named = byName_.find(name);
  if (named == byName_.end()) {
    byName_.emplace(name, section);
    return;
  }
  // A second section of that name: placed by document order.
  std::vector<IniSection*>& more = later_[name];
  if (section->addedAt_ < named->second->addedAt_) {
    more.insert(more.begin(), named->second);
    named->second = section;
    return;
  }
  auto place = std::upper_bound(more.begin(), more.end(), section->addedAt_,
                                [](uint64_t when, const IniSection* other) { return when < other->addedAt_; });
  more.insert(place, section);
}

void IniFile::SetValue(const CStdString& section, const CStdString& key, const CStdString& value) {
  if (section.empty()) {
    DebugLog::Message() << "IniFile::SetValue: section name cannot be empty" << std::endl;
    return;
  }
  if (key.empty()) {
    DebugLog::Message() << "IniFile::SetValue: value name cannot be empty" << std::endl;
    return;
  }
  if (IniSection* target = GetOrAddSection(section)) target->SetValue(key, value);
}

bool IniFile::SplitNameValue(const CStdString& line, CStdString& name, CStdString& value) {
  const CStdString text(line);  // line may be one of the outputs
  bool split = true;
  size_t equals = text.find('=');
  if (equals == CStdString::npos) {
    name = text;
    value.clear();
  } else if (equals == 0) {
    name.clear();
    value.clear();
    split = false;
  } else {
    name.assign(text, 0, equals);
    value.assign(text, equals + 1, CStdString::npos);
  }
  name.TrimRight();
  value.TrimLeft();
  Unquote(value);
  return split;
}

void IniFile::Unquote(CStdString& value) {
  value.Trim();
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
}
