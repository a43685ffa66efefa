// The one rule for texts entering an INI document: which section names, keys
// and values the writer can put in a file so that the reader gives back the
// very same text, and which values need one more pair of double quotes for
// that. The reader trims each line, takes "#" and ";" lines as comments, a
// line in brackets as a section line, splits a key line at its first "=",
// trims the value and drops one pair of enclosing quotes; lines end at a line
// feed and texts at a NUL.
#ifndef CORLOG_INI_ROUNDTRIP_H
#define CORLOG_INI_ROUNDTRIP_H

#include "common/CStdString.h"

class RoundTrip {
 public:
  // Why a text cannot be written so that it reads back the same.
  enum Fault {
    None = 0,
    Empty,        // an empty name or key
    LineBreak,    // CR or LF anywhere
    Nul,          // a NUL anywhere
    OuterBlank,   // white space at either end of a name or key
    EqualsSign,   // "=" in a key
    CommentMark,  // a key starting with ";" or "#"
    SectionMark,  // a key starting with "[" (only ProfileKeyFault gives it)
  };

  // The fault of a section name, or None.
  static Fault SectionNameFault(const CStdString& name);
  // The fault of a key, or None.
  static Fault KeyFault(const CStdString& key);
  // The fault of a key that enters a log from outside (a recording, the
  // conversion of a legacy log): KeyFault's, and also a key the Windows
  // profile functions would read differently from us. Uninstallers written
  // by others read the log with GetPrivateProfileSectionA and friends, which
  // take a line that starts with "[" as a section line whenever a "]"
  // follows anywhere in it ("[Setup] readme.txt=1" is the section "Setup"):
  // the key would be missing from its section, and the keys after it would
  // land in a section of its making. Every key starting with "[" is refused,
  // not only those holding a "]": a reader that takes such a line as a
  // broken section line would lose it too. The reader and writer keep such a
  // key that a file already holds, as they always did; only new texts are
  // checked here.
  // Section names need no rule of their own: the writer puts the "]" at the
  // line's end, and those functions take the name up to the line's last
  // "]", so "[a]b_Files]" is the section "a]b_Files" to them as to us.
  static Fault ProfileKeyFault(const CStdString& key);
  // A value can be written unless it holds a line break or a NUL.
  static Fault ValueFault(const CStdString& value);

  // True when the value must be written in one more pair of double quotes:
  // it has white space at either end or is itself enclosed in quotes, which
  // the reader would take away, or the line would read as a section line
  // (a key starting with "[" and a value ending with "]").
  static bool NeedsQuotes(const CStdString& key, const CStdString& value);
  // The same for texts held as characters.
  static bool NeedsQuotes(const char* key, size_t keyLength, const char* value, size_t valueLength);
  // The same, for the value alone (the key plays no part).
  static bool ValueNeedsQuotes(const CStdString& value);

  // A few words for the diagnostic lines: "holds a line break", ...
  static const char* Describe(Fault fault);
};

#endif  // CORLOG_INI_ROUNDTRIP_H
