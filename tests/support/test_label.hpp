#pragma once
// The label CTest runs a test under (tests/CMakeLists.txt gives each test one and tells it
// in GMECM_TEST_LABEL): unit, link, e2e or terminal. The helpers that start something
// slower than the fast set may run (the virtual ECM, a program, an X server) ask for the
// labels that allow it, so a test listed under the wrong one fails at once instead of
// slowing the fast set down or hanging in it.

#include <cstdlib>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace gmecm::test {

// The test's label; empty when the test binary runs by hand (nothing is checked then).
inline std::string TestLabel() {
  const char* label = std::getenv("GMECM_TEST_LABEL");
  return label != nullptr ? label : "";
}

// Throws, saying what to change, when the test's label is none of `allowed`; `what` is what
// the test was about to do ("starts the virtual ECM").
inline void RequireLabel(std::string_view what, std::initializer_list<std::string_view> allowed) {
  const std::string label = TestLabel();
  if (label.empty()) return;
  std::string names;
  for (const std::string_view name : allowed) {
    if (name == label) return;
    names += (names.empty() ? "" : " or ") + std::string(name);
  }
  throw std::logic_error("this test " + std::string(what) + ", which a " + label +
                         " test may not: list it under " + names + " in tests/CMakeLists.txt");
}

}  // namespace gmecm::test
