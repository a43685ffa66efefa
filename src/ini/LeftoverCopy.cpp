/*
 * Builds and checks the trailer by which a copy beside a file shows which file it is for and that
 * it is whole. Footer lays the trailer out and Parse takes it apart from the end, so the two must
 * change together. Look fetches the bytes for Parse, Completes weighs the result against what the
 * file holds now, and SetAside clears the name of anything foreign. No state is kept between
 * calls.
 */
#include "ini/LeftoverCopy.h"

#include <algorithm>
#include <cstring>

#include "common/ContentHash.h"
#include "ini/FolderListing.h"
#include "ini/TextFile.h"
#include "ini/UnreadableCopy.h"
#include "winapi/WinApi.h"

namespace {

// After the content: the base, the file's name (its bytes), then six
// little-endian numbers (the name's length, the content's size and hash, the
// base's size and hash, the hash of the name and the numbers before it), then
// the mark.
const char kMark[8] = {'C', 'o', 'r', 'C', 'o', 'p', 'y', '1'};
const size_t kNumbers = 6;
// Six numbers of 8 bytes and the 8-byte mark: the last 56 bytes of a copy, whatever the length of
// the name.
const size_t kFixed = kNumbers * 8 + sizeof(kMark);
// A file name longer than this is no name of ours.
const uint64_t kLongestName = 4096;

void PutNumber(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

uint64_t GetNumber(const char* in) {
  uint64_t value = 0;
  // From the highest byte down, undoing PutNumber: 02 01 and six zeros give 258. Without the
  // unsigned cast a byte above 0x7F could be sign-extended over the higher ones.
  for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(in[i]);
  return value;
}

}  // namespace

std::string LeftoverCopy::Footer(const CStdString& fileName, const std::string& content, const std::string& base) {
  const CStdString name = FolderListing::NameOf(fileName);
  std::string numbers = name;
  PutNumber(numbers, name.size());
  PutNumber(numbers, content.size());
  PutNumber(numbers, ContentHash::Of(content));
  PutNumber(numbers, base.size());
  PutNumber(numbers, ContentHash::Of(base));
  // The hash is worked out before PutNumber appends it, so it covers the name and five numbers,
  // not itself.
  PutNumber(numbers, ContentHash::Of(numbers));
  numbers.append(kMark, sizeof(kMark));
  return base + numbers;
}

LeftoverCopy::Found LeftoverCopy::Parse(const CStdString& fileName, const std::string& bytes) {
  Found found;
  found.kind = Kind::NotOurs;
  if (bytes.size() < kFixed || std::memcmp(bytes.data() + bytes.size() - sizeof(kMark), kMark, sizeof(kMark)) != 0) {
    found.why = bytes.empty() ? "is empty" : "has no mark of a complete copy";
    return found;
  }
  const char* numbers = bytes.data() + bytes.size() - kFixed;
  const uint64_t nameLength = GetNumber(numbers);
  const uint64_t contentSize = GetNumber(numbers + 8);
  const uint64_t contentHash = GetNumber(numbers + 16);
  const uint64_t baseSize = GetNumber(numbers + 24);
  const uint64_t baseHash = GetNumber(numbers + 32);
  const uint64_t footerHash = GetNumber(numbers + 40);
  const uint64_t rest = bytes.size() - kFixed;
  // Each subtraction is reached only once the test before it has ruled out an underflow. Content
  // of 100 bytes, base of 80 and a 5-byte name make 241 in all: rest is 185, 80 fits in the 85
  // left, and the name must fill the last 5.
  if (nameLength > kLongestName || contentSize > rest || baseSize > rest - contentSize ||
      nameLength != rest - contentSize - baseSize) {
    found.why = "is cut or damaged";
    return found;
  }
  const size_t contentEnd = static_cast<size_t>(contentSize);
  const size_t baseEnd = contentEnd + static_cast<size_t>(baseSize);
  // The 40 bytes are the five numbers after the name, the span Footer hashed.
  if (ContentHash::Of(bytes.data() + baseEnd, static_cast<size_t>(nameLength) + 40) != footerHash ||
      ContentHash::Of(bytes.data(), contentEnd) != contentHash ||
      ContentHash::Of(bytes.data() + contentEnd, baseEnd - contentEnd) != baseHash) {
    found.why = "is cut or damaged";
    return found;
  }
  const CStdString name(bytes.data() + baseEnd, static_cast<size_t>(nameLength));
  if (!name.EqualsNoCase(FolderListing::NameOf(fileName))) {
    found.why = "is a copy for another file";
    return found;
  }
  found.kind = Kind::Ours;
  found.content.assign(bytes, 0, contentEnd);
  found.base.assign(bytes, contentEnd, baseEnd - contentEnd);
  return found;
}

LeftoverCopy::Found LeftoverCopy::Look(const CStdString& fileName) {
  const CStdString copy = NameFor(fileName);
  Found found;
  const DWORD attributes = GetFileAttributesA(copy.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    found.kind = Kind::NotOurs;
    found.directory = true;
    found.why = "is a directory";
    return found;
  }
  std::string bytes;
  bool present = false;
  found.read = TextFile::ReadWhole(copy, bytes, &present);
  if (!found.read.Ok()) {
    found.kind = Kind::Unreadable;
    found.read.step = FileResult::StepReadCopy;
    return found;
  }
  // ReadWhole counts a missing file as a success, so the kind stays at its default, Missing; an
  // empty file is present and goes to Parse.
  if (!present) return found;
  return Parse(fileName, bytes);
}

bool LeftoverCopy::Completes(const Found& copy, const std::string& now) {
  if (copy.kind != Kind::Ours || now == copy.content) return false;
  // Each byte as the write, or the putting back of the base, left it: from
  // the content or from the base, and no longer than the longer of them.
  const std::string& content = copy.content;
  const std::string& base = copy.base;
  if (now.size() > std::max(content.size(), base.size())) return false;
  // With content "abcd" and base "xy", "ayc" passes, but "ayx" fails at its third byte, as the
  // base has ended there. An empty file passes unless the content is empty too.
  for (size_t i = 0; i < now.size(); ++i) {
    const bool fromContent = i < content.size() && now[i] == content[i];
    const bool fromBase = i < base.size() && now[i] == base[i];
    if (!fromContent && !fromBase) return false;
  }
  return true;
}

FileResult LeftoverCopy::SetAside(const CStdString& fileName, bool directory, CStdString* aside) {
  const CStdString copy = NameFor(fileName);
  aside->clear();
  if (directory) {
    const CStdString name = UnreadableCopy::NameFor(copy);
    CStdString candidate = name;
    for (int n = 2; GetFileAttributesA(candidate.c_str()) != INVALID_FILE_ATTRIBUTES && n < 100; ++n)
      candidate = name + "-" + std::to_string(n);
    // Without the replace flag the move fails on a name that is taken, so nothing kept earlier is
    // overwritten even when all the numbered names up to 99 are in use.
    if (!MoveFileExA(copy.c_str(), candidate.c_str(), 0))
      return FileResult::Failed(FileResult::StepKeepAside, FileResult::LastErrorOr(ERROR_ACCESS_DENIED), copy);
    *aside = candidate;
    return FileResult();
  }
  DWORD keepError = ERROR_SUCCESS;
  if (!UnreadableCopy::Keep(copy, *aside, &keepError))
    return FileResult::Failed(FileResult::StepKeepAside, keepError != ERROR_SUCCESS ? keepError : ERROR_WRITE_FAULT,
                              copy);
  // Deleted only after Keep has succeeded. A copy that is already gone is no failure, since its
  // name is free.
  if (!DeleteFileA(copy.c_str())) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
      return FileResult::Failed(FileResult::StepKeepAside, error, copy);
  }
  return FileResult();
}
