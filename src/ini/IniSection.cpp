#include "ini/IniSection.h"

#include <algorithm>
#include <cstring>

#include "ini/TextFile.h"
#include "diag/DebugLog.h"

namespace {

// FNV-1a over the key folded to lower case: each key is folded once, here.
uint32_t FoldedHash(const char* key, size_t length) {
  uint32_t hash = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<unsigned char>(CStdString::FoldChar(key[i]));
    hash *= 16777619u;
  }
  return hash;
}

bool EqualFolded(const CStdString& held, const char* key, size_t length) {
  if (held.size() != length) return false;
  for (size_t i = 0; i < length; ++i) {
    if (CStdString::FoldChar(held[i]) != CStdString::FoldChar(key[i])) return false;
  }
  return true;
}

// The text up to its first NUL, as for any C text, with each LF as CR LF.
void AppendLine(std::string& out, const char* text) {
  for (;;) {
    const char* lf = std::strchr(text, '\n');
    if (lf == nullptr) {
      out += text;
      return;
    }
    out.append(text, static_cast<size_t>(lf - text));
    out += "\r\n";
    text = lf + 1;
  }
}

}  // namespace

IniSection::IniSection(const CStdString& name) : name_(name), position_(0), count_(0), holes_(0) {}

IniSection::~IniSection() = default;

uint32_t IniSection::Find(const char* key, size_t length, uint32_t hash) const {
  if (buckets_.empty()) return kNone;
  for (uint32_t slot = buckets_[hash & (buckets_.size() - 1)]; slot != kNone; slot = next_[slot]) {
    if (hashes_[slot] == hash && EqualFolded(order_[slot], key, length)) return slot;
  }
  return kNone;
}

void IniSection::Rebuild(size_t buckets) const {
  buckets_.assign(buckets, kNone);
  for (size_t slot = 0; slot < order_.size(); ++slot) {
    if (removed_[slot]) continue;
    uint32_t& head = buckets_[hashes_[slot] & (buckets - 1)];
    next_[slot] = head;
    head = static_cast<uint32_t>(slot);
  }
}

void IniSection::Append(CStdString key, CStdString value, uint32_t hash) {
  const uint32_t slot = static_cast<uint32_t>(order_.size());
  order_.push_back(std::move(key));
  values_.push_back(std::move(value));
  hashes_.push_back(hash);
  next_.push_back(kNone);
  removed_.push_back(false);
  ++count_;
  if (order_.size() > buckets_.size()) {
    Rebuild(std::max<size_t>(8, buckets_.size() * 2));
  } else {
    uint32_t& head = buckets_[hash & (buckets_.size() - 1)];
    next_[slot] = head;
    head = slot;
  }
}

bool IniSection::GetValue(const CStdString& key, CStdString& value) const {
  uint32_t slot = Find(key.data(), key.size(), FoldedHash(key.data(), key.size()));
  if (slot == kNone) return false;
  value = values_[slot];
  return true;
}

bool IniSection::HasKey(const CStdString& key) const {
  return Find(key.data(), key.size(), FoldedHash(key.data(), key.size())) != kNone;
}

void IniSection::SetValue(const CStdString& key, const CStdString& value) {
  const uint32_t hash = FoldedHash(key.data(), key.size());
  uint32_t slot = Find(key.data(), key.size(), hash);
  if (slot != kNone) {
    values_[slot] = value;
    return;
  }
  Append(key, value, hash);
}

void IniSection::SetValue(const char* key, size_t keyLength, const char* value, size_t valueLength) {
  const uint32_t hash = FoldedHash(key, keyLength);
  uint32_t slot = Find(key, keyLength, hash);
  if (slot != kNone) {
    values_[slot].assign(value, valueLength);
    return;
  }
  Append(CStdString(key, keyLength), CStdString(value, valueLength), hash);
}

void IniSection::RemoveValue(const CStdString& key) {
  const uint32_t hash = FoldedHash(key.data(), key.size());
  uint32_t slot = Find(key.data(), key.size(), hash);
  if (slot == kNone) return;
  // Unlinked from its chain; its place in the order becomes a hole.
  uint32_t* link = &buckets_[hash & (buckets_.size() - 1)];
  while (*link != slot) link = &next_[*link];
  *link = next_[slot];
  removed_[slot] = true;
  order_[slot].clear();
  values_[slot].clear();
  --count_;
  ++holes_;
}

void IniSection::Compact() const {
  if (holes_ == 0) return;
  size_t kept = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    if (removed_[i]) continue;
    if (kept != i) {
      order_[kept] = std::move(order_[i]);
      values_[kept] = std::move(values_[i]);
      hashes_[kept] = hashes_[i];
    }
    ++kept;
  }
  order_.resize(kept);
  values_.resize(kept);
  hashes_.resize(kept);
  next_.resize(kept);
  removed_.assign(kept, false);
  holes_ = 0;
  Rebuild(buckets_.size());
}

bool IniSection::First() {
  position_ = 0;
  return count_ != 0;
}

IniSection& IniSection::Next() {
  ++position_;
  return *this;
}

bool IniSection::GetCurrentValue(CStdString& key, CStdString& value) const {
  Compact();
  if (position_ >= order_.size()) return false;
  key = order_[position_];
  value = values_[position_];
  return true;
}

void IniSection::Merge(const IniSection& source) {
  if (&source == this) return;
  source.Compact();
  // The source's keys in descending collation, each folded once.
  std::vector<std::pair<std::string, uint32_t>> keys;
  keys.reserve(source.order_.size());
  for (size_t slot = 0; slot < source.order_.size(); ++slot)
    keys.emplace_back(source.order_[slot].Folded(), static_cast<uint32_t>(slot));
  std::sort(keys.begin(), keys.end(), [](const std::pair<std::string, uint32_t>& a,
                                         const std::pair<std::string, uint32_t>& b) { return a.first > b.first; });
  for (const auto& entry : keys) {
    const CStdString& key = source.order_[entry.second];
    const uint32_t hash = source.hashes_[entry.second];
    if (Find(key.data(), key.size(), hash) == kNone) Append(key, source.values_[entry.second], hash);
  }
}

bool IniSection::Write(TextFile& file) const {
  Compact();
  // Lines are joined by hand, not formatted, so that no line is ever cut.
  bool written = file.WriteString("[" + CStdString(name_.c_str()) + "]\n");
  CStdString line;
  for (size_t i = 0; i < order_.size(); ++i) {
    line.assign(order_[i].c_str());
    line += '=';
    line += values_[i].c_str();
    line += '\n';
    written = file.WriteString(line) && written;
  }
  written = file.WriteString("\n") && written;
  return written;
}

void IniSection::AppendTo(std::string& out) const {
  Compact();
  out += '[';
  AppendLine(out, name_.c_str());
  out += "]\r\n";
  for (size_t i = 0; i < order_.size(); ++i) {
    AppendLine(out, order_[i].c_str());
    out += '=';
    AppendLine(out, values_[i].c_str());
    out += "\r\n";
  }
  out += "\r\n";
}

size_t IniSection::TextSize() const {
  size_t size = name_.size() + 6;  // "[" "]" and two CR LF
  for (size_t i = 0; i < order_.size(); ++i) size += order_[i].size() + values_[i].size() + 3;
  return size;
}
