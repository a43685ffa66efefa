/*
 * Consumes the remaining text from the front, one element per call.
 */
#include "common/Tokenizer.h"

bool Tokenizer::next(CStdString& element) {
  if (options_ & kSkipLeadingBlanks) remaining_.TrimLeft();
  if (remaining_.empty()) return false;
  size_t at = remaining_.find(delimiter_);
  if (at == std::string::npos) {
    element = remaining_;
    remaining_.clear();
  } else {
    element = remaining_.substr(0, at);
    element.TrimRight();
    remaining_.erase(0, at + 1);
  }
  // After "a," nothing remains, so a trailing delimiter yields no empty last element.
  remaining_.TrimLeft();
  return true;
}
