#include "ini/IniSection.h"

#include <new>
#include <unordered_map>

#include <algorithm>
#include <cassert>
#include <cstring>
#include <deque>

#include "diag/DebugLog.h"
#include "ini/RoundTrip.h"
#include "ini/TextFile.h"

namespace {

// Sections of up to this many keys look through them instead of hashing.
const size_t kSmallSection = 8;

// Sections of this many slots or more grow by an eighth, not by doubling.
const size_t kGrowSlowlyFrom = 1024;

// The chains of a table for that many keys: a power of two, at least
// 4 * kSmallSection and twice the keys.
size_t TableSize(size_t keys) {
  size_t buckets = 4 * kSmallSection;
  while (2 * keys > buckets) buckets *= 2;
  return buckets;
}
#ifndef NDEBUG
// Sections of up to this many slots are checked whole after every change:
// tables of the first size (4 * kSmallSection chains) included.
const size_t kCheckAlways = 2 * kSmallSection;
#endif

// The hash of the key as folded: each key is hashed once, here.
uint32_t FoldedHash(const char* key, size_t length) {
  return static_cast<uint32_t>(CStdString::HashNoCase(key, length));
}

// Descending key collation: folded, unsigned bytes, a longer key before its prefix.
bool FoldedGreater(const char* a, size_t aLength, const char* b, size_t bLength) {
  size_t common = std::min(aLength, bLength);
  for (size_t i = 0; i < common; ++i) {
    unsigned char ca = static_cast<unsigned char>(CStdString::FoldChar(a[i]));
    unsigned char cb = static_cast<unsigned char>(CStdString::FoldChar(b[i]));
    if (ca != cb) return ca > cb;
  }
  return aLength > bLength;
}

}  // namespace

IniSection::IniSection(const CStdString& name, std::pmr::memory_resource* memory)
    : name_(name),
      count_(0),
      keysTextSize_(0),
      position_(0),
      slots_(memory),
      buckets_(memory),
      addedAt_(0),
      asRead_(nullptr),
      asReadLength_(0),
      asReadKeys_(0),
      changes_(0),
      keysMade_(false),
      bulk_(false) {}

IniSection::~IniSection() = default;

// One string per text: a deque never moves its elements, so each text stays
// where it was put. Blocks filled by hand won nothing under Wine (IsInstalled
// at 10,000 keys was 1.23-1.53x its floor with them, 1.09-1.11x with this).
struct IniSection::TextStore {
  std::deque<std::string> texts;
};

const char* IniSection::Keep(const char* text, size_t length) {
  if (length == 0) return "";
  if (store_ == nullptr) store_.reset(new TextStore);
  store_->texts.emplace_back(text, length);
  return store_->texts.back().data();
}

uint32_t IniSection::Find(const char* key, size_t length, uint32_t hash, size_t before) const {
  // A large section makes its table at its first lookup (EndBulk's look for
  // keys given twice, through the slots before each, makes none).
  if (buckets_.empty() && count_ > kSmallSection && !bulk_ && before == SIZE_MAX) Rebuild(TableSize(count_));
  if (buckets_.empty()) {
    const size_t end = std::min(before, slots_.size());
    for (size_t slot = 0; slot < end; ++slot) {
      const Slot& s = slots_[slot];
      if (s.next != kRemoved && s.hash == hash && CStdString::EqualsNoCase(s.key, s.keyLength, key, length))
        return static_cast<uint32_t>(slot);
    }
    return kNone;
  }
  for (uint32_t slot = buckets_[hash & (buckets_.size() - 1)]; slot != kNone; slot = slots_[slot].next) {
    const Slot& s = slots_[slot];
    if (s.hash == hash && CStdString::EqualsNoCase(s.key, s.keyLength, key, length)) return slot;
  }
  return kNone;
}

void IniSection::Rebuild(size_t buckets) const {
  buckets_.assign(buckets, kNone);
  for (size_t slot = 0; slot < slots_.size(); ++slot) {
    Slot& s = slots_[slot];
    if (s.next == kRemoved) continue;
    uint32_t& head = buckets_[s.hash & (buckets - 1)];
    s.next = head;
    head = static_cast<uint32_t>(slot);
  }
  CheckInvariants();
}

void IniSection::Append(const char* key, size_t keyLength, const char* value, size_t valueLength,
                        uint32_t hash, bool kept) {
  Slot slot{kept ? key : Keep(key, keyLength), kept ? value : Keep(value, valueLength),
            static_cast<uint32_t>(keyLength), static_cast<uint32_t>(valueLength), hash, kNone};
  const uint32_t index = static_cast<uint32_t>(slots_.size());
  // A large section read at its size grows by an eighth: a kept log takes a
  // key or a few a call, and the room of a doubling would lie idle.
  // Under Wine: 100 AddFile calls into a log of 50,000 items leave 1.92x the log held, 2.03x by doubling.
  if (!bulk_ && slots_.size() == slots_.capacity() && slots_.size() >= kGrowSlowlyFrom)
    slots_.reserve(slots_.size() + slots_.size() / 8);
  slots_.push_back(slot);
  ++count_;
  ++changes_;  // a key added at the end keeps the lines as read
  keysTextSize_ += keyLength + valueLength + 3;
  keysMade_ = false;
  if (!bulk_) {  // in bulk EndBulk links it
    if (buckets_.empty()) {
      if (count_ > kSmallSection) Rebuild(TableSize(count_));
    } else if (2 * slots_.size() > buckets_.size()) {
      Rebuild(buckets_.size() * 2);
    } else {
      uint32_t& head = buckets_[hash & (buckets_.size() - 1)];
      slots_[index].next = head;
      head = index;
    }
  }
  assert(bulk_ || buckets_.empty() || buckets_[hash & (buckets_.size() - 1)] == index);
  CheckAfterStep();
}

bool IniSection::GetValue(const CStdString& key, CStdString& value) const {
  uint32_t slot = Find(key.data(), key.size(), FoldedHash(key.data(), key.size()));
  if (slot == kNone) return false;
  value.assign(slots_[slot].value, slots_[slot].valueLength);
  return true;
}

bool IniSection::HasKey(const CStdString& key) const {
  return Find(key.data(), key.size(), FoldedHash(key.data(), key.size())) != kNone;
}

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
  Store(key.data(), key.size(), value.data(), value.size());
}

void IniSection::Store(const char* key, size_t keyLength, const char* value, size_t valueLength) {
  Store(key, keyLength, value, valueLength, false);
}

void IniSection::StoreKept(const char* key, size_t keyLength, const char* value, size_t valueLength) {
  Store(key, keyLength, value, valueLength, true);
}

void IniSection::Store(const char* key, size_t keyLength, const char* value, size_t valueLength, bool kept) {
  const uint32_t hash = FoldedHash(key, keyLength);
  if (bulk_) {
    Append(key, keyLength, value, valueLength, hash, kept);
    return;
  }
  uint32_t slot = Find(key, keyLength, hash);
  if (slot == kNone) {
    Append(key, keyLength, value, valueLength, hash, kept);
    return;
  }
  Slot& s = slots_[slot];
  if (s.valueLength == valueLength && std::memcmp(s.value, value, valueLength) == 0) return;
  keysTextSize_ = keysTextSize_ - s.valueLength + valueLength;
  Changed();
  s.value = kept ? value : Keep(value, valueLength);
  s.valueLength = static_cast<uint32_t>(valueLength);
  CheckAfterStep();
}

bool IniSection::EndBulk(std::pmr::vector<uint32_t>* table) {
  if (!bulk_) return true;
  assert(count_ == slots_.size());  // no hole: the loop below takes every slot as live
  // The table Append would have grown to for this many keys, made at once,
  // to find the keys given twice. In the reader's table, when it lends one
  // of the same memory: the section then holds none until its first lookup,
  // which most sections of a log read for a query never meet.
  // Under Wine: IsInstalled at 50,000 keys leaves 2.02x the log held (peak 3.02x), 2.23x (3.22x) with a table each.
  // The table is had before anything changes; without it (no memory), the
  // look goes through the slots before each key, slowly but to the same end.
  size_t buckets = slots_.size() > kSmallSection ? TableSize(slots_.size()) : 0;
  const bool lend = buckets != 0 && table != nullptr && table->get_allocator() == buckets_.get_allocator();
  try {
    if (lend)
      table->assign(buckets, kNone);
    else
      buckets_.assign(buckets, kNone);
  } catch (const std::bad_alloc&) {
    buckets = 0;
  }
  const bool lent = lend && buckets != 0;
  if (lent) buckets_.swap(*table);
  bulk_ = false;
  bool once = true;  // no key given twice
  for (size_t i = 0; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    // The same key among those taken before it: those linked so far, or
    // without a table the slots before it.
    const uint32_t first = Find(s.key, s.keyLength, s.hash, i);
    if (first == kNone) {
      if (buckets != 0) {
        uint32_t& head = buckets_[s.hash & (buckets - 1)];
        s.next = head;
        head = static_cast<uint32_t>(i);
      }
      continue;
    }
    // Given again: the first takes its value, and it goes.
    once = false;
    Slot& kept = slots_[first];
    keysTextSize_ = keysTextSize_ - kept.valueLength + s.valueLength;
    kept.value = s.value;
    kept.valueLength = s.valueLength;
    keysTextSize_ -= s.keyLength + s.valueLength + 3;
    s.next = kRemoved;
    --count_;
  }
  if (lent) {
    buckets_.swap(*table);
    for (Slot& s : slots_)
      if (s.next != kRemoved) s.next = kNone;
  }
  if (!once) Changed();
  CheckInvariants();
  return once;
}

void IniSection::RemoveValue(const CStdString& key) {
  const uint32_t hash = FoldedHash(key.data(), key.size());
  uint32_t slot = Find(key.data(), key.size(), hash);
  if (slot == kNone) return;
  if (!buckets_.empty()) {
    // Unlinked from its chain; its place in the order becomes a hole.
    uint32_t* link = &buckets_[hash & (buckets_.size() - 1)];
    while (*link != slot) link = &slots_[*link].next;
    *link = slots_[slot].next;
  }
  slots_[slot].next = kRemoved;
  Changed();
  keysTextSize_ -= slots_[slot].keyLength + slots_[slot].valueLength + 3;
  --count_;
  keysMade_ = false;
  if (!buckets_.empty()) CheckChain(hash & static_cast<uint32_t>(buckets_.size() - 1), slot);
  CheckAfterStep();
}

void IniSection::Compact() const {
  if (count_ == slots_.size()) return;
  size_t kept = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].next == kRemoved) continue;
    slots_[kept++] = slots_[i];
  }
  slots_.resize(kept);
  if (!buckets_.empty())
    Rebuild(buckets_.size());  // which checks
  else
    CheckInvariants();
}

const std::vector<CStdString>& IniSection::Keys() const {
  Compact();
  if (!keysMade_) {
    keys_.clear();
    keys_.reserve(slots_.size());
    for (const Slot& s : slots_) keys_.emplace_back(s.key, s.keyLength);
    keysMade_ = true;
    CheckInvariants();
  }
  return keys_;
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
  if (position_ >= slots_.size()) return false;
  const Slot& s = slots_[position_];
  key.assign(s.key, s.keyLength);
  value.assign(s.value, s.valueLength);
  return true;
}

void IniSection::Merge(const IniSection& source) {
  if (&source == this) return;
  source.Compact();
  std::vector<uint32_t> order(source.slots_.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<uint32_t>(i);
  const std::pmr::vector<Slot>& from = source.slots_;
  std::sort(order.begin(), order.end(), [&from](uint32_t a, uint32_t b) {
    return FoldedGreater(from[a].key, from[a].keyLength, from[b].key, from[b].keyLength);
  });
  for (uint32_t index : order) {
    const Slot& s = from[index];
    // Store, not SetValue: the source's texts passed the check already.
    if (Find(s.key, s.keyLength, s.hash) == kNone) Append(s.key, s.keyLength, s.value, s.valueLength, s.hash);
  }
}

bool IniSection::Writable() const {
  RoundTrip::Fault fault = RoundTrip::SectionNameFault(name_);
  if (fault == RoundTrip::None) return true;
  DebugLog::Message() << "IniSection::Write: left out section \"" << name_.Printable(CStdString::PrintEscaped)
                      << "\" with its " << count_ << " keys: the name " << RoundTrip::Describe(fault) << std::endl;
  return false;
}

bool IniSection::Write(TextFile& file) const {
  Compact();
  if (!Writable()) return true;
  // Lines are joined by hand, not formatted, so that no line is ever cut.
  bool written = file.WriteString("[" + name_ + "]\n");
  CStdString line;
  for (const Slot& s : slots_) {
    line.assign(s.key, s.keyLength);
    line += '=';
    const bool quoted = RoundTrip::NeedsQuotes(s.key, s.keyLength, s.value, s.valueLength);
    if (quoted) line += '"';
    line.append(s.value, s.valueLength);
    if (quoted) line += '"';
    line += '\n';
    written = file.WriteString(line) && written;
  }
  written = file.WriteString("\n") && written;
  return written;
}

bool IniSection::LastKeyIsLine(const char* begin, const char* end) const {
  if (slots_.empty()) return false;
  const Slot& s = slots_.back();
  return s.next != kRemoved && s.key == begin && s.key + s.keyLength < end && s.key[s.keyLength] == '=' &&
         s.value == s.key + s.keyLength + 1 && s.value + s.valueLength == end &&
         !RoundTrip::NeedsQuotes(s.key, s.keyLength, s.value, s.valueLength);
}

bool IniSection::HoldsOnlyPoolMemory() const {
  const char* name = name_.data();
  const char* self = reinterpret_cast<const char*>(&name_);
  return name >= self && name < self + sizeof(name_) && store_ == nullptr && keys_.capacity() == 0;
}

bool IniSection::PointInto(const char* text, size_t length, size_t count) const {
  const uintptr_t begin = reinterpret_cast<uintptr_t>(text);
  const uintptr_t end = begin + length;
  for (size_t i = 0; i < count; ++i) {
    const Slot& s = slots_[i];
    const uintptr_t key = reinterpret_cast<uintptr_t>(s.key);
    const uintptr_t value = reinterpret_cast<uintptr_t>(s.value);
    if (key < begin || key + s.keyLength > end || value < begin || value + s.valueLength > end) return false;
  }
  return true;
}

size_t IniSection::AppendedSize() const {
  if (asRead_ != nullptr && slots_.size() == asReadKeys_) return asReadLength_;
  Compact();
  size_t size = asRead_ != nullptr ? asReadLength_ - 2 : 0;
  if (asRead_ == nullptr) {
    if (RoundTrip::SectionNameFault(name_) != RoundTrip::None) return 0;
    size = name_.size() + 4;  // "[" name "]" CR LF
  }
  for (size_t i = asRead_ != nullptr ? asReadKeys_ : 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    size += s.keyLength + s.valueLength + 3;
    if (RoundTrip::NeedsQuotes(s.key, s.keyLength, s.value, s.valueLength)) size += 2;
  }
  return size + 2;
}

bool IniSection::MoveInto(const char* lines, size_t length) {
  assert(length == AppendedSize());
  const size_t nameLine = name_.size() + 4;
  if (length < nameLine + 2 || lines[0] != '[' || std::memcmp(lines + 1, name_.data(), name_.size()) != 0 ||
      std::memcmp(lines + 1 + name_.size(), "]\r\n", 3) != 0)
    return false;
  // The lines are "[name]", then "key=value" (the value in quotes where the
  // reader needs them) for each key in order, then the empty line. Lines as
  // read come first, as they were: the keys pointing into them move with
  // them, and only the keys after them are walked.
  const char* place = lines + nameLine;
  size_t first = 0;
  bool asReadOnly = false;  // the lines as read are the whole section
  if (asRead_ != nullptr && PointInto(asRead_, asReadLength_, asReadKeys_)) {
    const std::ptrdiff_t moved = lines - asRead_;
    for (size_t i = 0; i < asReadKeys_; ++i) {
      Slot& s = slots_[i];
      assert(std::memcmp(s.key + moved, s.key, s.keyLength) == 0);
      s.key += moved;
      s.value += moved;
    }
    asReadOnly = asReadKeys_ == slots_.size();
    place = lines + asReadLength_ - (asReadOnly ? 0 : 2);
    first = asReadKeys_;
  }
  bool quotes = false;  // a value went out in quotes: the lines are then none kept as read
  for (size_t i = first; i < slots_.size(); ++i) {
    Slot& s = slots_[i];
    const bool quoted = RoundTrip::NeedsQuotes(s.key, s.keyLength, s.value, s.valueLength);
    quotes = quotes || quoted;
    assert(std::memcmp(place, s.key, s.keyLength) == 0);
    s.key = place;
    place += s.keyLength + 1 + (quoted ? 1 : 0);
    assert(std::memcmp(place, s.value, s.valueLength) == 0);
    s.value = place;
    place += s.valueLength + (quoted ? 1 : 0) + 2;
  }
  assert(place + (asReadOnly ? 0 : 2) == lines + length);
  if (quotes) {
    asRead_ = nullptr;
    asReadLength_ = 0;
    asReadKeys_ = 0;
  } else {
    asRead_ = lines;
    asReadLength_ = length;
    asReadKeys_ = slots_.size();
  }
  store_.reset();
  CheckInvariants();
  return true;
}

bool IniSection::AppendTo(std::string& out) const {
  // Lines kept as read hold a name that reads back as it is (the reader took
  // them only so), and no removed key.
  CheckCheapInvariants();
  size_t first = 0;  // the first slot not in the lines copied
  if (asRead_ != nullptr) {
    if (slots_.size() == asReadKeys_) {
      out.append(asRead_, asReadLength_);
      return true;
    }
    // Keys were added: the lines without their empty one, then the new keys.
    out.append(asRead_, asReadLength_ - 2);
    first = asReadKeys_;
  } else {
    Compact();
    if (!Writable()) return false;
    // A name that can be written holds no line break and no NUL: it goes as it is.
    out += '[';
    out += name_;
    out += "]\r\n";
  }
  // Keys and values never hold a LF or a NUL (every way into the store is
  // checked), so each line is copied as it is, into room made at once.
  size_t size = 2;
  for (size_t i = first; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    size += s.keyLength + s.valueLength + 3;
    if (RoundTrip::NeedsQuotes(s.key, s.keyLength, s.value, s.valueLength)) size += 2;
  }
  const size_t at = out.size();
  out.resize(at + size);
  char* place = &out[at];
  for (size_t i = first; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    CStdString::CopyBytes(place, s.key, s.keyLength);
    place += s.keyLength;
    *place++ = '=';
    const bool quoted = RoundTrip::NeedsQuotes(s.key, s.keyLength, s.value, s.valueLength);
    if (quoted) *place++ = '"';
    CStdString::CopyBytes(place, s.value, s.valueLength);
    place += s.valueLength;
    if (quoted) *place++ = '"';
    *place++ = '\r';
    *place++ = '\n';
  }
  *place++ = '\r';
  *place++ = '\n';
  return true;
}

#ifndef NDEBUG
void IniSection::CheckCheapInvariants() const {
  assert(slots_.size() < kRemoved);  // slot numbers stay clear of kNone and kRemoved
  assert(count_ <= slots_.size());   // the rest are holes
  if (bulk_) {
    assert(count_ == slots_.size());
  } else if (!buckets_.empty()) {
    assert((buckets_.size() & (buckets_.size() - 1)) == 0);
    assert(buckets_.size() >= 4 * kSmallSection && 2 * count_ <= buckets_.size());
  }
  if (keysMade_) assert(keys_.size() == count_ && count_ == slots_.size());
  if (asRead_ != nullptr) {
    assert(count_ == slots_.size() && asReadKeys_ <= slots_.size());
    assert(asReadKeys_ == slots_.size() ? asReadLength_ == TextSize() : asReadLength_ < TextSize());
  }
}

void IniSection::CheckAfterStep() const {
  const bool small = !bulk_ && slots_.size() <= kCheckAlways;
  if (small || (changes_ & (changes_ - 1)) == 0)
    CheckInvariants();
  else
    CheckCheapInvariants();
}

void IniSection::CheckChain(uint32_t bucket, uint32_t absent) const {
  size_t steps = 0;
  for (uint32_t slot = buckets_[bucket]; slot != kNone; slot = slots_[slot].next) {
    assert(slot < slots_.size() && slot != absent);
    assert(slots_[slot].next != kRemoved && (slots_[slot].hash & (buckets_.size() - 1)) == bucket);
    assert(++steps <= count_);  // a chain that loops ends here
  }
}

void IniSection::CheckInvariants() const {
  CheckCheapInvariants();
  // The chains first: the lookups below follow them.
  if (!bulk_ && !buckets_.empty()) {
    size_t linked = 0;
    for (size_t bucket = 0; bucket < buckets_.size(); ++bucket) {
      CheckChain(static_cast<uint32_t>(bucket), kNone);
      for (uint32_t slot = buckets_[bucket]; slot != kNone; slot = slots_[slot].next) ++linked;
    }
    // With each live slot found in its chain below, none is linked twice.
    assert(linked == count_);
  } else if (!bulk_) {
    // Without a table: no live slot linked, and no folded key held twice.
    std::unordered_multimap<uint32_t, size_t> byHash;
    for (size_t i = 0; i < slots_.size(); ++i) {
      const Slot& s = slots_[i];
      if (s.next == kRemoved) continue;
      assert(s.next == kNone);
      const auto same = byHash.equal_range(s.hash);
      for (auto it = same.first; it != same.second; ++it) {
        const Slot& other = slots_[it->second];
        assert(!CStdString::EqualsNoCase(other.key, other.keyLength, s.key, s.keyLength));
      }
      byHash.emplace(s.hash, i);
    }
  }
  size_t live = 0;
  size_t text = 0;
  for (size_t i = 0; i < slots_.size(); ++i) {
    const Slot& s = slots_[i];
    if (s.next == kRemoved) continue;
    ++live;
    text += s.keyLength + s.valueLength + 3;
    assert(s.hash == FoldedHash(s.key, s.keyLength));
    if (bulk_) {
      assert(s.next == kNone);
    } else if (!buckets_.empty()) {
      // Its own key leads to itself: it is in its chain, and no other live
      // slot holds that key (the other of two would lead to the first).
      assert(Find(s.key, s.keyLength, s.hash) == i);
    }
  }
  assert(live == count_);
  assert(text == keysTextSize_);
  if (keysMade_) {
    for (size_t i = 0; i < keys_.size(); ++i) {
      const Slot& s = slots_[i];
      assert(keys_[i].size() == s.keyLength && std::memcmp(keys_[i].data(), s.key, s.keyLength) == 0);
    }
  }
  CheckAsRead();
}

void IniSection::CheckAsRead() const {
  if (asRead_ == nullptr) return;
  // The lines AppendTo would give for the name and the first asReadKeys_ slots.
  assert(RoundTrip::SectionNameFault(name_) == RoundTrip::None);
  const char* p = asRead_;
  const char* const end = asRead_ + asReadLength_;
  auto take = [&p, end](const char* part, size_t length) {
    assert(static_cast<size_t>(end - p) >= length && std::memcmp(p, part, length) == 0);
    p += length;
  };
  take("[", 1);
  take(name_.data(), name_.size());
  take("]\r\n", 3);
  for (size_t i = 0; i < asReadKeys_; ++i) {
    const Slot& s = slots_[i];
    assert(!RoundTrip::NeedsQuotes(s.key, s.keyLength, s.value, s.valueLength));
    take(s.key, s.keyLength);
    take("=", 1);
    take(s.value, s.valueLength);
    take("\r\n", 2);
  }
  take("\r\n", 2);
  assert(p == end);
}
#endif
