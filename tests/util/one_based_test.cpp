/*
 * Checks that At(table, n) gives a reference to index n, without a shift, in arrays, vectors,
 * strings and spans. Entry 0 stays reachable, so a table numbered from one needs one extra
 * element.
 */
#include "util/one_based.hpp"

#include <gtest/gtest.h>

#include <array>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace gmecm::util {
namespace {

TEST(OneBased, AtReadsAndWritesTheEntryOfThatNumberInAnyTable) {
  std::array<float, 89> values{};
  std::vector<std::array<float, 26>> records(3);
  std::string text = "abcd";
  At(values, 88) = 2.5f;
  At(At(records, 2), 25) = 7;
  At(text, 1) = 'z';
  EXPECT_EQ(values[88], 2.5f);
  EXPECT_EQ(records[2][25], 7);
  EXPECT_EQ(text, "azcd");
  const std::span<const float> view(values);
  static_assert(std::is_same_v<decltype(At(view, 88)), const float&>);
  // Equal addresses show that At refers to the element itself and not to a copy.
  EXPECT_EQ(&At(view, 88), &values[88]);
}

#ifndef NDEBUG
TEST(OneBasedDeathTest, ADebugBuildStopsAtAnEntryOutsideTheTable) {
  std::array<int, 9> bit_work{};
  // Nine elements end at index 8, so 9 is the first number outside.
  EXPECT_DEATH(At(bit_work, 9), "table.size");
  EXPECT_DEATH(At(bit_work, -1), "n >= 0");
}
#endif

}  // namespace
}  // namespace gmecm::util
