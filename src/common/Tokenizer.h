// Splits a text into the elements between one delimiter character.
#ifndef CORLOG_COMMON_TOKENIZER_H
#define CORLOG_COMMON_TOKENIZER_H

#include "common/CStdString.h"

class Tokenizer {
 public:
  // Option: drop white space at the start of the remaining text before each element.
  static constexpr unsigned kSkipLeadingBlanks = 2;

  Tokenizer(const CStdString& text, char delimiter, unsigned options = 0)
      : remaining_(text), delimiter_(delimiter), options_(options) {}

  // The next element; false when nothing remains. An element that ends at a
  // delimiter loses its trailing white space; the last one keeps it.
  bool next(CStdString& element);

 private:
  CStdString remaining_;
  char delimiter_;
  unsigned options_;
};

#endif  // CORLOG_COMMON_TOKENIZER_H
