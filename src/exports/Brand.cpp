/*
 * Translates between brand texts and qualifiers through one table, searched forwards for the
 * qualifier and backwards for the brand.
 */
#include "exports/Brand.h"

#include <cstddef>

namespace {

struct BrandRow {
  const char* brand;
  const char* qualifier;
};

const BrandRow kBrands[] = {
    {"Corvane", "Corvane_ZuzeDU"}, {"Generic", "OEM_ZuzeDU"}, {"OEM", "OEM_ZuzeDU"},
    {"ZEB", "ZEB_ZuzeDU"},         {"TARN", "TARN_ZuzeDU"},
};

}  // namespace

CStdString Brand::GetBrandQualifier(const CStdString& brand) {
  for (const BrandRow& row : kBrands)
    if (brand.EqualsNoCase(row.brand)) return row.qualifier;
  // A text that is already a qualifier matches no brand, so converting it again changes nothing.
  return brand;
}

// The index is tested before it is decremented: the body sees 4 down to 0.
CStdString Brand::GetBrandName(const CStdString& qualifier) {
  // From the end, so that "OEM_ZuzeDU" meets "OEM" before "Generic".
  for (size_t i = sizeof(kBrands) / sizeof(kBrands[0]); i-- > 0;)
    if (qualifier.EqualsNoCase(kBrands[i].qualifier)) return kBrands[i].brand;
  return qualifier;
}
