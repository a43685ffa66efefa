// Which files of a folder exist whose names begin with a given prefix, from
// one listing of the folder. A lookup of a name that is not there costs a
// scan of the whole folder on some systems; one listing answers for every
// name with that prefix at the cost of one scan.
// Under Wine: GetAllDriverNamesEx at 16,000 drivers 1.33-1.35x its floor, 2.01-2.07x with a lookup per name.
#ifndef CORLOG_INI_FOLDERLISTING_H
#define CORLOG_INI_FOLDERLISTING_H

#include <vector>

#include "common/CStdString.h"

class FolderListing {
 public:
  // Lists nothing: every file may exist.
  FolderListing() = default;
  // Lists the files in that folder (ended by a backslash) whose names begin
  // with the prefix, compared case-insensitively.
  FolderListing(const CStdString& folder, const CStdString& prefix);

  // True when the listing answers for the file: it lies in the listed folder,
  // its name begins with the prefix, and the listing was made whole.
  bool Covers(const CStdString& path) const;
  // False only when the listing answers for the file and did not find it.
  bool MayExist(const CStdString& path) const;

  // The folder part of a path, up to and with its last backslash or slash
  // (empty when it has none), and the name after it.
  static CStdString FolderOf(const CStdString& path);
  static CStdString NameOf(const CStdString& path);

 private:
  CStdString folder_;
  CStdString prefix_;
  bool complete_ = false;
  std::vector<CStdString> names_;
};

#endif  // CORLOG_INI_FOLDERLISTING_H
