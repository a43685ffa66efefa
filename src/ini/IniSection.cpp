#include "ini/IniSection.h"

#include <algorithm>

#include "diag/DebugLog.h"
#include "ini/RoundTrip.h"
#include "ini/TextFile.h"

bool IniSection::KeyCollation::operator()(const CStdString& a, const CStdString& b) const {
  size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    unsigned char ca = static_cast<unsigned char>(CStdString::FoldChar(a[i]));
    unsigned char cb = static_cast<unsigned char>(CStdString::FoldChar(b[i]));
    if (ca != cb) return ca > cb;
  }
  return a.size() > b.size();
}

IniSection::IniSection(const CStdString& name) : name_(name), position_(0), holes_(0) {}

IniSection::~IniSection() = default;

bool IniSection::GetValue(const CStdString& key, CStdString& value) const {
  Index::const_iterator it = index_.find(key);
  if (it == index_.end()) return false;
  value = it->second.value;
  return true;
}

bool IniSection::HasKey(const CStdString& key) const { return index_.find(key) != index_.end(); }

bool IniSection::Admits(const CStdString& section, const CStdString& key, const CStdString& value) {
  RoundTrip::Fault fault = RoundTrip::KeyFault(key);
  if (fault != RoundTrip::None) {
    DebugLog::Message() << "IniSection::SetValue: dropped key \"" << key.Printable(CStdString::PrintEscaped)
                        << "\" of section " << section.Printable(CStdString::PrintEscaped) << ": the key "
                        << RoundTrip::Describe(fault) << std::endl;
    return false;
  }
  fault = RoundTrip::ValueFault(value);
  if (fault != RoundTrip::None) {
    DebugLog::Message() << "IniSection::SetValue: dropped key \"" << key.Printable(CStdString::PrintEscaped)
                        << "\" of section " << section.Printable(CStdString::PrintEscaped) << ": its value \""
                        << value.Printable(CStdString::PrintEscaped) << "\" " << RoundTrip::Describe(fault)
                        << std::endl;
    return false;
  }
  return true;
}

bool IniSection::SetValue(const CStdString& key, const CStdString& value) {
  if (!Admits(name_, key, value)) return false;
  Store(key, value);
  return true;
}

void IniSection::Store(const CStdString& key, const CStdString& value) {
  Index::iterator it = index_.find(key);
  if (it != index_.end()) {
    it->second.value = value;
    return;
  }
  it = index_.emplace(key, Entry{value, order_.size()}).first;
  order_.push_back(key);
  slot_.push_back(it);
}

void IniSection::RemoveValue(const CStdString& key) {
  Index::iterator it = index_.find(key);
  if (it == index_.end()) return;
  // The index holds each key once and order_ holds the same keys, so the
  // entry's slot is the first key of the order that equals it.
  slot_[it->second.slot] = index_.end();
  ++holes_;
  index_.erase(it);
}

void IniSection::Compact() const {
  if (holes_ == 0) return;
  size_t kept = 0;
  for (size_t i = 0; i < order_.size(); ++i) {
    if (slot_[i] == index_.end()) continue;
    if (kept != i) {
      order_[kept] = std::move(order_[i]);
      slot_[kept] = slot_[i];
    }
    slot_[kept]->second.slot = kept;
    ++kept;
  }
  order_.resize(kept);
  slot_.resize(kept);
  holes_ = 0;
}

bool IniSection::First() {
  position_ = 0;
  return !index_.empty();
}

IniSection& IniSection::Next() {
  ++position_;
  return *this;
}

bool IniSection::GetCurrentValue(CStdString& key, CStdString& value) const {
  Compact();
  if (position_ >= order_.size()) return false;
  Index::iterator it = slot_[position_];
  if (it == index_.end()) {
    DebugLog::Message() << "IniSection::GetCurrentValue: internal breakdown on item " << order_[position_]
                        << std::endl;
    return false;
  }
  key = it->first;
  value = it->second.value;
  return true;
}

void IniSection::Merge(const IniSection& source) {
  if (&source == this) return;
  for (const Index::value_type& entry : source.index_) {
    if (!HasKey(entry.first)) Store(entry.first, entry.second.value);
  }
}

bool IniSection::Write(TextFile& file) const {
  Compact();
  RoundTrip::Fault fault = RoundTrip::SectionNameFault(name_);
  if (fault != RoundTrip::None) {
    DebugLog::Message() << "IniSection::Write: left out section \""
                        << name_.Printable(CStdString::PrintEscaped) << "\" with its " << index_.size()
                        << " keys: the name " << RoundTrip::Describe(fault) << std::endl;
    return true;
  }
  // Lines are joined by hand, not formatted, so that no line is ever cut.
  bool written = file.WriteString("[" + name_ + "]\n");
  CStdString line;
  for (size_t i = 0; i < order_.size(); ++i) {
    const CStdString& key = order_[i];
    const CStdString& value = slot_[i]->second.value;
    line.assign(key);
    line += '=';
    if (RoundTrip::NeedsQuotes(key, value)) {
      line += '"';
      line += value;
      line += '"';
    } else {
      line += value;
    }
    line += '\n';
    written = file.WriteString(line) && written;
  }
  written = file.WriteString("\n") && written;
  return written;
}
