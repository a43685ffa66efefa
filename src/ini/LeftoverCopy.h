// The complete copy that a write into a held file leaves beside it ("F.new")
// until the file holds the new content, and how a reader tells it from
// anything else of that name.
//
// Only a copy that an interrupted write of this library made for this very
// file may ever replace the file. Anything else found under the name (a
// 0-byte or damaged file, one copied there by hand, an older log, a folder)
// must never replace the log. So the copy carries, after the content, the
// content it replaces (the base) and a footer: the name of the file it is
// for, the sizes and hashes of content and base, a hash of the footer itself
// and a mark. The file then tells what became of the write: it holds the
// content (the copy was applied and only its removal is left), or each of
// its bytes is the content's or the base's (the write into it was cut
// somewhere, or never began: the copy completes it), or it is anything else
// (it changed since, and the copy would roll it back: it is kept aside).
//
// The writer removes the copy only once the file holds the base again for
// certain; while the copy stays, the write counts as done.
#ifndef CORLOG_INI_LEFTOVERCOPY_H
#define CORLOG_INI_LEFTOVERCOPY_H

#include <cstdint>
#include <string>

#include "common/CStdString.h"
#include "ini/FileResult.h"

class LeftoverCopy {
 public:
  enum class Kind {
    Missing,     // nothing of that name
    Ours,        // a complete copy this library made for the file
    NotOurs,     // anything else: never to be applied
    Unreadable,  // there, but it cannot be read now: nothing can be told
  };

  struct Found {
    Kind kind = Kind::Missing;
    std::string content;  // Ours: the content the file is to hold
    std::string base;     // Ours: the content it replaces
    bool directory = false;  // NotOurs: a folder of that name
    FileResult read;         // Unreadable: the read that failed
    const char* why = "";    // NotOurs: a few words for the diagnostic line
  };

  static CStdString NameFor(const CStdString& fileName) { return fileName + ".new"; }

  // What to append to the content: the base it replaces and the footer.
  static std::string Footer(const CStdString& fileName, const std::string& content, const std::string& base);

  // Reads and checks what lies under the copy's name of the file.
  static Found Look(const CStdString& fileName);
  // Checks bytes as a copy of the file (for tests and for Look).
  static Found Parse(const CStdString& fileName, const std::string& bytes);

  // Whether our copy is to complete the file that holds these bytes now: they
  // are not the content, and each of them is the content's or the base's.
  static bool Completes(const Found& copy, const std::string& now);

  // Keeps what is not ours aside as "<copy>.unreadable-<stamp>" (a folder is
  // renamed so), so that nothing is lost unseen, then removes it from the
  // copy's name; aside names where it went. A failure leaves it where it is.
  static FileResult SetAside(const CStdString& fileName, bool directory, CStdString* aside);
};

#endif  // CORLOG_INI_LEFTOVERCOPY_H
