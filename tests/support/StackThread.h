// Runs a piece of work on a thread of its own with a stack of a given size,
// so that a test can show that the work fits the stack a caller's thread has
// (1 MiB is the default of a Windows program's threads), whatever stack the
// test program itself runs on.
#ifndef CORLOG_TESTS_SUPPORT_STACKTHREAD_H
#define CORLOG_TESTS_SUPPORT_STACKTHREAD_H

#include <cstddef>
#include <functional>

namespace testing_support {

class StackThread {
 public:
  static constexpr size_t kWindowsDefault = 1024 * 1024;

  // Runs the work on a new thread with that stack size and waits for it to
  // end; false when the thread could not be started. The work should not use
  // test assertions: it hands its results back for the caller to check.
  static bool Run(size_t stackBytes, const std::function<void()>& work);
};

}  // namespace testing_support

#endif  // CORLOG_TESTS_SUPPORT_STACKTHREAD_H
