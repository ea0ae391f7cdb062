// How the block reads element (1,1) of a sparse dialog parameter, for the
// block and for every program that shows what the block read (the hosts'
// effective parameters). Plain index arrays: the contract sees no host.
#pragma once

#include <cstddef>
#include <optional>

namespace korvalin {

// Where a sparse array keeps its element (1,1), from its row indices and
// its column starts (mxGetIr, mxGetJc): the position in its data of its
// first stored element when that lies in row 1 of column 1; none when
// element (1,1) is not stored, which reads as 0, or the arrays are missing.
template <typename Index>
constexpr std::optional<std::size_t> sparseFirstElementPosition(const Index *rows, const Index *columnStarts) {
  if (rows == nullptr || columnStarts == nullptr) return std::nullopt;
  if (columnStarts[1] <= columnStarts[0] || rows[columnStarts[0]] != 0) return std::nullopt;
  return static_cast<std::size_t>(columnStarts[0]);
}

}  // namespace korvalin
