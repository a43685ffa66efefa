// CorLog loaded at run time, with every export resolved by name
// (LoadLibraryA/GetProcAddress on Windows, dlopen/dlsym elsewhere).
#ifndef CORLOG_TESTS_EXPORTS_CORLOGLIBRARY_H
#define CORLOG_TESTS_EXPORTS_CORLOGLIBRARY_H

#include <cstdint>
#include <string>
#include <vector>

#include "CorLog.h"

struct CorLogLibrary {
  decltype(&::AddFile) AddFile = nullptr;
  decltype(&::AddDirectory) AddDirectory = nullptr;
  decltype(&::AddRegistry) AddRegistry = nullptr;
  decltype(&::AddWholeRegistryKey) AddWholeRegistryKey = nullptr;
  decltype(&::AddAnyItem) AddAnyItem = nullptr;
  decltype(&::AddDriverName) AddDriverName = nullptr;
  decltype(&::AddDriverNameEx) AddDriverNameEx = nullptr;
  decltype(&::GetAllDriverNames) GetAllDriverNames = nullptr;
  decltype(&::GetAllDriverNamesEx) GetAllDriverNamesEx = nullptr;
  decltype(&::IsInstalled) IsInstalled = nullptr;
  decltype(&::CorLogFree) CorLogFree = nullptr;
  decltype(&::GetDllVersion) GetDllVersion = nullptr;
  decltype(&::GetLogFile) GetLogFile = nullptr;
  decltype(&::SetLogFile) SetLogFile = nullptr;
  decltype(&::DetectLogFile) DetectLogFile = nullptr;
  decltype(&::FindLogFile) FindLogFile = nullptr;
  decltype(&::GetItemStatus) GetItemStatus = nullptr;
  decltype(&::SetItemStatus) SetItemStatus = nullptr;
  // The wide forms.
  decltype(&::AddFileW) AddFileW = nullptr;
  decltype(&::AddDirectoryW) AddDirectoryW = nullptr;
  decltype(&::AddRegistryW) AddRegistryW = nullptr;
  decltype(&::AddWholeRegistryKeyW) AddWholeRegistryKeyW = nullptr;
  decltype(&::AddAnyItemW) AddAnyItemW = nullptr;
  decltype(&::AddDriverNameW) AddDriverNameW = nullptr;
  decltype(&::AddDriverNameExW) AddDriverNameExW = nullptr;
  decltype(&::IsInstalledW) IsInstalledW = nullptr;
  decltype(&::GetAllDriverNamesW) GetAllDriverNamesW = nullptr;
  decltype(&::GetAllDriverNamesExW) GetAllDriverNamesExW = nullptr;

  // Loaded once per process; the names that could not be resolved are listed.
  static const CorLogLibrary& Get();
  std::vector<std::string> missing;
  std::string loadError;

  // A text argument given as a string number.
  static const char* StringNumber(unsigned id) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(id));
  }
  static const CORLOG_WCHAR* StringNumberW(unsigned id) {
    return reinterpret_cast<const CORLOG_WCHAR*>(static_cast<uintptr_t>(id));
  }
};

#endif  // CORLOG_TESTS_EXPORTS_CORLOGLIBRARY_H
