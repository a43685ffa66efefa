#include "corlog/OwnerSearch.h"

#include "corlog/ItemMatch.h"

void OwnerSearch::Find(const std::vector<CatalogEntry>& entries, OwnerQuery& query) {
  const std::string wanted = ItemMatch::NormalForm(query.text);
  for (const CatalogEntry& entry : entries) {
    for (const CatalogGroup& group : entry.groups) {
      for (const CatalogItem& item : group.items) {
        const bool hit =
            query.pattern ? ItemMatch::Matches(query.text, item.text) : ItemMatch::NormalForm(item.text) == wanted;
        if (hit) query.owners.push_back({entry.name, group.qualifier, item.kind, item.text});
      }
    }
  }
}
