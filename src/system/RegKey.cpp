/*
 * Closes an owned key before its handle is replaced by move assignment, Reset() or a new open
 * through Receive().
 */
#include "system/RegKey.h"

#include <utility>

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) {
    Reset();
    key_ = std::exchange(other.key_, nullptr);
    owned_ = other.owned_;
  }
  return *this;
}

void RegKey::Reset() {
  if (key_ != nullptr && owned_) RegCloseKey(key_);
  key_ = nullptr;
  owned_ = true;
}

HKEY* RegKey::Receive() {
  Reset();
  return &key_;
}
