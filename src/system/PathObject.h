// A path made of a directory (backslashes, no trailing backslash) and a file name.
#ifndef CORLOG_SYSTEM_PATHOBJECT_H
#define CORLOG_SYSTEM_PATHOBJECT_H

#include "common/CStdString.h"

class PathObject {
 public:
  PathObject() = default;
  virtual ~PathObject() = default;
  PathObject(const PathObject&) = default;
  PathObject& operator=(const PathObject&) = default;

  void SetFileName(const CStdString& fileName) { fileName_ = fileName; }
  bool HasFileName() const { return !fileName_.empty(); }
  bool HasDirectory() const { return !directory_.empty(); }
  // Every "/" becomes "\" and one trailing "\" is removed.
  void SetDirectory(const CStdString& directory);
  const CStdString& GetDirectory() const { return directory_; }
  const CStdString& GetFileName() const { return fileName_; }
  // Directory, "\" and file name; the directory alone without a file name.
  CStdString FullPath() const;
  // Descends into a subfolder ("/" becomes "\"); an empty text changes nothing.
  void AppendDirectory(const CStdString& subfolder);
  // This directory without its last component, with no file name; empty when
  // the directory is empty or too long to take apart.
  PathObject ParentDirectory() const;
  // Takes a full path apart with _splitpath; false (and nothing changed) for
  // an empty or blank text, or one whose folder or file name part is longer
  // than a path part can be.
  bool SetFromFullPath(const CStdString& fullPath);
  // True when the file name is set and the full path exists.
  bool Exists() const;

 private:
  CStdString directory_;
  CStdString fileName_;
};

#endif  // CORLOG_SYSTEM_PATHOBJECT_H
