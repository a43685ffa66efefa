// What `owner` answers: for each item or pattern asked for, every recorded
// item of every component (under each of its brands) that it names, compared
// in ItemMatch's normal form so that any spelling of a path or registry root
// finds the item as it was recorded.
#ifndef CORLOG_TOOLS_CORLOG_OWNERSEARCH_H
#define CORLOG_TOOLS_CORLOG_OWNERSEARCH_H

#include <cstddef>
#include <string>
#include <vector>

#include "corlog/LogCatalog.h"

struct OwnerHit {
  std::string component;
  std::string qualifier;  // empty: recorded without a brand (or shared)
  size_t kind;            // index into kItemKinds
  std::string item;       // as the log holds it
};

struct OwnerQuery {
  std::string text;
  bool pattern = false;  // --match: "*" and "?" stand for characters
  std::vector<OwnerHit> owners;
};

class OwnerSearch {
 public:
  // The query's owners, in the order of the log.
  static void Find(const std::vector<CatalogEntry>& entries, OwnerQuery& query);
};

#endif  // CORLOG_TOOLS_CORLOG_OWNERSEARCH_H
