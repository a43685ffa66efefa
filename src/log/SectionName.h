// How the log names its sections and child keys: a component, the suffix of
// an item type and, for branded components, a comma and the brand qualifier
// ("Printer_Files,Corvane_ZuzeDU"); a child key is the child component,
// qualified the same way ("Printer,Corvane_ZuzeDU").
#ifndef CORLOG_LOG_SECTIONNAME_H
#define CORLOG_LOG_SECTIONNAME_H

#include <vector>

#include "common/CStdString.h"

class SectionName {
 public:
  // The distinct suffixes of the item types, the empty one first.
  static const std::vector<CStdString>& Suffixes();

  // True when the section name is one of the component's sections: the
  // component and one of the suffixes, then either nothing (*qualified false)
  // or a comma and the qualifier, all the rest (*qualified true).
  static bool IsSectionOf(const CStdString& name, const CStdString& component, bool* qualified,
                          CStdString* qualifier);

  // Splits a child key at its first comma into the child's name and its
  // qualifier (the text up to the next comma), dropping blanks at the end of
  // each and at the start of the qualifier. No comma: no qualifier.
  static void SplitChildKey(const CStdString& key, CStdString* name, CStdString* qualifier);
};

#endif  // CORLOG_LOG_SECTIONNAME_H
