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
};

#endif  // CORLOG_EXPORTS_BRAND_H
