/*
 * Compares item texts without regard to slash direction, case, or the long or short name of a
 * registry root. Matches puts both the pattern and the item through NormalForm and hands the
 * results to Glob, which compares characters exactly and so relies on that folding.
 */
#include "corlog/ItemMatch.h"

#include "common/CStdString.h"
#include "corlog/ItemCheck.h"

namespace {

const char* const kLongRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CLASSES_ROOT", "HKEY_USERS",
                                  "HKEY_CURRENT_CONFIG"};

}  // namespace

// For example, HKLM/Software//App/ becomes HKEY_LOCAL_MACHINE\Software\App, which is then folded
// in case.
std::string ItemMatch::NormalForm(const std::string& item) {
  std::string form;
  form.reserve(item.size());
  for (size_t i = 0; i < item.size(); ++i) {
    const char c = item[i] == '/' ? '\\' : item[i];
    // "\\server\share" keeps its two; elsewhere a run is one separator.
    if (c == '\\' && !form.empty() && form.back() == '\\' && form.size() != 1) continue;
    form += c;
  }
  const bool driveRoot = form.size() == 3 && form[1] == ':';
  while (form.size() > 1 && form.back() == '\\' && !driveRoot) form.pop_back();
  // The root by its long name, whichever spelling was recorded or asked for.
  HKEY root = nullptr;
  std::string shortName;
  std::string rest;
  if (ItemCheck::RegistryRoot(form, &root, &shortName, &rest)) {
    for (const char* longName : kLongRoots) {
      std::string ignoredShort;
      std::string ignoredRest;
      HKEY other = nullptr;
      if (ItemCheck::RegistryRoot(longName, &other, &ignoredShort, &ignoredRest) && other == root) {
        form = std::string(longName) + (form.find('\\') == std::string::npos ? "" : "\\" + rest);
        break;
      }
    }
  }
  for (char& c : form) c = CStdString::FoldChar(c);
  return form;
}

bool ItemMatch::Matches(const std::string& pattern, const std::string& item) {
  std::string wanted = NormalForm(pattern);
  // Text without wildcards matches anywhere in the item: app is tried as *app*.
  if (pattern.find_first_of("*?") == std::string::npos) wanted = "*" + wanted + "*";
  const std::string text = NormalForm(item);
  return Glob(wanted.c_str(), text.c_str());
}

// Backtracks to the last "*" only: linear in practice, never exponential.
bool ItemMatch::Glob(const char* pattern, const char* text) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*text != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = text;
    } else if (*pattern == '?' || *pattern == *text) {
      ++pattern;
      ++text;
    } else if (star != nullptr) {
      // The last star takes in one more character and matching starts again behind it: for *ab on
      // aab, the mismatch at the second a resumes there and succeeds.
      pattern = star + 1;
      text = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}
