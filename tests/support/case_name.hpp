#pragma once
// Names for the cases of a parameterised suite, so that CTest and --gtest_filter can pick
// one (`ctest -R 'ColourCodes.ChangeColoursAndVanish/BlinkOnAndOff$'`). Without them a
// case is known by its number, or by a dump of its bytes.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace gmecm::test {

// A text as a case name: letters and digits kept, every other character an underscore
// ("KLEUR.TAB" is KLEUR_TAB).
inline std::string AsCaseName(std::string_view text) {
  std::string name;
  for (const char c : text) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name += alnum ? c : '_';
  }
  return name;
}

// The generator for cases that carry their own `name` (letters and digits):
//   INSTANTIATE_TEST_SUITE_P(Cases, Frames, ::testing::Values(...), test::CaseName());
struct CaseName {
  template <class Case>
  std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
    return std::string(info.param.name);
  }
};

}  // namespace gmecm::test
