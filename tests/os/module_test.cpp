#include "os/module.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace gmecm::os {
namespace {

std::string LoadFails(std::string_view file, const char* symbol) {
  try {
    ModuleEntry(file, symbol);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "loaded";
}

// A module is looked for beside the installed binary, then in the build; what cannot be
// found or has no such entry point is said with the places tried or the loader's reason.
TEST(Module, AModuleNotThereOrWithoutTheEntryIsSaid) {
  const std::vector<std::filesystem::path> paths = ModulePaths("gmecm-none.so");
  ASSERT_EQ(paths.size(), 2U);
  EXPECT_EQ(paths[1], std::filesystem::path(GMECM_BUILD_DIR) / "src/gmecm-none.so");
  EXPECT_EQ(LoadFails("gmecm-none.so", "Entry"), "the module gmecm-none.so was not found (" +
                                                     paths[0].string() + ", " + paths[1].string() +
                                                     ")");
#if GMECM_HAS_SIXEL
  const std::string said = LoadFails("gmecm-sixel.so", "GmecmNoSuchEntry");
  EXPECT_EQ(said.rfind("cannot load gmecm-sixel.so: ", 0), 0U) << said;
  EXPECT_NE(said.find("GmecmNoSuchEntry"), std::string::npos) << said;
  // Loaded again, the module is the one loaded: the same entry point.
  EXPECT_EQ(ModuleEntry("gmecm-sixel.so", "GmecmEncodeSixel"),
            ModuleEntry("gmecm-sixel.so", "GmecmEncodeSixel"));
#endif
}

}  // namespace
}  // namespace gmecm::os
