#include "plotter/log_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.hpp"

namespace gmecm::plotter {
namespace {

TEST(LogFile, NameAsTypedElseTheOneFileThatMatchesIgnoringCase) {
  test::TempDir dir;
  for (const char* name : {"GM122101.csv", "Run.csv", "run.CSV", "both.csv", "BOTH.csv"})
    std::ofstream(dir / name) << "x";
  std::filesystem::create_directory(dir / "gm122102.csv");  // a folder is not a log
  std::filesystem::create_directory(dir / "old");
  std::ofstream(dir / "old" / "GM010101.csv") << "x";

  const struct {
    const char* typed;
    const char* found;  // nullptr: not found
  } cases[] = {
      {"GM122101.csv", "GM122101.csv"},
      {"GM122101.CSV", "GM122101.csv"},  // as the name was once upper-cased
      {"gm122101.csv", "GM122101.csv"},
      {"both.csv", "both.csv"},
      {"BOTH.csv", "BOTH.csv"},
      {"Both.csv", nullptr},  // two files differ only in case: neither is the one
      {"RUN.csv", nullptr},
      {"gm122102.csv", nullptr},
      {"GM122103.csv", nullptr},
      {"old/gm010101.CSV", "old/GM010101.csv"},
      {"missing/GM122101.csv", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const auto found = FindLogFile(dir.path(), c.typed);
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.typed << " gave " << found->string();
    } else {
      ASSERT_TRUE(found.has_value()) << c.typed;
      EXPECT_EQ(*found, dir.path() / c.found) << c.typed;
    }
  }
}

}  // namespace
}  // namespace gmecm::plotter
