// An open registry key that closes itself: the one owner of a key handle from
// where it is opened to the end of its scope. A key it does not own (a
// predefined root, a root another object keeps) is held without closing it.
#ifndef CORLOG_SYSTEM_REGKEY_H
#define CORLOG_SYSTEM_REGKEY_H

#include "winapi/WinApi.h"

class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY key, bool owned = true) : key_(key), owned_(owned) {}
  ~RegKey() { Reset(); }
  RegKey(RegKey&& other) noexcept : key_(other.key_), owned_(other.owned_) { other.key_ = nullptr; }
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  HKEY Get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }
  // A view of the same key that never closes it; this one stays the owner.
  RegKey Borrow() const { return RegKey(key_, false); }

  // Closes the held key (when owned) and holds none.
  void Reset();
  // Closes the held key and gives the place for a call to store a new one in,
  // which this object then owns: RegOpenKeyExA(root, path, 0, access, key.Receive()).
  HKEY* Receive();

 private:
  HKEY key_ = nullptr;
  bool owned_ = true;
};

#endif  // CORLOG_SYSTEM_REGKEY_H
