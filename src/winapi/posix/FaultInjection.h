// Internals of the stand-in's fault injection (see StandIn.h): the counting
// of the calls that reach a file or the registry, and the answer whether the
// call at hand is the one a test armed to fail.
#ifndef CORLOG_WINAPI_POSIX_FAULTINJECTION_H
#define CORLOG_WINAPI_POSIX_FAULTINJECTION_H

#include <functional>
#include <string>

#include "winapi/WinApi.h"

namespace standin {
namespace detail {

// Counts one call; the Windows error it is to fail with, or 0 when it is to
// run. describe is called only when the description is kept. Every counted
// call of the stand-in asks first, before it changes anything, and on a
// nonzero answer fails with that code and changes nothing.
DWORD InjectedFault(const std::function<std::string()>& describe);

// The errno the C run-time gives for a Windows error, for the calls that
// fail both ways (the streams, winapi::OpenFile).
int ErrnoForError(DWORD error);

}  // namespace detail
}  // namespace standin

#endif  // CORLOG_WINAPI_POSIX_FAULTINJECTION_H
