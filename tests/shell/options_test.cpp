#include "shell/options.hpp"

#include <gtest/gtest.h>

namespace gmecm::shell {
namespace {

TEST(Options, ParsesEveryOptionInBothForms) {
  std::string error;
  const auto o = ParseOptions({"--sound", "off", "--com1", "/dev/pts/3", "--com4=/dev/ttyUSB1",
                               "--lpt2", "file:/tmp/p.txt", "--serve=0.0.0.0:8080", "--version"},
                              error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->sound, peripherals::SoundMode::kOff);
  EXPECT_EQ(o->com_ports[0], "/dev/pts/3");
  EXPECT_EQ(o->com_ports[3], "/dev/ttyUSB1");
  EXPECT_EQ(o->printers[1], "file:/tmp/p.txt");
  EXPECT_EQ(o->serve, "0.0.0.0:8080");
  EXPECT_TRUE(o->show_version);
  EXPECT_FALSE(o->show_help);
}

TEST(Options, GraphicsPresenterIsAutoUnlessChosen) {
  std::string error;
  EXPECT_EQ(ParseOptions({}, error)->graphics, pictures::GraphicsMode::kAuto);
  const std::vector<std::pair<std::string, pictures::GraphicsMode>> cases = {
      {"auto", pictures::GraphicsMode::kAuto},   {"sixel", pictures::GraphicsMode::kSixel},
      {"kitty", pictures::GraphicsMode::kKitty}, {"window", pictures::GraphicsMode::kWindow},
      {"text", pictures::GraphicsMode::kText},
  };
  for (const auto& [word, mode] : cases) {
    const auto o = ParseOptions({"--graphics", word}, error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->graphics, mode) << word;
    EXPECT_EQ(ParseOptions({"--graphics=" + word}, error)->graphics, mode) << word;
  }
}

TEST(Options, MistakesAreSaidInWords) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--sound", "loud"}, "--sound takes tone, bell or off, not 'loud'"},
      {{"--com1"}, "option --com1 needs a value"},
      {{"--com5", "x"}, "unknown option '--com5'"},
      {{"--lpt1="}, "option --lpt1 needs a value"},
      {{"-x"}, "unknown option '-x'"},
      {{"--graphics", "vga"}, "--graphics takes auto, sixel, kitty, window or text, not 'vga'"},
      {{"--graphics"}, "option --graphics needs a value"},
      {{"--serve", "car:http"},
       "--serve takes [ADDR:]PORT with a port from 0 to 65535, such as 8080 or 0.0.0.0:8080, "
       "not 'car:http'"},
  };
  for (const auto& [args, words] : cases) {
    std::string error;
    EXPECT_FALSE(ParseOptions(args, error));
    EXPECT_EQ(error, words);
  }
}

}  // namespace
}  // namespace gmecm::shell
