// One named section of an INI document: key/value pairs kept in the order of
// their first insertion, indexed by the folded key.
//
// Its state has four parts, each with its rules:
//
// The slots. slots_ holds one slot per key, in key order, and holes: a
// removed key's slot stays, marked kRemoved, until something needs the
// order (a walk, Keys(), a write, Merge) and Compact closes every hole in
// one pass. count_ counts the live slots; the rest are the holes. A key's
// characters lie either in the text the document keeps (StoreKept: the file
// read) or in store_, made at the first copy.
//
// The index. A section of up to kSmallSection (8) keys has no hash table:
// it looks through its slots. A larger one makes buckets_ at its first
// lookup (so a section read and never looked into holds none): 32 chains or
// more, a power of two and at least twice its live keys; removals keep it,
// and Compact rebuilds it at its size.
//
// Bulk insertion, the reader's way for a new section: from BeginBulk (on a
// section without slots) to EndBulk, keys are appended without a lookup and
// linked into no chain, so a key may be held twice, and nothing else may be
// asked. EndBulk looks for keys given twice through a table built once (the
// reader's, lent for it and given back; else its own, which it keeps; through
// its slots when no table can be had); a key given twice gives its value to
// the first and leaves a hole, and counts as a change (below).
//
// As read. When the reader found a section's lines to be exactly what
// AppendTo would write, KeepAsRead points asRead_ to them, and writing
// copies them. Keys appended later keep them: they hold the first
// asReadKeys_ slots, and AppendTo writes the new keys after them (AsRead,
// the whole text, is then null). Any other change (a new value, a removal,
// a key given twice, a new name) goes through Changed(), which drops them.
// MoveInto is the other way in: the document saved the section's lines and
// keeps that text, so they become the lines as read (unless a value needed
// quotes), and every slot points into them.
// changes_ counts every change, appends included, so that the reader can
// tell whether a section changed while its lines were followed. Storing a
// key's own value again changes nothing.
//
// Beside these: keys_ is a copy of the keys made by Keys() and valid while
// keysMade_; a key added or removed clears keysMade_ but leaves keys_ as it
// is, so that a caller still walking it reads it whole. keysTextSize_ is
// kept with every change so that TextSize() costs no walk. position_ (the
// walk) and addedAt_ (the document's order, IniFile's) take part in no rule.
//
// The invariants every change keeps (CheckInvariants asserts them in debug
// builds):
// - count_ is the number of slots not marked kRemoved, and keysTextSize_ the
//   sum of keyLength + valueLength + 3 over them ("=" and CR LF).
// - Each slot's hash is the folded hash of its key.
// - Outside bulk insertion: no two live slots hold the same folded key;
//   either buckets_ is empty and no live slot is linked (next is kNone), or
//   buckets_ has a power of two of chains, at least 4 * kSmallSection and
//   2 * count_, whose chains hold every live slot exactly once, each in the
//   chain of its hash, and no hole.
// - In bulk insertion: no hole, and every slot's next is kNone (a key
//   given twice counts twice until EndBulk).
// - While asRead_ is non-null: no hole; asReadKeys_ <= slots_.size(); its
//   asReadLength_ characters are "[" name "]" CR LF, then "key=value" CR LF
//   for each of the first asReadKeys_ slots (none of which needs quotes),
//   then CR LF; the name can be written. So asReadLength_ == TextSize()
//   until a key is appended.
// - While keysMade_: no hole, and keys_ holds the keys of slots_ in order.
#ifndef CORLOG_INI_INISECTION_H
#define CORLOG_INI_INISECTION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string>
#include <vector>

#include "common/CStdString.h"

class TextFile;

class IniSection {
 public:
  // The slots of its keys come from that memory (IniFile's pool for the
  // sections it makes).
  explicit IniSection(const CStdString& name, std::pmr::memory_resource* memory = std::pmr::get_default_resource());
  virtual ~IniSection();
  IniSection(const IniSection&) = delete;
  IniSection& operator=(const IniSection&) = delete;

  const CStdString& GetName() const { return name_; }

  // True and the stored value when the key is held (in any case); false and
  // the value untouched otherwise.
  virtual bool GetValue(const CStdString& key, CStdString& value) const;
  bool HasKey(const CStdString& key) const;
  // A new key goes to the end of the key order; an existing key keeps its
  // first spelling and place and takes the new value. A key the file cannot
  // give back as the same text, or a value holding a line break or a NUL, is
  // not stored: one diagnostic line names it, and the result is false.
  bool SetValue(const CStdString& key, const CStdString& value);
  // The check of SetValue, with its diagnostic line, for a section of that name.
  static bool Admits(const CStdString& section, const CStdString& key, const CStdString& value);
  // Removes the key; the current position is not adjusted.
  void RemoveValue(const CStdString& key);

  // The walk: First, then GetCurrentValue until false, with Next between.
  bool First();
  IniSection& Next();
  virtual bool GetCurrentValue(CStdString& key, CStdString& value) const;

  // Copies each entry of the source whose key this section lacks, walking the
  // source's keys in descending collation: folded to lower case (A-Z only)
  // and compared as unsigned bytes, "z" before "a", "ab" after "abc".
  void Merge(const IniSection& source);

  // Calls f(key, keyLength, value, valueLength) for each key in key order.
  template <typename F>
  void ForEach(F f) const {
    Compact();
    for (const Slot& s : slots_) f(s.key, static_cast<size_t>(s.keyLength), s.value, static_cast<size_t>(s.valueLength));
  }

  // The keys in key order, as first spelled; valid until the section changes.
  const std::vector<CStdString>& Keys() const;
  size_t GetKeyCount() const { return count_; }

  // Writes the section line, its keys and the empty line after them; false
  // when a write failed. A value the reader would trim or unquote gets one
  // more pair of double quotes. A section whose name cannot be read back is
  // left out with its keys (one diagnostic line). Used by IniFile::Write.
  bool Write(TextFile& file) const;
  // Appends the same lines to a buffer, each ended by CR LF; false (and
  // nothing appended) for a section that is left out.
  bool AppendTo(std::string& out) const;
  // About the number of bytes AppendTo appends (exactly, unless a value is
  // quoted), kept as keys come and go so that it costs no walk of the keys.
  size_t TextSize() const { return name_.size() + 6 + keysTextSize_; }  // "[" "]" and two CR LF

 private:
  friend class IniFile;  // renames sections it holds, and orders them
  void SetName(const CStdString& name) {
    name_ = name;
    Changed();
    CheckAfterStep();
  }
  void Changed() {
    asRead_ = nullptr;
    ++changes_;
  }
  uint32_t Changes() const { return changes_; }
  // SetValue without the check, for texts already checked.
  void Store(const CStdString& key, const CStdString& value);
  void Store(const char* key, size_t keyLength, const char* value, size_t valueLength);
  // The same for characters that the document keeps for as long as this
  // section lives: they are pointed to, not copied.
  void StoreKept(const char* key, size_t keyLength, const char* value, size_t valueLength);
  // False, with its diagnostic line, when the section is left out on writing.
  bool Writable() const;
  // The reader's way for the keys of a new section: between BeginBulk and
  // EndBulk, StoreKept appends each key as it comes, and EndBulk builds the
  // hash table once for all of them, resolving a key given twice as Store
  // would have (the first spelling and place, the last value). Until
  // EndBulk nothing else may be asked of the section. EndBulk is false when
  // it found a key given twice. table, when given, is the reader's, of the
  // same memory, lent for the look for keys given twice (its room is kept
  // from section to section); the section then makes its own at its first
  // lookup.
  void BeginBulk() {
    bulk_ = slots_.empty();
    CheckCheapInvariants();
  }
  bool EndBulk(std::pmr::vector<uint32_t>* table = nullptr);
  // In bulk: room for that many keys, made at once (a measure the reader
  // took; more keys still fit, by growing).
  void ReserveInBulk(size_t keys) {
    if (bulk_ && slots_.empty()) slots_.reserve(keys);
  }
  // The section's lines exactly as AppendTo would give them, lying in a text
  // the document keeps for as long as the section lives (the file it was
  // read from): AppendTo then copies them in one piece. Keys added after
  // them keep them (AppendTo writes the new keys after the lines of the
  // others); any other change to the section's keys or name lets them go.
  void KeepAsRead(const char* text, size_t length) {
    asRead_ = text;
    asReadLength_ = length;
    asReadKeys_ = slots_.size();
    CheckCheapInvariants();
    CheckAsRead();  // a walk of lines the reader has just walked
  }
  // Those lines while they are still the section's whole text, else null.
  const char* AsRead(size_t* length) const {
    CheckCheapInvariants();
    *length = asReadLength_;
    return slots_.size() == asReadKeys_ ? asRead_ : nullptr;
  }
  // The exact number of bytes AppendTo appends; 0 for a section it leaves
  // out. Writes no diagnostic line.
  size_t AppendedSize() const;
  // Takes the lines AppendTo gave, now lying in a text the document keeps
  // instead of those the section points into now: every key and value then
  // points into them, the lines are the section's as read, and its own copies
  // of texts are let go. length must be AppendedSize(). False, with nothing
  // changed, when the lines do not begin with the section's name line.
  bool MoveInto(const char* lines, size_t length);
  // Whether everything the section holds lies in the memory resource its
  // slots come from (its name short enough to be held in place, no copied
  // texts, no list of keys made): then it may be let go with that memory,
  // without its destructor.
  bool HoldsOnlyPoolMemory() const;
  // Whether the keys and values of the first `count` slots lie in the text.
  bool PointInto(const char* text, size_t length, size_t count) const;
  // Whether the last key stored lies in the text as the line "key=value"
  // from begin to end, which AppendTo gives back byte for byte.
  bool LastKeyIsLine(const char* begin, const char* end) const;

  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  static constexpr uint32_t kRemoved = 0xFFFFFFFEu;

  // A key and its value, both held in the section's text store.
  struct Slot {
    const char* key;
    const char* value;
    uint32_t keyLength;
    uint32_t valueLength;
    uint32_t hash;  // of the folded key
    uint32_t next;  // the next slot of its hash chain; kRemoved once removed
  };

  // The slot of the key, or kNone; among the first `before` slots when the
  // section has no hash table (with one, among the slots linked into it).
  uint32_t Find(const char* key, size_t length, uint32_t hash, size_t before = SIZE_MAX) const;
  // Appends a key that the section does not hold; kept: the texts outlive
  // the section, and are not copied.
  void Append(const char* key, size_t keyLength, const char* value, size_t valueLength, uint32_t hash,
              bool kept = false);
  void Store(const char* key, size_t keyLength, const char* value, size_t valueLength, bool kept);
  // A copy of the characters in the text store, which never moves them.
  const char* Keep(const char* text, size_t length);
  // Links every live slot into a table of the given size (a power of two).
  void Rebuild(size_t buckets) const;

  // Removed keys leave a hole in the slots until the order is next needed;
  // closing the holes then costs one pass, so that removing many keys stays
  // linear. The slots not counted in count_ are the holes.
  void Compact() const;

  // The invariants of the comment at the class, asserted in debug builds
  // and compiled to nothing in others. CheckInvariants walks every slot, so
  // it is called where the step walks them anyway (building the table,
  // EndBulk, Compact, Keys); CheckCheapInvariants walks none. CheckAfterStep,
  // after a step that walks no slot (a set, a removal, an append, a new
  // name), is the cheap check, and the whole one when changes_ is a power of
  // two or, outside bulk insertion, while the section has at most
  // kCheckAlways slots: a long series of changes to a large section then
  // pays one walk at each doubling of its change count, not one a change
  // (in bulk, EndBulk's walk follows anyway). CheckChain checks the chain of
  // one bucket, where a step walked it; CheckAsRead the lines kept as read,
  // where the reader has just walked them (KeepAsRead).
#ifdef NDEBUG
  void CheckInvariants() const {}
  void CheckCheapInvariants() const {}
  void CheckAfterStep() const {}
  void CheckChain(uint32_t, uint32_t) const {}
  void CheckAsRead() const {}
#else
  void CheckInvariants() const;
  void CheckCheapInvariants() const;
  void CheckAfterStep() const;
  // absent: a slot that the chain must not hold (kNone for none).
  void CheckChain(uint32_t bucket, uint32_t absent) const;
  void CheckAsRead() const;
#endif

  // What a walk over every section reads (the name, the count, the slots)
  // comes first, in the object's first two cache lines.
  CStdString name_;
  size_t count_;  // the live keys; slots_.size() - count_ slots are holes
  size_t keysTextSize_;  // each live key's "key=value" and CR LF
  uint32_t position_;
  // The slots, in key order.
  mutable std::pmr::vector<Slot> slots_;
  // The hash table: the first slot of each chain, kNone for none; twice as
  // many chains as slots, so that most keys a section lacks meet an empty
  // chain and no slot. Small sections go without one and look through their
  // few slots; large ones make it when first looked into.
  mutable std::pmr::vector<uint32_t> buckets_;
  uint64_t addedAt_;  // when the document took it: the document's order
  // The characters of the keys and values it copies, where they never move.
  // Made at the first copy: the keys of a section read from a file point
  // into the file's text.
  struct TextStore;
  std::unique_ptr<TextStore> store_;
  // The lines as read (KeepAsRead); null once the section changed. They
  // hold the first asReadKeys_ slots.
  const char* asRead_;
  size_t asReadLength_;
  size_t asReadKeys_;
  // Counts every change of the keys or the name, so that the reader can tell
  // whether a section changed while its lines were followed.
  uint32_t changes_;
  // Keys() as strings, made when asked for.
  mutable std::vector<CStdString> keys_;
  mutable bool keysMade_;
  bool bulk_;  // between BeginBulk and EndBulk
};

#endif  // CORLOG_INI_INISECTION_H
