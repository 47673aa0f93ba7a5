#pragma once
// The tests of an arm64 build run on another machine under qemu's user mode
// (scripts/arm64.sh; cmake/aarch64-linux-gnu.cmake sets GMECM_QEMU_USER=1 for them). That
// emulates the system calls of a program, not every one of them as the kernel gives them:
// a test that needs what it lacks says so and is skipped there.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace gmecm::test {

inline bool UnderQemuUser() {
  const char* value = std::getenv("GMECM_QEMU_USER");
  return value != nullptr && std::string_view(value) == "1";
}

}  // namespace gmecm::test

#define SKIP_UNDER_QEMU_USER(why) \
  if (::gmecm::test::UnderQemuUser()) GTEST_SKIP() << "qemu's user mode: " << (why)
