// The brand rule: a caller's brand text becomes the qualifier appended to the
// section names of branded components.
#ifndef CORLOG_EXPORTS_BRAND_H
#define CORLOG_EXPORTS_BRAND_H

#include "common/CStdString.h"

class Brand {
 public:
  // The qualifier of the first brand of the table equal to the text (without
  // regard to case); any other text, the empty one included, unchanged.
  static CStdString GetBrandQualifier(const CStdString& brand);
  // The other way round, for people: the brand a qualifier stands for
  // ("Corvane_ZuzeDU" is "Corvane"; "OEM_ZuzeDU", which "Generic" also gives,
  // is "OEM"); any other qualifier is the brand text itself, unchanged.
  static CStdString GetBrandName(const CStdString& qualifier);
};

#endif  // CORLOG_EXPORTS_BRAND_H
