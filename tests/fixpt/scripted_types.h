// A data type access service that answers for chosen ids with records no
// registration makes (other type classes, odd slopes and biases, records that
// go missing), and passes every other id on to a stand-in data type table.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/fixpt_properties.h"
#include "standin/fixedpoint/type_table.h"

namespace korvalin::testing {

struct ScriptedType {
  FixptProperties record;
  std::int32_t sizeBytes;
  // Bit n set: the (n+1)-th property query for the id gets no record. Queries
  // after the 32nd always get it.
  std::uint32_t missingQueries;
};

// One call of the property query, as the service received it.
struct PropertyQuery {
  void *table;
  std::string blockPath;
  std::int32_t id;
  std::int32_t selector;
};

class ScriptedTypes {
 public:
  explicit ScriptedTypes(standin::DataTypeTable &table) : table_(table) {}

  void add(std::int32_t id, const ScriptedType &type) { types_[id] = type; }
  // Starts counting the answered queries afresh and forgets the queries seen.
  void restart();
  const std::vector<PropertyQuery> &queries() const { return queries_; }

  // The service over this script, with or without its parts.
  DataTypeAccess access(bool withPropertyQuery, bool withSizeOperation);

 private:
  static const void *query(void *self, const char *blockPath, std::int32_t id, std::int32_t selector);
  static std::int32_t size(void *self, std::int32_t id);

  standin::DataTypeTable &table_;
  std::map<std::int32_t, ScriptedType> types_;
  std::map<std::int32_t, std::uint32_t> asked_;
  std::vector<PropertyQuery> queries_;
};

}  // namespace korvalin::testing
