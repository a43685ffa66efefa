#include "ini/IniFile.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "diag/DebugLog.h"
#include "ini/AtomicFile.h"
#include "ini/RoundTrip.h"
#include "ini/TextFile.h"
#include "ini/UnreadableCopy.h"
#include "winapi/WinApi.h"

namespace {

// The name as the index takes it: any spelling, hashed and compared folded.
const std::string& FoldedName(const CStdString& name) { return name; }

// "1 line", "2 lines".
std::string Lines(unsigned count) { return std::to_string(count) + (count == 1 ? " line" : " lines"); }

}  // namespace

size_t IniFile::FoldedHash::operator()(const std::string& name) const {
  return CStdString::HashNoCase(name.data(), name.size());
}

bool IniFile::FoldedEqual::operator()(const std::string& a, const std::string& b) const {
  return CStdString::EqualsNoCase(a.data(), a.size(), b.data(), b.size());
}

namespace {

// The pool keeps blocks of up to this size for reuse: the sections and the
// slots of small ones. Larger blocks (the slots of a big section, which
// grow by doubling) go to the heap and back at once, so that the blocks a
// growing section leaves behind do not stay with the document.
const size_t kLargestPooledBlock = 512;

}  // namespace

IniFile::IniFile(std::pmr::memory_resource* memory)
    : pool_(std::pmr::pool_options{0, kLargestPooledBlock},
            memory != nullptr ? memory : std::pmr::get_default_resource()),
      sections_(&pool_),
      byName_(&pool_),
      encoding_(TextFile::EncodingAnsi) {}

IniFile::~IniFile() {
  // A section whose memory all lies in the pool needs no destructor: the pool
  // gives its chunks back whole when it goes, after the sections (a tenth of
  // a query of 16,000 sections: 1.67x to 1.49x its floor under Wine).
  for (OwnedSection& section : sections_)
    if (section.get_deleter().pool == &pool_ && section->HoldsOnlyPoolMemory()) section.release();
}

bool IniFile::Read(const CStdString& fileName) {
  // One open: the whole file at once, the encoding from its first bytes.
  // Whether the file is there is what its read says, never a second look.
  std::string bytes;
  bool present = false;
  const FileResult read = TextFile::ReadWhole(fileName, bytes, &present);
  if (!read.Ok()) {
    ReadReport unread;
    unread.file = fileName;
    unread.error = read.error;
    reports_.push_back(unread);
    return false;
  }
  if (!present) return false;
  ReadFromBytes(fileName, std::move(bytes));
  return true;
}

void IniFile::ReadFromBytes(const CStdString& fileName, const std::string& bytes) {
  ReadFromBytes(fileName, std::string(bytes));
}

void IniFile::ReadFromBytes(const CStdString& fileName, std::string&& bytes) {
  ReadReport report;
  report.file = fileName;
  report.opened = true;
  const unsigned char* mark = reinterpret_cast<const unsigned char*>(bytes.data());
  if (bytes.size() >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    TextFile file;
    file.OpenBytes(bytes);
    Parse(file, fileName, report);
  } else {
    // Narrow text is parsed where it lies, line by line in the buffer.
    const bool utf8Mark = bytes.size() >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF;
    texts_.emplace_back(new std::string(std::move(bytes)));
    const std::string& text = *texts_.back();
    report.text = &text;
    ParseNarrow(text.data() + (utf8Mark ? 3 : 0), text.data() + text.size(), fileName, report);
    encoding_ = utf8Mark ? static_cast<uint32_t>(TextFile::EncodingUtf8Mark)
                         : static_cast<uint32_t>(TextFile::EncodingAnsi);
  }
  reports_.push_back(report);
}

namespace {

// White space at either end of the characters is dropped, as CStdString::Trim does.
void TrimRange(const char*& begin, const char*& end) {
  while (begin < end && CStdString::IsSpace(*begin)) ++begin;
  while (end > begin && CStdString::IsSpace(end[-1])) --end;
}

// What one pass over a line finds: where it ends (its LF; null when the text
// ends first) and the first NUL, CR and "=" before that (null for none).
struct LineScan {
  const char* lf = nullptr;
  const char* nul = nullptr;
  const char* cr = nullptr;
  const char* equals = nullptr;
};

// Sixteen bytes at a time: the bytes of each block that are one of the four
// are picked out at once, and only those looked at one by one. One pass
// instead of a search for each byte, and some C run-times search one byte
// at a time.
// Under Wine: IsInstalled at 50,000 keys 0.99x its floor, 1.08-1.12x eight bytes at a time (1.40-1.46x one at a time).
LineScan ScanLine(const char* p, const char* end) {
  LineScan scan;
  // Notes the byte; true at the LF.
  auto note = [&scan](const char* at) {
    switch (*at) {
      case '\n':
        scan.lf = at;
        return true;
      case '\0':
        if (scan.nul == nullptr) scan.nul = at;
        break;
      case '\r':
        if (scan.cr == nullptr) scan.cr = at;
        break;
      case '=':
        if (scan.equals == nullptr) scan.equals = at;
        break;
      default:
        break;
    }
    return false;
  };
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i equals = _mm_set1_epi8('=');
  const __m128i nul = _mm_setzero_si128();
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i found = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, lf), _mm_cmpeq_epi8(block, cr)),
                                       _mm_or_si128(_mm_cmpeq_epi8(block, equals), _mm_cmpeq_epi8(block, nul)));
    // Bit i is set when byte i of the block is one of the four.
    for (unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(found)); marks != 0; marks &= marks - 1)
      if (note(p + __builtin_ctz(marks))) return scan;
  }
#endif
  for (; p < end; ++p)
    if (note(p)) return scan;
  return scan;
}

// The bits set in a mask of sixteen: without a call into the compiler's
// run-time, which the x86-64 base set of instructions would need.
inline unsigned CountBits16(unsigned mask) {
  mask = mask - ((mask >> 1) & 0x5555u);
  mask = (mask & 0x3333u) + ((mask >> 2) & 0x3333u);
  mask = (mask + (mask >> 4)) & 0x0F0Fu;
  return (mask + (mask >> 8)) & 0x1Fu;
}

// The key lines from p, the start of a line, up to the next line that may
// be a section line: one that begins with "[" or with white space (the
// reader trims it), but for a bare LF, an empty line. The key lines are
// those that begin with anything but "[", ";", "#" or white space. A
// measure for the room a section whose lines begin at p makes for its keys:
// it stops at the section's end or before it (a section with blank or
// indented lines grows as it is read), so that measuring every section of
// a text reads each byte once. Never more than one for every four bytes, so
// that lines that are no keys make no more room than eight times their
// size; a section of shorter keys grows as it is read.
size_t KeyLinesBeforeNextSection(const char* p, const char* end) {
  const char* const start = p;
  auto measure = [start](const char* stop, size_t keys) {
    return std::min(keys, static_cast<size_t>(stop - start) / 4);
  };
  size_t keys = 0;
  unsigned lineStart = 1;  // whether the next byte begins a line
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i open = _mm_set1_epi8('[');
  const __m128i space = _mm_set1_epi8(' ');
  const __m128i semicolon = _mm_set1_epi8(';');
  const __m128i hash = _mm_set1_epi8('#');
  // The white space but LF, tab to CR, by one compare: (c - tab) <= CR - tab, unsigned.
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i fromTab = _mm_set1_epi8('\r' - '\t');
  // Byte i of afterEnd is all ones when byte i begins a line; the key lines
  // are counted per byte in counts (one byte per place, emptied into keys
  // before any can pass 255), without a count of bits per block.
  __m128i afterEnd = _mm_cvtsi32_si128(0xFF);
  __m128i counts = _mm_setzero_si128();
  int blocks = 0;
  auto empty = [&counts, &keys]() {
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    keys += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    counts = _mm_setzero_si128();
  };
  for (; end - p >= 16; p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ends = _mm_cmpeq_epi8(block, lf);
    const __m128i starts = _mm_or_si128(_mm_slli_si128(ends, 1), afterEnd);
    const __m128i offset = _mm_sub_epi8(block, tab);
    const __m128i blank = _mm_andnot_si128(ends, _mm_cmpeq_epi8(_mm_min_epu8(offset, fromTab), offset));
    const __m128i stops = _mm_and_si128(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, open), _mm_cmpeq_epi8(block, space)), blank), starts);
    const __m128i others = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, semicolon), _mm_cmpeq_epi8(block, hash)), ends);
    const __m128i keyStarts = _mm_andnot_si128(_mm_or_si128(others, stops), starts);
    const unsigned stop = static_cast<unsigned>(_mm_movemask_epi8(stops));
    if (stop != 0) {
      const unsigned at = static_cast<unsigned>(__builtin_ctz(stop));
      empty();
      const unsigned before = static_cast<unsigned>(_mm_movemask_epi8(keyStarts)) & ((1u << at) - 1);
      return measure(p + at, keys + CountBits16(before));
    }
    counts = _mm_sub_epi8(counts, keyStarts);  // all ones is -1
    if (++blocks == 255) {
      empty();
      blocks = 0;
    }
    afterEnd = _mm_srli_si128(ends, 15);
  }
  empty();
  lineStart = static_cast<unsigned>(_mm_cvtsi128_si32(afterEnd)) & 1;
#endif
  for (; p < end; ++p) {
    if (lineStart != 0) {
      if (*p == '[' || (CStdString::IsSpace(*p) && *p != '\n')) return measure(p, keys);
      if (*p != ';' && *p != '#' && *p != '\n') ++keys;
    }
    lineStart = *p == '\n' ? 1 : 0;
  }
  return measure(p, keys);
}

}  // namespace

void IniFile::ParseNarrow(const char* text, const char* end, const CStdString& fileName, ReadReport& report) {
  LineState state(&pool_);
  try {
    ParseNarrowLines(text, end, fileName, report, state);
  } catch (...) {
    // A section left in bulk would answer wrongly to whoever keeps the document.
    if (state.current != nullptr) state.current->EndBulk(&state.table);
    throw;
  }
}

void IniFile::ParseNarrowLines(const char* text, const char* end, const CStdString& fileName, ReadReport& report,
                               LineState& state) {
  // Lines as the text file reader gives them: up to each LF, cut at a NUL,
  // without a CR before the end; a last empty line after the last LF is none.
  bool lastCut = false;
  const char* p = text;
  while (p < end) {
    const LineScan scan = ScanLine(p, end);
    const char* lineEnd = scan.lf != nullptr ? scan.lf : end;
    const bool cut = scan.nul != nullptr;
    const char* e = cut ? scan.nul : lineEnd;
    if (e > p && e[-1] == '\r') --e;
    if (scan.lf == nullptr && e == p) {
      lastCut = cut;
      break;
    }
    ++state.lineNumber;
    if (cut) SkipLine(report, state.lineNumber);
    // A line ended by CR LF, with no other CR and no NUL, may be one that
    // writing gives back as it is.
    const bool crLf = !cut && scan.lf != nullptr && e + 1 == scan.lf && *e == '\r' && scan.cr == e;
    IniSection* const before = state.current;
    const size_t sectionsBefore = sections_.size();
    const size_t keysBefore = before != nullptr ? before->GetKeyCount() : 0;
    ParseLine(p, e, cut, scan.cr, scan.equals, fileName, report, state);
    const char* const next = scan.lf != nullptr ? scan.lf + 1 : end;
    if (state.current != before || sections_.size() != sectionsBefore) {
      // A section line: a section new to the document, its line as written.
      EndRun(state);
      // A new section takes room for its keys at once: a slot for each key
      // line up to the next section, not the room of a vector grown by doubling.
      // Under Wine: IsInstalled at 50,000 keys leaves 1.90x the log held (peak 2.90x), 2.02x (3.02x) by doubling.
      if (sections_.size() != sectionsBefore && state.current == sections_.back().get())
        state.current->ReserveInBulk(KeyLinesBeforeNextSection(next, end));
      if (crLf && sections_.size() != sectionsBefore && state.current == sections_.back().get() &&
          e - p == static_cast<std::ptrdiff_t>(state.current->GetName().size()) + 2 && *p == '[' && e[-1] == ']' &&
          std::memcmp(p + 1, state.current->GetName().data(), state.current->GetName().size()) == 0) {
        state.run = state.current;
        state.runStart = p;
      }
    } else if (state.run != nullptr && state.runEnd == nullptr) {
      // Its keys, each a new one on a line "key=value" as written, then one
      // empty line; any other line in between is not written back.
      if (crLf && p == e) {
        state.runEnd = next;
        state.runChanges = state.run->Changes();
      } else if (!(crLf && state.current == state.run && state.run->GetKeyCount() == keysBefore + 1 &&
                   state.run->LastKeyIsLine(p, e))) {
        state.run = nullptr;
      }
    }
    p = next;
  }
  // A key given twice in the last section changes it before its run ends.
  if (state.current != nullptr) state.current->EndBulk(&state.table);
  EndRun(state);
  // A last unit cut short after the last line end.
  if (lastCut) SkipLine(report, state.lineNumber + 1);
}

void IniFile::EndRun(LineState& state) {
  // Keys that came after the empty line (without a section line of another
  // section, or with one of this section again) make the lines read no
  // longer the section's whole text.
  // Under Wine: IsInstalled at 50,000 keys 1.18-1.25x its floor with lines kept, 1.27-1.32x without (0.6 ms).
  if (state.run != nullptr && state.runEnd != nullptr && state.run->Changes() == state.runChanges)
    state.run->KeepAsRead(state.runStart, static_cast<size_t>(state.runEnd - state.runStart));
  state.run = nullptr;
  state.runEnd = nullptr;
}

void IniFile::SkipLine(ReadReport& report, unsigned lineNumber) {
  if (report.skipped++ == 0) report.firstSkipped = lineNumber;
}

void IniFile::ParseLine(const char* begin, const char* end, bool cut, const char* firstCr, const char* firstEquals,
                        const CStdString& fileName, ReadReport& report, LineState& state) {
  TrimRange(begin, end);
  if (begin == end || *begin == '#' || *begin == ';') return;
  const size_t length = static_cast<size_t>(end - begin);
  // A CR inside the line makes a text the writer cannot give back: such
  // lines take the general way, with its diagnostic lines. The line's first
  // CR tells, unless it lay in the white space trimmed at the start.
  bool plain = firstCr == nullptr || firstCr >= end;
  if (!plain && firstCr < begin) plain = std::memchr(begin, '\r', length) == nullptr;
  if (plain && *begin == '[' && end[-1] == ']') {
    const char* nameBegin = begin + 1;
    const char* nameEnd = end - 1;
    TrimRange(nameBegin, nameEnd);
    if (nameBegin < nameEnd) {
      state.name.assign(nameBegin, static_cast<size_t>(nameEnd - nameBegin));
      if (state.current != nullptr) state.current->EndBulk(&state.table);
      const size_t sections = sections_.size();
      state.current = GetOrAddSection(state.name);
      // A section new to the document takes the keys that follow in bulk.
      if (sections_.size() != sections) state.current->BeginBulk();
      return;
    }
  } else if (plain && state.current != nullptr && *begin != '=') {
    // A key line: the key before the first "=", the value after it, trimmed
    // and taken out of one pair of quotes; no "=" gives an empty value.
    // The line's first "=", unless it lies past the end (after a NUL):
    // white space trimmed at the start holds none.
    const char* equals = firstEquals != nullptr && firstEquals < end ? firstEquals : nullptr;
    const char* keyEnd = equals != nullptr ? equals : end;
    while (keyEnd > begin && CStdString::IsSpace(keyEnd[-1])) --keyEnd;
    const char* valueBegin = equals != nullptr ? equals + 1 : end;
    const char* valueEnd = end;
    TrimRange(valueBegin, valueEnd);
    if (valueEnd - valueBegin >= 2 && *valueBegin == '"' && valueEnd[-1] == '"') {
      ++valueBegin;
      --valueEnd;
    }
    // Such a key and value always read back as they are: no check needed.
    state.current->StoreKept(begin, static_cast<size_t>(keyEnd - begin), valueBegin,
                             static_cast<size_t>(valueEnd - valueBegin));
    return;
  }
  // The general way asks the section for its keys.
  if (state.current != nullptr) state.current->EndBulk(&state.table);
  ParseLine(CStdString(begin, length), cut, fileName, report, state);
}

void IniFile::ParseLine(const CStdString& line, bool cut, const CStdString& fileName, ReadReport& report,
                        LineState& state) {
  const unsigned lineNumber = state.lineNumber;
  CStdString& name = state.name;
  CStdString& value = state.value;
  IniSection*& current = state.current;
  if (line.empty() || line[0] == '#' || line[0] == ';') return;

  if (line[0] == '[' && line.back() == ']') {
    name.assign(line, 1, line.size() - 2);
    name.Trim();
    if (name.empty()) {
      DebugLog::Message() << "IniFile::Read " << fileName << " [line " << lineNumber
                          << "]: Empty section" << std::endl;
      if (!cut) SkipLine(report, lineNumber);
      return;
    }
    if (RoundTrip::SectionNameFault(name) != RoundTrip::None) {
      // A name the writer would leave out: its keys would land nowhere, so
      // they are dropped with it rather than put in another section.
      DebugLog::Message() << "IniFile::Read " << fileName << " [line " << lineNumber
                          << "]: Section name that cannot be written back: \""
                          << name.Printable(CStdString::PrintEscaped) << "\"" << std::endl;
      if (!cut) SkipLine(report, lineNumber);
      current = nullptr;
      return;
    }
    current = GetOrAddSection(name);
    return;
  }

  if (current == nullptr) {
    DebugLog::Message() << "IniFile::Read " << fileName << " [line " << lineNumber
                        << "]: Data found that does not belong to any section" << std::endl;
    if (!cut) SkipLine(report, lineNumber);
    return;
  }
  if (!SplitNameValue(line, name, value)) {
    DebugLog::Message() << "IniFile::Read " << fileName << " [line " << lineNumber
                        << "]: Could not parse name=value line" << std::endl;
    if (!cut) SkipLine(report, lineNumber);
    return;
  }
  if (!current->SetValue(name, value) && !cut) SkipLine(report, lineNumber);
}

void IniFile::Parse(TextFile& file, const CStdString& fileName, ReadReport& report) {
  // Every line dropped, and every line not taken whole, is counted: the file
  // is then kept aside before it is replaced.
  LineState state(&pool_);
  CStdString line;
  while (file.ReadString(line)) {
    ++state.lineNumber;
    if (file.LineWasCut()) SkipLine(report, state.lineNumber);
    line.Trim();
    ParseLine(line, file.LineWasCut(), fileName, report, state);
  }
  // A last unit cut short after the last line end.
  if (file.LineWasCut()) SkipLine(report, state.lineNumber + 1);

  uint32_t encoding = file.GetEncoding();
  encoding_ = (encoding == TextFile::EncodingUtf16 || encoding == TextFile::EncodingUtf8Mark)
                  ? encoding
                  : static_cast<uint32_t>(TextFile::EncodingAnsi);
  file.Close();
}

void IniFile::AdoptReadReports(const IniFile& other) {
  if (&other == this) return;
  reports_.insert(reports_.end(), other.reports_.begin(), other.reports_.end());
}

bool IniFile::KeepUnparsed(const CStdString& fileName, DWORD* error) const {
  for (ReadReport& report : reports_) {
    if (!report.opened || report.skipped == 0 || !report.keptAs.empty()) continue;
    if (!report.file.EqualsNoCase(fileName)) continue;
    CStdString copy;
    DWORD keepError = ERROR_SUCCESS;
    if (!UnreadableCopy::Keep(report.file, copy, &keepError)) {
      DebugLog::Message() << "IniFile::KeepUnparsed: " << report.file << " has " << Lines(report.skipped)
                          << " that could not be parsed and no copy of it could be made (error code " << keepError
                          << "); it is left as it is" << std::endl;
      if (error != nullptr) *error = keepError;
      return false;
    }
    if (copy.empty()) continue;  // the file is gone: nothing left to keep
    DebugLog::Message() << "IniFile::KeepUnparsed: " << report.file << " had " << Lines(report.skipped)
                        << " that could not be parsed, the first at line " << report.firstSkipped
                        << "; the original is kept as " << copy << std::endl;
    // Every report of this file shares the copy.
    for (ReadReport& same : reports_)
      if (same.opened && same.file.EqualsNoCase(fileName)) same.keptAs = copy;
  }
  return true;
}

bool IniFile::Render(std::string& text) const {
  size_t size = 0;
  for (const OwnedSection& section : sections_) size += section->TextSize();
  text.clear();
  text.reserve(size);
  bool whole = true;
  // A section kept as read copies its lines in one piece (AppendTo); joining
  // neighbours into one append won nothing measurable under Wine.
  for (const OwnedSection& section : sections_) whole = section->AppendTo(text) && whole;
  return whole;
}

bool IniFile::Adopt(const CStdString& fileName, std::string&& written) {
  if (encoding_ == TextFile::EncodingUtf16 || written.empty()) return false;
  std::vector<size_t> sizes(sections_.size());
  size_t total = 0;
  for (size_t i = 0; i < sections_.size(); ++i) {
    sizes[i] = sections_[i]->AppendedSize();
    if (sizes[i] == 0) return false;
    total += sizes[i];
  }
  if (total != written.size()) return false;
  std::unique_ptr<std::string> text(new std::string(std::move(written)));
  const char* at = text->data();
  for (size_t i = 0; i < sections_.size(); ++i) {
    const size_t size = sizes[i];
    if (!sections_[i]->MoveInto(at, size)) {
      // Not this document's text after all: what it was read from stays,
      // and the sections moved so far point into the text, kept with it.
      texts_.push_back(std::move(text));
      return false;
    }
    at += size;
  }
  texts_.clear();
  texts_.push_back(std::move(text));
  for (ReadReport& report : reports_) report.text = report.file.EqualsNoCase(fileName) ? texts_.back().get() : nullptr;
  return true;
}

std::string* IniFile::AdoptedToReadOver() { return Adopted() != nullptr ? texts_.front().get() : nullptr; }

const std::string* IniFile::Adopted() const {
  // The document renders to the text it took when every section is as read
  // and the sections lie in it one after the other from its first byte to
  // its last.
  if (texts_.size() != 1 || sections_.empty()) return nullptr;
  const std::string& text = *texts_.front();
  const char* next = text.data();
  for (const OwnedSection& section : sections_) {
    size_t length = 0;
    const char* lines = section->AsRead(&length);
    if (lines != next) return nullptr;
    next += length;
  }
  return next == text.data() + text.size() ? &text : nullptr;
}

bool IniFile::SameBytes(const std::string& file, uint32_t encoding, const std::string& text) {
  // A UTF-8 file starts with its mark, which the writer puts before the text.
  static const char kMark[] = "\xEF\xBB\xBF";
  const size_t mark = encoding == TextFile::EncodingUtf8Mark ? 3 : 0;
  if (file.size() != mark + text.size()) return false;
  if (mark != 0 && file.compare(0, mark, kMark, mark) != 0) return false;
  return file.compare(mark, text.size(), text) == 0;
}

bool IniFile::Write(const CStdString& fileName) const { return Write(fileName, nullptr, nullptr); }

bool IniFile::Write(const CStdString& fileName, std::string* written) const {
  return Write(fileName, written, nullptr);
}

bool IniFile::Write(const CStdString& fileName, std::string* written, const std::string* unchanged) const {
  if (written != nullptr) written->clear();
  lastWrite_ = AtomicFile::Result();
  lastWriteSkipped_ = false;
  if (fileName.empty()) {
    DebugLog::Message() << "IniFile::Write: empty file name!" << std::endl;
    lastWrite_.step = FileResult::StepOpen;
    lastWrite_.error = ERROR_INVALID_NAME;
    return false;
  }

  // Narrow text goes out as it is stored: the whole document in one buffer,
  // made first, so that a file that would get its very bytes again is left
  // as it is.
  const bool narrow = encoding_ != TextFile::EncodingUtf16;
  std::string text;
  bool whole = true;  // no section left out
  if (narrow) {
    whole = Render(text);
    if (whole && unchanged != nullptr && SameBytes(*unchanged, encoding_, text)) {
      lastWriteSkipped_ = true;
      if (written != nullptr) *written = std::move(text);
      return true;
    }
  }

  DWORD keepError = ERROR_SUCCESS;
  if (!KeepUnparsed(fileName, &keepError)) {
    // The original could not be kept aside: it must not be replaced.
    lastWrite_ = FileResult::Failed(FileResult::StepKeepAside,
                                    keepError != ERROR_SUCCESS ? keepError : ERROR_WRITE_FAULT, fileName);
    return false;
  }

  // The new content goes to a file beside the old one, which is replaced only
  // once everything is on the disk: a crash or a full disk midway leaves the
  // old file as it was. The documents written are the logs, whose readers
  // complete an interrupted write first, so a log that another program reads
  // may be written in place.
  AtomicFile out(fileName);
  out.AllowInPlace(true);
  if (!out.Open(encoding_)) {
    lastWrite_ = out.GetResult();
    DebugLog::Message() << "IniFile::Write: Failed to open " << lastWrite_.file << " for writing." << std::endl;
    return false;
  }

  bool done = true;
  if (!narrow) {
    for (const OwnedSection& section : sections_) {
      if (!section->Write(out.File())) {
        done = false;
        break;
      }
    }
  } else {
    if (!text.empty()) done = out.File().WriteBytes(text.data(), text.size());
    // The bytes only when reading them back gives this very document.
    if (written != nullptr && whole) *written = std::move(text);
  }
  lastWrite_ = out.Commit(done);
  switch (lastWrite_.step) {
    case FileResult::StepNone:
      if (out.WroteInPlace())
        DebugLog::Message() << "IniFile::Write: " << fileName
                            << " is held open by another program; written in place." << std::endl;
      return true;
    case FileResult::StepFlush:
      DebugLog::Message() << "IniFile::Write: Failed to flush " << lastWrite_.file << "." << std::endl;
      break;
    case FileResult::StepReplace:
      DebugLog::Message() << "IniFile::Write: Failed to replace " << fileName << " (error code "
                          << lastWrite_.error << ")." << std::endl;
      break;
    case FileResult::StepOpen:
    case FileResult::StepWrite:
      DebugLog::Message() << "IniFile::Write: Failed to write " << lastWrite_.file << "." << std::endl;
      break;
    default:
      // The file is held open by another program and could not be written in place.
      DebugLog::Message() << "IniFile::Write: Failed to write " << fileName << " in place ("
                          << lastWrite_.StepName() << " of " << lastWrite_.file << " failed, error code "
                          << lastWrite_.error << ")." << std::endl;
      break;
  }
  return false;
}

void IniFile::SectionDeleter::operator()(IniSection* section) const {
  if (pool == nullptr) {
    delete section;
    return;
  }
  section->~IniSection();
  pool->deallocate(section, sizeof(IniSection), alignof(IniSection));
}

IniSection* IniFile::FindSection(const CStdString& name) const { return byName_.Find(name); }

IniSection* IniFile::FindSection(const char* name, size_t length) const {
  return byName_.Find(name, length, SectionIndex::Hash(name, length));
}

IniSection* IniFile::GetOrAddSection(const CStdString& name) {
  // One hash both finds the section and places a new one.
  const size_t hash = SectionIndex::Hash(name);
  if (IniSection* found = byName_.Find(name.data(), name.size(), hash)) return found;
  {
    void* memory = pool_.allocate(sizeof(IniSection), alignof(IniSection));
    OwnedSection made;
    try {
      made = OwnedSection(new (memory) IniSection(name, &pool_), SectionDeleter{&pool_});
    } catch (...) {
      pool_.deallocate(memory, sizeof(IniSection), alignof(IniSection));
      throw;
    }
    sections_.push_back(std::move(made));
  }
  IniSection* section = sections_.back().get();
  try {
    byName_.Put(section, hash);
  } catch (...) {
    sections_.pop_back();  // no section without its entry
    throw;
  }
  section->addedAt_ = added_++;
  return section;
}

void IniFile::AddSection(IniSection* section) {
  if (section == nullptr) {
    DebugLog::Message() << "IniFile::AddSection: attempted to add a NULL section!" << std::endl;
    return;
  }
  sections_.emplace_back(section, SectionDeleter{nullptr});
  section->addedAt_ = added_++;
  // Appended at the end, so it is the last of its name in document order.
  if (byName_.Find(section->GetName()) == nullptr)
    byName_.Put(section);
  else
    later_[section->GetName()].push_back(section);
}

void IniFile::Unindex(IniSection* section) {
  IniSection* first = byName_.Find(section->GetName());
  if (first == nullptr) return;
  auto more = later_.find(FoldedName(section->GetName()));
  if (first == section) {
    if (more == later_.end()) {
      byName_.Erase(section->GetName());
      return;
    }
    byName_.Put(more->second.front());  // the next of that name takes its place
    more->second.erase(more->second.begin());
  } else if (more != later_.end()) {
    auto member = std::find(more->second.begin(), more->second.end(), section);
    if (member != more->second.end()) more->second.erase(member);
  }
  if (more != later_.end() && more->second.empty()) later_.erase(more);
}

bool IniFile::Indexed(IniSection* section) const {
  IniSection* first = byName_.Find(section->GetName());
  if (first == nullptr) return false;
  if (first == section) return true;
  auto more = later_.find(FoldedName(section->GetName()));
  return more != later_.end() && std::find(more->second.begin(), more->second.end(), section) != more->second.end();
}

void IniFile::RemoveSection(const CStdString& name) {
  IniSection* section = byName_.Find(name);
  if (section == nullptr) return;
  Unindex(section);
  auto it = std::find_if(sections_.begin(), sections_.end(),
                         [section](const OwnedSection& s) { return s.get() == section; });
  if (it != sections_.end()) sections_.erase(it);
}

void IniFile::RenameSection(IniSection* section, const CStdString& name) {
  if (section == nullptr || !Indexed(section)) return;  // not a section of this document
  const CStdString oldName = section->GetName();
  if (oldName.EqualsNoCase(name)) {
    // The same entry: the index compares names folded.
    section->SetName(name);
    return;
  }
  Unindex(section);
  section->SetName(name);
  Reindex(FoldedName(name), section);
}

void IniFile::Reindex(const std::string& name, IniSection* section) {
  IniSection* first = byName_.Find(section->GetName());
  if (first == nullptr) {
    byName_.Put(section);
    return;
  }
  // A second section of that name: placed by document order.
  std::vector<IniSection*>& more = later_[name];
  if (section->addedAt_ < first->addedAt_) {
    more.insert(more.begin(), first);
    byName_.Put(section);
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
  // Checked before the section is made, so that a dropped key leaves no
  // empty section behind.
  if (!IniSection::Admits(section, key, value)) return;
  if (IniSection* target = GetOrAddSection(section)) target->Store(key, value);
}

bool IniFile::SplitNameValue(const CStdString& line, CStdString& name, CStdString& value) {
  // The line may be one of the outputs; only then is it copied first.
  if (&line == &name || &line == &value) {
    const CStdString copy(line);
    return SplitNameValue(copy, name, value);
  }
  const CStdString& text = line;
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
