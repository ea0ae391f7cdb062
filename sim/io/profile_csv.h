// A signal given per step from CSV, for a reference profile or a load
// disturbance: a header naming the column NAME (one signal for every
// element) or NAME0..NAME{n-1} (one per element) and at most one time
// column, t or time, which is read and left unused; then one row of finite
// real values per step. Empty lines are skipped. Read whole into memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin::sim {

struct ProfileTable {
  std::string source;                        // the file's name for messages ("<stdin>" for "-")
  std::size_t columns = 0;                   // 1 for NAME, n for NAME0..NAME{n-1}
  bool perElement = false;                   // NAME0.. rather than NAME
  std::vector<std::vector<double>> rows;     // rows[k][column]

  std::size_t steps() const { return rows.size(); }
  // The value of element i at step k (k < steps()); one column serves every element.
  double at(std::int64_t k, std::size_t i) const {
    return rows[static_cast<std::size_t>(k)][perElement ? i : 0];
  }
};

// Reads the file ("-": standard input). Throws UsageError starting with
// `option` and "file:line:column: " for a header without the columns, an
// unknown or duplicate column, a field that is not a finite real, or a row
// with fewer or more fields than the header.
ProfileTable readProfile(const std::string &path, std::string_view option, std::string_view name);

}  // namespace korvalin::sim
