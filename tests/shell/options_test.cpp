#include "shell/options.hpp"

#include <gtest/gtest.h>

namespace gmecm::shell {
namespace {

TEST(Options, ParsesEveryOptionInBothForms) {
  std::string error;
  const auto o = ParseOptions({"--sound", "off", "--com1", "/dev/pts/3", "--com4=/dev/ttyUSB1",
                               "--lpt2", "file:/tmp/p.txt", "--version"},
                              error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->sound, platform::SoundMode::kOff);
  EXPECT_EQ(o->com_ports[0], "/dev/pts/3");
  EXPECT_EQ(o->com_ports[3], "/dev/ttyUSB1");
  EXPECT_EQ(o->printers[1], "file:/tmp/p.txt");
  EXPECT_TRUE(o->show_version);
  EXPECT_FALSE(o->show_help);
}

TEST(Options, MistakesAreSaidInWords) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--sound", "loud"}, "--sound takes tone, bell or off, not 'loud'"},
      {{"--com1"}, "option --com1 needs a value"},
      {{"--com5", "x"}, "unknown option '--com5'"},
      {{"--lpt1="}, "option --lpt1 needs a value"},
      {{"-x"}, "unknown option '-x'"},
  };
  for (const auto& [args, words] : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, error));
    EXPECT_EQ(error, words);
  }
}

}  // namespace
}  // namespace gmecm::shell
