// The C run-time streams of the stand-in's winapi::OpenFile: host files behind
// fopencookie, so that every read and write that leaves the stream's buffer
// reaches the file through the stand-in, where the crash points and the fault
// injection count it and a test's broken disk can fail it.
#ifndef CORLOG_WINAPI_POSIX_STREAMS_H
#define CORLOG_WINAPI_POSIX_STREAMS_H

#include <cstdio>
#include <string>

#include "winapi/WinApi.h"

namespace standin {
namespace detail {

struct StreamFile {
  std::string hostPath;
  std::string windowsPath;  // as the caller named it, for the descriptions
  bool diskFull = false;  // every write fails as on a full disk
  long long readableBytes = -1;  // reads past this offset fail (negative: none)
  DWORD readError = 0;  // ... with this error
};

// Opens a host file for writing in an fopen mode ("w", "a" or one with "+"),
// with every write that leaves the stream's buffer (4 KB, as the Windows C
// run-time's: the buffer when it fills or is flushed, the whole buffers of a
// longer text straight through) counted for the crash points as one call,
// however long. Null with errno set when the open fails.
FILE* OpenTrackedStream(const StreamFile& file, const char* mode);
// Opens a host file for reading only ("r"): reads are counted for the fault
// injection alone, and the stream is no tracked one.
FILE* OpenReadStream(const StreamFile& file, const char* mode);
// The file behind a stream of OpenTrackedStream: its descriptor, host path
// and Windows path. False for any other stream.
bool TrackedStream(FILE* stream, int* fd, std::string* hostPath, std::string* windowsPath);

}  // namespace detail
}  // namespace standin

#endif  // CORLOG_WINAPI_POSIX_STREAMS_H
