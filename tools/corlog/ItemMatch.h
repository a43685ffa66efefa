// How `owner` compares what a support engineer types with what the log
// holds. Setups record the same path in many spellings ("C:/App/x.exe",
// "c:\app\\x.exe", "C:\App\"), and registry paths under either root name
// ("hklm\..." for "HKEY_LOCAL_MACHINE\..."); an answer that depends on the
// spelling is no answer. Both sides are brought to one normal form for the
// comparison only: the log's bytes are never changed, and what is printed
// is the item as recorded.
//
// The normal form: "/" read as "\", a run of separators as one (the "\\" that
// starts a network path stays), a separator at the end dropped (not the one
// of a drive root, "C:\"), a registry root by its long name, and the letters
// A to Z lowered as the log itself folds names (other letters stay as they
// are: the log tells "Ü" from "ü").
#ifndef CORLOG_TOOLS_CORLOG_ITEMMATCH_H
#define CORLOG_TOOLS_CORLOG_ITEMMATCH_H

#include <string>

class ItemMatch {
 public:
  static std::string NormalForm(const std::string& item);

  // Whether the pattern matches the whole item, both in the normal form: "*"
  // stands for any run of characters (separators included), "?" for any one
  // character. A pattern with neither matches every item that holds it, as
  // "*PATTERN*" would ("studio.exe" finds "C:\Fennel\studio.exe").
  static bool Matches(const std::string& pattern, const std::string& item);

 private:
  static bool Glob(const char* pattern, const char* text);
};

#endif  // CORLOG_TOOLS_CORLOG_ITEMMATCH_H
