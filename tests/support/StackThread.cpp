/*
 * Starts a native thread with the requested stack size, runs the caller's function object on it
 * and blocks until it ends, through Win32 calls on Windows and pthreads elsewhere.
 */
#include "support/StackThread.h"

#ifdef _WIN32
#include "winapi/WinApi.h"
#else
#include <pthread.h>
#endif

namespace testing_support {

namespace {

#ifdef _WIN32
DWORD WINAPI Start(LPVOID work) {
  (*static_cast<const std::function<void()>*>(work))();
  return 0;
}
#else
void* Start(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}
#endif

}  // namespace

bool StackThread::Run(size_t stackBytes, const std::function<void()>& work) {
  // The thread gets a pointer to the caller's own object, not a copy; that holds because Run waits
  // for the thread before it returns. Start casts the const back.
  void* argument = const_cast<std::function<void()>*>(&work);
#ifdef _WIN32
  // The size is the reservation, as the linker's default for the main thread is.
  HANDLE thread = CreateThread(nullptr, stackBytes, Start, argument, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  return true;
#else
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  pthread_t thread;
  bool started = pthread_attr_setstacksize(&attributes, stackBytes) == 0 &&
                 pthread_create(&thread, &attributes, Start, argument) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return false;
  pthread_join(thread, nullptr);
  return true;
#endif
}

}  // namespace testing_support
