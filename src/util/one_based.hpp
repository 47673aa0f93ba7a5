#pragma once
// The program numbers most of its tables from 1 (value-table slots 1-88, record slots of
// the disk buffer, form-file entries, menu items, bits 1-8 of a status byte), with entry 0
// unused or a spare, and keeps the numbers in ints. At(table, n) is entry n of such a table
// without a cast at every use. A debug build stops at an entry outside the table.

#include <cassert>
#include <cstddef>

namespace gmecm::util {

// Entry `n` of `table` (a std::array, std::vector, std::span or std::string), as a
// reference to it.
template <class Table>
constexpr decltype(auto) At(Table& table, int n) {
  assert(n >= 0 && static_cast<std::size_t>(n) < table.size());
  return table[static_cast<std::size_t>(n)];
}

}  // namespace gmecm::util
