#include "ini/TextFile.h"

#include <cstring>
#include <memory>

#include "diag/DebugLog.h"

namespace {

const size_t kReadBlock = 64 * 1024;

// Indexed by Mode, so the order must follow the enum. The modes are binary because WriteString
// adds the CR itself and UTF-16 bytes have to pass unchanged.
const char* const kModes[] = {"rb", "wb", "ab"};

bool Exists(const CStdString& fileName) {
  return GetFileAttributesA(fileName.c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

TextFile::TextFile()
    : encoding_(EncodingUnknown),
      stream_(nullptr),
      writeFailed_(false),
      error_(ERROR_SUCCESS),
      written_(false),
      lineCut_(false),
      readPos_(0),
      readEnd_(0) {}

TextFile::~TextFile() { Close(); }

bool TextFile::Open(const CStdString& fileName, uint32_t mode, uint32_t encoding) {
  if (fileName.empty()) return false;
  Close();

  encoding_ = encoding;
  // A read detects the encoding from the first bytes it reads, through the
  // same open; the other modes look at the file first.
  if (mode == ModeRead && encoding_ == EncodingUnknown) {
    stream_ = winapi::OpenFile(fileName.c_str(), kModes[ModeRead]);
    if (stream_ == nullptr) return false;
    writeFailed_ = false;
    error_ = ERROR_SUCCESS;
    written_ = false;
    lineCut_ = false;
    readPos_ = readEnd_ = 0;
    DetectFromBuffer();
    return true;
  }
  if (encoding_ == EncodingUnknown) encoding_ = DetectEncoding(fileName);
  if (mode == ModeAppend && !Exists(fileName)) mode = ModeWrite;
  if (encoding_ == EncodingUnknown) return false;
  if (mode > ModeAppend) {
    DebugLog::Message() << "TextFile::Open: file " << fileName
                        << ": attempted to open with an unknown mode: " << mode << std::endl;
    return false;
  }

  SetLastError(ERROR_SUCCESS);
  stream_ = winapi::OpenFile(fileName.c_str(), kModes[mode]);
  error_ = ERROR_SUCCESS;
  if (stream_ == nullptr) {
    NoteError(ERROR_ACCESS_DENIED);  // why it failed is LastError()
    DebugLog::Message() << "TextFile::Open: open of " << fileName << " failed." << std::endl;
    return false;
  }
  writeFailed_ = false;
  error_ = ERROR_SUCCESS;
  written_ = false;
  readPos_ = readEnd_ = 0;

  lineCut_ = false;

  if (encoding_ == EncodingUtf16) {
    if (mode == ModeRead) {
      NextByte();
      NextByte();
    } else if (mode == ModeWrite) {
      static const char kMark[2] = {'\xFF', '\xFE'};
      Put(kMark, sizeof(kMark));
    }
  } else if (encoding_ == EncodingUtf8Mark) {
    if (mode == ModeRead) {
      NextByte();
      NextByte();
      NextByte();
    } else if (mode == ModeWrite) {
      static const char kMark[3] = {'\xEF', '\xBB', '\xBF'};
      Put(kMark, sizeof(kMark));
    }
  }
  return true;
}

void TextFile::DetectFromBuffer() {
  // The block read here stays in the buffer for the lines that follow; only readPos_ moves past
  // the mark, by 2, 3 or 0 bytes. Without a stream, OpenBytes has already set the buffer and
  // readEnd_.
  if (stream_ != nullptr) {
    if (readBuffer_.size() < kReadBlock) readBuffer_.resize(kReadBlock);
    readEnd_ = std::fread(readBuffer_.data(), 1, readBuffer_.size(), stream_);
  }
  readPos_ = 0;
  const unsigned char* mark = reinterpret_cast<const unsigned char*>(readBuffer_.data());
  if (readEnd_ >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    encoding_ = EncodingUtf16;
    readPos_ = 2;
  } else if (readEnd_ >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    encoding_ = EncodingUtf8Mark;
    readPos_ = 3;
  } else {
    encoding_ = EncodingAnsi;
  }
}

void TextFile::OpenBytes(const std::string& bytes) {
  Close();
  writeFailed_ = false;
  error_ = ERROR_SUCCESS;
  written_ = false;
  lineCut_ = false;
  readBuffer_.assign(bytes.begin(), bytes.end());
  readEnd_ = readBuffer_.size();
  DetectFromBuffer();
}

namespace {

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// One try: opens and reads the file to its end. False with the error code
// of the call that failed; *missing when the open said there is no such file.
// Reads the rest of an open file into bytes, after what they hold. False
// when a read failed partway.
bool ReadRest(FILE* file, std::string& bytes) {
  char block[16 * 1024];
  size_t got;
  while (!std::ferror(file) && (got = std::fread(block, 1, sizeof(block), file)) > 0) bytes.append(block, got);
  return std::ferror(file) == 0;
}

// Compares the file with the bytes last seen as it reads, in blocks. True
// with *same when the two are equal to the last byte, the bytes untouched; at
// the first difference the rest of the file is read over them from there, so
// that they then hold the whole file.
// Under Wine: IsInstalled with nothing to merge at 50,000 keys 0.83-0.86 ms, 1.91-2.12 ms with ReadWhole and ==.
bool ReadComparing(FILE* file, std::string& bytes, bool* same) {
  // Large enough that a log of some megabytes takes a few dozen reads.
  static const size_t kBlock = 64 * 1024;
  std::unique_ptr<char[]> block(new char[kBlock]);
  size_t matched = 0;
  size_t got;
  while (!std::ferror(file) && (got = std::fread(block.get(), 1, kBlock, file)) > 0) {
    if (got <= bytes.size() - matched && std::memcmp(block.get(), bytes.data() + matched, got) == 0) {
      matched += got;
      continue;
    }
    bytes.resize(matched);
    bytes.append(block.get(), got);
    return ReadRest(file, bytes);
  }
  if (std::ferror(file) != 0) return false;
  if (matched == bytes.size()) *same = true;
  else bytes.resize(matched);  // the file is shorter
  return true;
}

// With compare, bytes hold what the file held when last seen (ReadComparing).
bool ReadOnce(const CStdString& fileName, bool compare, std::string& bytes, bool* same, DWORD* error, bool* missing) {
  if (!compare) bytes.clear();
  *same = false;
  *missing = false;
  SetLastError(ERROR_SUCCESS);
  FILE* file = winapi::OpenFile(fileName.c_str(), "rb");
  if (file == nullptr) {
    *error = FileResult::LastErrorOr(ERROR_ACCESS_DENIED);
    *missing = Missing(*error);
    return false;
  }
  bool whole;
  if (compare) {
    whole = ReadComparing(file, bytes, same);
  } else {
    // Its size first, so that the bytes come in one read into their place.
    if (std::fseek(file, 0, SEEK_END) == 0) {
      const long size = std::ftell(file);
      if (size > 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        bytes.resize(static_cast<size_t>(size));
        bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file));
      } else {
        std::fseek(file, 0, SEEK_SET);
      }
    }
    whole = ReadRest(file, bytes);
  }
  // A read that failed partway gave only the start of the file: that is no
  // whole file, and never to be taken for one.
  if (!whole) *error = FileResult::LastErrorOr(ERROR_READ_FAULT);
  std::fclose(file);
  if (!whole) {
    bytes.clear();
    *same = false;
  }
  return whole;
}

}  // namespace

FileResult TextFile::ReadWhole(const CStdString& fileName, std::string& bytes, bool* present) {
  bool same = false;
  return Read(fileName, false, bytes, present, &same);
}

// Under Wine: AddFile after another writer's change at 20,000 items 1.11-1.18x its floor, 1.28-1.38x read into a new buffer.
FileResult TextFile::ReadOver(const CStdString& fileName, std::string& text, bool* present, bool* same) {
  return Read(fileName, true, text, present, same);
}

FileResult TextFile::Read(const CStdString& fileName, bool compare, std::string& bytes, bool* present, bool* same) {
  *present = false;
  *same = false;
  if (!compare) bytes.clear();
  if (fileName.empty()) return FileResult::Failed(FileResult::StepRead, ERROR_INVALID_NAME, fileName);
  DWORD error = ERROR_SUCCESS;
  bool missing = false;
  for (unsigned attempt = 0;; ++attempt) {
    if (ReadOnce(fileName, compare, bytes, same, &error, &missing)) {
      *present = true;
      return FileResult();
    }
    if (missing) return FileResult();
    if (attempt == kHeldRetries) break;
    // A try read over the bytes it compared with took them away: the next
    // ones read the file plainly.
    compare = false;
    Sleep(kHeldRetryPauseMs);
  }
  *present = true;
  return FileResult::Failed(FileResult::StepRead, error, fileName);
}

bool TextFile::ReadBytes(const CStdString& fileName, std::string& bytes) {
  bool present = false;
  return ReadWhole(fileName, bytes, &present).Ok() && present;
}

void TextFile::Close() {
  if (stream_ == nullptr) return;
  std::fclose(stream_);
  stream_ = nullptr;
  readPos_ = readEnd_ = 0;
}

int TextFile::NextByte() {
  if (readPos_ == readEnd_) {
    if (stream_ == nullptr) return -1;
    if (readBuffer_.size() < kReadBlock) readBuffer_.resize(kReadBlock);
    readPos_ = 0;
    readEnd_ = std::fread(readBuffer_.data(), 1, readBuffer_.size(), stream_);
    if (readEnd_ == 0) return -1;
  }
  // The cast keeps 0xFF at 255; as a signed char it would come out as -1, the sign of the end.
  return static_cast<unsigned char>(readBuffer_[readPos_++]);
}

// Gathers bytes up to the next LF; answers true when the end of the file
// stopped it instead.
bool TextFile::ReadAnsiLine(CStdString& line) {
  for (;;) {
    if (readPos_ == readEnd_) {
      int c = NextByte();
      if (c < 0) return true;
      --readPos_;  // leave it for the scan below
    }
    const char* start = readBuffer_.data() + readPos_;
    size_t available = readEnd_ - readPos_;
    const void* lf = std::memchr(start, '\n', available);
    if (lf != nullptr) {
      size_t length = static_cast<const char*>(lf) - start;
      line.append(start, length);
      readPos_ += length + 1;
      return false;
    }
    // No LF in this block, so the line goes on in the next. A line of 100000 bytes that starts a
    // 65536-byte block takes 65536 bytes here and 34464 after the refill.
    line.append(start, available);
    readPos_ = readEnd_;
  }
}

// Gathers 16-bit units up to the unit 0x000A; answers true when the end of the
// file (or a last unit cut short) stopped it instead.
bool TextFile::ReadUtf16Line(CStdString& line) {
  std::vector<WCHAR> units;
  bool atEnd = false;
  for (;;) {
    int low = NextByte();
    if (low < 0) {
      atEnd = true;
      break;
    }
    int high = NextByte();
    if (high < 0) {
      lineCut_ = true;  // a last byte without its pair is lost
      atEnd = true;
      break;
    }
    // Low byte first: 0x41 0x00 gives 0x0041. The pair is tested as a whole because 0x0A may be
    // half of another character, as in 0x0A 0x01, the unit 0x010A.
    WCHAR unit = static_cast<WCHAR>(low | (high << 8));
    if (unit == 0x000A) break;
    units.push_back(unit);
  }
  // The conversion reads the units as a NUL-terminated text.
  size_t count = 0;
  while (count < units.size() && units[count] != 0) ++count;
  if (count < units.size()) lineCut_ = true;
  bool lost = false;
  line = ToNarrow(units.data(), count, lost);
  if (lost) lineCut_ = true;
  return atEnd;
}

bool TextFile::ReadString(CStdString& line) {
  line.clear();
  // Cleared for each line, so LineWasCut speaks only of the last ReadString. It can be true even
  // after a false answer, when a UTF-16 file ends in one lone byte.
  lineCut_ = false;
  bool atEnd;
  if (encoding_ == EncodingAnsi || encoding_ == EncodingUtf8Mark) {
    atEnd = ReadAnsiLine(line);
    size_t nul = line.find('\0');
    if (nul != CStdString::npos) {
      line.erase(nul);
      lineCut_ = true;
    }
  } else if (encoding_ == EncodingUtf16) {
    atEnd = ReadUtf16Line(line);
  } else {
    DebugLog::Message() << "TextFile::ReadString: unsupported encoding type!" << std::endl;
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // An empty line counts when its LF was found, and a last line without LF counts when it holds
  // text. "a\n\nb" gives "a", "" and "b", then false; "a\n" gives only "a".
  return !line.empty() || !atEnd;
}

void TextFile::NoteError(DWORD fallback) {
  if (error_ == ERROR_SUCCESS) error_ = FileResult::LastErrorOr(fallback);
}

bool TextFile::Put(const char* bytes, size_t count) {
  if (stream_ == nullptr || count == 0) return false;
  written_ = true;
  SetLastError(ERROR_SUCCESS);
  size_t written = std::fwrite(bytes, 1, count, stream_);
  if (written != count) {
    writeFailed_ = true;
    NoteError(ERROR_WRITE_FAULT);
  }
  return written > 0;
}

bool TextFile::WriteBytes(const char* bytes, size_t count) {
  if (count == 0) return true;
  // A whole file written at once needs no buffer of the run-time: unbuffered,
  // it goes to the system in one write instead of a buffer's worth and the rest.
  if (!written_ && stream_ != nullptr) std::setvbuf(stream_, nullptr, _IONBF, 0);
  bool put = Put(bytes, count);
  // Unbuffered, a failed write of the system may show only as the stream's error.
  if (stream_ != nullptr && std::ferror(stream_)) {
    writeFailed_ = true;
    NoteError(ERROR_WRITE_FAULT);
  }
  return put && !writeFailed_;
}

bool TextFile::WriteString(const CStdString& text) {
  // Only the text up to a NUL counts, as for any C text.
  size_t length = std::strlen(text.c_str());
  CStdString converted;
  converted.reserve(length + length / 16 + 2);
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') converted += '\r';
    converted += text[i];
  }

  if (encoding_ == EncodingUtf16) {
    std::vector<WCHAR> units = ToWide(converted);
    std::vector<char> bytes(units.size() * 2);
    for (size_t i = 0; i < units.size(); ++i) {
      bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
      bytes[2 * i + 1] = static_cast<char>((units[i] >> 8) & 0xFF);
    }
    return Put(bytes.data(), bytes.size());
  }
  if (encoding_ == EncodingAnsi || encoding_ == EncodingUtf8Mark)
    return Put(converted.data(), converted.size());
  DebugLog::Message() << "TextFile::WriteString: unsupported encoding type!" << std::endl;
  return false;
}

bool TextFile::Commit() {
  if (stream_ == nullptr) return false;
  // What the stream still buffers is written now; a failure there is a write.
  SetLastError(ERROR_SUCCESS);
  if (std::fflush(stream_) != 0) {
    writeFailed_ = true;
    NoteError(ERROR_WRITE_FAULT);
  }
  SetLastError(ERROR_SUCCESS);
  bool committed = !writeFailed_ && winapi::CommitFile(stream_);
  if (!writeFailed_ && !committed) NoteError(ERROR_WRITE_FAULT);
  return committed && !writeFailed_;
}

uint32_t TextFile::DetectEncoding(const CStdString& fileName) {
  FILE* file = winapi::OpenFile(fileName.c_str(), "rb");
  if (file == nullptr) return EncodingUnknown;
  unsigned char mark[3] = {0, 0, 0};
  size_t got = std::fread(mark, 1, sizeof(mark), file);
  std::fclose(file);
  if (got >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) return EncodingUtf16;
  if (got == 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) return EncodingUtf8Mark;
  return EncodingAnsi;
}

std::vector<WCHAR> TextFile::ToWide(const CStdString& text) {
  std::vector<WCHAR> units;
  // The length -1 makes the call count the NUL too: "ab" needs 3 units, and 2 remain after the
  // last resize. Even an empty text needs 1, so a size of 0 means failure.
  int size = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
  if (size < 1) return units;
  units.resize(static_cast<size_t>(size));
  int made = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, units.data(), size);
  if (made < 1) {
    units.clear();
    return units;
  }
  units.resize(static_cast<size_t>(made) - 1);  // drop the NUL
  return units;
}

CStdString TextFile::ToNarrow(const WCHAR* units, size_t count) {
  bool lost = false;
  return ToNarrow(units, count, lost);
}

CStdString TextFile::ToNarrow(const WCHAR* units, size_t count, bool& lost) {
  lost = false;
  if (units == nullptr || count == 0) return CStdString();
  // The length is given, so no NUL is counted. The size is asked first because a character can
  // take two bytes in a double-byte code page.
  int size = WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(count), nullptr, 0, nullptr, nullptr);
  if (size < 1) {
    lost = true;
    return CStdString();
  }
  CStdString text(static_cast<size_t>(size), '\0');
  BOOL usedDefault = FALSE;
  int made = WideCharToMultiByte(CP_ACP, 0, units, static_cast<int>(count), &text[0], size, nullptr,
                                 &usedDefault);
  // A character missing from the code page is replaced by the default one, so the text still comes
  // back, with lost set to say that it differs.
  if (usedDefault || made < 1) lost = true;
  text.resize(made > 0 ? static_cast<size_t>(made) : 0);
  return text;
}
