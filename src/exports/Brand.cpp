#include "exports/Brand.h"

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
  return brand;
}
