#include "CorLogLibrary.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

#ifdef _WIN32
using Handle = HMODULE;
Handle Open(std::string* error) {
  Handle h = LoadLibraryA("CorLog.dll");
  if (h == nullptr) *error = "LoadLibraryA(CorLog.dll) failed: " + std::to_string(GetLastError());
  return h;
}
void* Symbol(Handle h, const char* name) { return reinterpret_cast<void*>(GetProcAddress(h, name)); }
#else
using Handle = void*;
Handle Open(std::string* error) {
  Handle h = dlopen(CORLOG_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
  if (h == nullptr) *error = dlerror();
  return h;
}
void* Symbol(Handle h, const char* name) { return dlsym(h, name); }
#endif

template <typename F>
void Resolve(Handle h, const char* name, F& slot, std::vector<std::string>& missing) {
  // After a failed open there is no lookup: a null handle would make dlsym search the whole
  // process on Linux.
  void* p = h == nullptr ? nullptr : Symbol(h, name);
  slot = reinterpret_cast<F>(p);
  if (p == nullptr) missing.push_back(name);
}

CorLogLibrary Load() {
  CorLogLibrary lib;
  Handle h = Open(&lib.loadError);
#define CORLOG_RESOLVE(name) Resolve(h, #name, lib.name, lib.missing)
  CORLOG_RESOLVE(AddFile);
  CORLOG_RESOLVE(AddDirectory);
  CORLOG_RESOLVE(AddRegistry);
  CORLOG_RESOLVE(AddWholeRegistryKey);
  CORLOG_RESOLVE(AddAnyItem);
  CORLOG_RESOLVE(AddDriverName);
  CORLOG_RESOLVE(AddDriverNameEx);
  CORLOG_RESOLVE(GetAllDriverNames);
  CORLOG_RESOLVE(GetAllDriverNamesEx);
  CORLOG_RESOLVE(IsInstalled);
  CORLOG_RESOLVE(CorLogFree);
  CORLOG_RESOLVE(GetDllVersion);
  CORLOG_RESOLVE(GetLogFile);
  CORLOG_RESOLVE(SetLogFile);
  CORLOG_RESOLVE(DetectLogFile);
  CORLOG_RESOLVE(FindLogFile);
  CORLOG_RESOLVE(GetItemStatus);
  CORLOG_RESOLVE(SetItemStatus);
  CORLOG_RESOLVE(AddFileW);
  CORLOG_RESOLVE(AddDirectoryW);
  CORLOG_RESOLVE(AddRegistryW);
  CORLOG_RESOLVE(AddWholeRegistryKeyW);
  CORLOG_RESOLVE(AddAnyItemW);
  CORLOG_RESOLVE(AddDriverNameW);
  CORLOG_RESOLVE(AddDriverNameExW);
  CORLOG_RESOLVE(IsInstalledW);
  CORLOG_RESOLVE(GetAllDriverNamesW);
  CORLOG_RESOLVE(GetAllDriverNamesExW);
#undef CORLOG_RESOLVE
  return lib;
}

}  // namespace

const CorLogLibrary& CorLogLibrary::Get() {
  static const CorLogLibrary lib = Load();
  return lib;
}
