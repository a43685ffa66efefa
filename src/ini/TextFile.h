// A text file read or written line by line, in narrow ANSI text, in UTF-16
// little endian with a byte-order mark, or in narrow text after a UTF-8
// byte-order mark (the bytes after the mark taken as they are, like ANSI
// text, and the mark written back). Inside the library all text is narrow;
// TextFile converts at the file boundary.
#ifndef CORLOG_INI_TEXTFILE_H
#define CORLOG_INI_TEXTFILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/CStdString.h"
#include "ini/FileResult.h"
#include "winapi/WinApi.h"

class TextFile {
 public:
  enum Encoding : uint32_t { EncodingUnknown = 0, EncodingAnsi = 1, EncodingUtf16 = 2, EncodingUtf8Mark = 3 };
  enum Mode : uint32_t { ModeRead = 0, ModeWrite = 1, ModeAppend = 2 };

  TextFile();
  ~TextFile();
  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Opens the file in the mode; EncodingUnknown detects the encoding. In
  // write mode a UTF-16 file starts with its mark.
  bool Open(const CStdString& fileName, uint32_t mode, uint32_t encoding);
  // The next line without its line end; false at the end of the file.
  bool ReadString(CStdString& line);
  // True when the line last read did not come whole: it held a NUL (the line
  // ends there), a character the code page lacks, or a last unit cut short.
  bool LineWasCut() const { return lineCut_; }
  // Writes the text with each LF as CR LF; true when something was stored.
  bool WriteString(const CStdString& text);
  // Writes the bytes as they are; true when all of them were stored.
  bool WriteBytes(const char* bytes, size_t count);
  // Reads lines from bytes held in memory instead of a file, the encoding
  // detected from their first bytes as Open does for a file.
  void OpenBytes(const std::string& bytes);
  // The whole file as it is on the disk. Whether the file is there is
  // decided by the call that failed, never by a second look that may see
  // another moment: only an open that says the file or its folder does not
  // exist makes it absent (present false, the result done). A file that is
  // there but cannot be opened or read whole now (another program holds it
  // without sharing, a read fails) is tried again for about 200 ms, and then
  // the result names the read that failed; bytes are then empty.
  static FileResult ReadWhole(const CStdString& fileName, std::string& bytes, bool* present);
  // The same read, for a caller that holds the bytes the file had when it
  // last saw it and lets them go unless the file still holds them. The file
  // is compared with them as it comes, block by block: *same when it holds
  // exactly those bytes, and the text is as it was; otherwise, when the file
  // is there and was read, the text holds the file (written over from the
  // first byte that differs, so no second buffer of its size is made), and
  // after a failed read or a missing file it is of no use.
  static FileResult ReadOver(const CStdString& fileName, std::string& text, bool* present, bool* same);
  // The same as a yes or no: true when the file was there and read whole.
  static bool ReadBytes(const CStdString& fileName, std::string& bytes);

  // A file that another program holds is tried this often again, with this
  // pause before each try: about 200 ms in all, enough for a program that
  // merely glances at the file (a scanner, a backup agent, an indexer). Many
  // short pauses rather than a few long ones: a holder that takes the file
  // for half of every moment is then met free at one try or another.
  static constexpr unsigned kHeldRetries = 20;
  static constexpr DWORD kHeldRetryPauseMs = 10;

  // Closes the stream when one is open; closing twice does nothing.
  void Close();

  uint32_t GetEncoding() const { return encoding_; }
  bool IsOpen() const { return stream_ != nullptr; }

  // 2 for a file that starts with 0xFF 0xFE, 3 for one that starts with
  // 0xEF 0xBB 0xBF, 1 for any other file that can be opened, 0 when it cannot
  // be opened for reading.
  static uint32_t DetectEncoding(const CStdString& fileName);

  // For writers that must know their data is safe: pushes everything written
  // through to the disk and answers false when any write, the flush or the
  // sync failed since the file was opened; LastError() then says why.
  bool Commit();
  // True when a write since the file was opened stored less than it was
  // given, the writes Commit pushed out of the stream's buffer included.
  bool WriteFailed() const { return writeFailed_; }
  // The Windows error code of the first open, write or flush that failed
  // since the file was opened, taken right where it failed; 0 when none did.
  DWORD LastError() const { return error_; }

  // ANSI code page conversions (MultiByteToWideChar / WideCharToMultiByte with
  // CP_ACP): the units without a terminating NUL.
  static std::vector<WCHAR> ToWide(const CStdString& text);
  static CStdString ToNarrow(const WCHAR* units, size_t count);
  // The same; lost is set when a unit had no character in the code page.
  static CStdString ToNarrow(const WCHAR* units, size_t count, bool& lost);

 private:
  // ReadWhole, or with compare ReadOver.
  static FileResult Read(const CStdString& fileName, bool compare, std::string& bytes, bool* present, bool* same);
  // The next byte of the file, or -1 at its end. Reading goes through a block
  // buffer of our own so that a line costs one scan, not one call per byte.
  int NextByte();
  bool ReadAnsiLine(CStdString& line);
  bool ReadUtf16Line(CStdString& line);
  bool Put(const char* bytes, size_t count);
  // Notes a failed call: its error code (the first one counts).
  void NoteError(DWORD fallback);
  // Fills the read buffer at the start of a read with the encoding unknown,
  // and takes the encoding from its first bytes.
  void DetectFromBuffer();

  uint32_t encoding_;
  FILE* stream_;
  bool writeFailed_;
  DWORD error_;
  bool written_;  // something was written since the open
  bool lineCut_;
  std::vector<char> readBuffer_;
  size_t readPos_;
  size_t readEnd_;
};

#endif  // CORLOG_INI_TEXTFILE_H
