// Internals of the stand-in's crash points (see StandIn.h): the counting of
// the calls that change files, the stop, and the record of what has reached
// the simulated disk, from which a power loss is played.
#ifndef CORLOG_WINAPI_POSIX_CRASHPOINTS_H
#define CORLOG_WINAPI_POSIX_CRASHPOINTS_H

#include <cstdio>
#include <string>

namespace standin {
namespace detail {

// Counts one call that changes a file or the registry, described for the test
// that reads the list; when it is the call the process is to stop before, the
// process stops here. Every such call of the stand-in calls it first, before
// it changes anything.
void CountedCall(const std::string& description);
// The same, for a caller that does part of its work before it stops: true
// when the process is to stop at this call, which the caller then does with
// standin::StopNow.
bool CountCall(const std::string& description);

// The record for a power loss; each does nothing unless power loss is armed.
// Call BeforeChange before the host file changes in any way, and the others
// once the change succeeded.
void BeforeChange(const std::string& hostPath);
void Created(const std::string& hostPath);
void Flushed(const std::string& hostPath, int fd);
void Renamed(const std::string& fromHost, const std::string& toHost, bool writeThrough);
void Deleted(const std::string& hostPath);

// True while a test has armed crash points; the host's own sync calls are
// then left out, since the record above decides what survives.
bool CrashPointsArmed();

}  // namespace detail
}  // namespace standin

#endif  // CORLOG_WINAPI_POSIX_CRASHPOINTS_H
