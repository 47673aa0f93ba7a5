/*
 * Checks the command line parser through its return value and its error string. Accepted arguments
 * must give a result whose fields hold the parsed values, and refused ones a result that tests
 * false, with the exact sentence for the user left in the string passed by reference. The last
 * test reads the version text against the build's GMECM_HAS_ macros, so what it expects changes
 * with the build configuration.
 */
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
  // The port number in the option is one higher than the array index: --com1 fills com_ports[0],
  // --com4 fills com_ports[3], and --lpt2 below fills printers[1].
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

TEST(Options, ReplayTakesALogAndASpeed) {
  std::string error;
  const auto plain = ParseOptions({"--replay", "GM010301.csv"}, error);
  ASSERT_TRUE(plain) << error;
  EXPECT_EQ(plain->replay, "GM010301.csv");
  EXPECT_EQ(plain->replay_speed, 1);
  const auto fast = ParseOptions({"--replay=drive.csv", "--speed=0.25"}, error);
  ASSERT_TRUE(fast) << error;
  EXPECT_EQ(fast->replay, "drive.csv");
  // 0.25 is a power of two, which binary floating point holds exactly, so an equality check
  // without a tolerance is sound here.
  EXPECT_EQ(fast->replay_speed, 0.25);
  EXPECT_EQ(ParseOptions({}, error)->replay, "");
}

TEST(Options, MistakesAreSaidInWords) {
  // The sentences are compared whole, so a changed wording in the parser must be changed here too.
  // An equals sign with nothing after it counts as a missing value, a number must fill its whole
  // word ("2x" is refused), and --speed is refused without --replay even when its value is in
  // range.
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"--sound", "loud"}, "--sound takes tone, bell or off, not 'loud'"},
      {{"--com1"}, "option --com1 needs a value"},
      {{"--com5", "x"}, "unknown option '--com5'"},
      {{"--lpt1="}, "option --lpt1 needs a value"},
      {{"-x"}, "unknown option '-x'"},
      {{"--graphics", "vga"}, "--graphics takes auto, sixel, kitty, window or text, not 'vga'"},
      {{"--graphics"}, "option --graphics needs a value"},
      {{"--replay"}, "option --replay needs a value"},
      {{"--speed", "2"}, "--speed goes with --replay LOG.csv"},
      {{"--replay", "a.csv", "--speed", "fast"},
       "--speed takes a number from 0.0625 to 64, not 'fast'"},
      {{"--replay", "a.csv", "--speed=100"}, "--speed takes a number from 0.0625 to 64, not '100'"},
      {{"--replay", "a.csv", "--speed", "2x"},
       "--speed takes a number from 0.0625 to 64, not '2x'"},
      {{"--serve", "car:http"},
       "--serve takes [ADDR:]PORT with a port from 0 to 65535, such as 8080 or 0.0.0.0:8080, "
       "not 'car:http'"},
  };
  for (const auto& [args, words] : cases) {
    // A fresh string for each case keeps the words of an earlier mistake from passing for this
    // one.
    std::string error;
    EXPECT_FALSE(ParseOptions(args, error));
    EXPECT_EQ(error, words);
  }
}

}  // namespace
// --version names what the build was made without, and only that.
TEST(Options, VersionSaysWhatTheBuildIsWithout) {
  const std::string text = VersionText();
  EXPECT_TRUE(text.starts_with("gmecm ")) << text;
  const struct {
    bool has;
    const char* words;
  } parts[] = {{GMECM_HAS_SOUND != 0, "sound (ALSA"},
               {GMECM_HAS_SIXEL != 0, "sixel pictures (libsixel)"},
               {GMECM_HAS_WINDOW != 0, "the picture window (SDL2)"},
               {GMECM_HAS_SERVE != 0, "the web dashboard (Boost.Beast)"}};
  bool all = true;
  for (const auto& part : parts) {
    // Both sides are booleans: with a part built in, its words must be absent (true == true);
    // without it they must be found (false == false).
    EXPECT_EQ(text.find(part.words) == std::string::npos, part.has) << text;
    all = all && part.has;
  }
  // One missing part is enough to make `all` false, and then the phrase must appear.
  EXPECT_EQ(text.find("built without") == std::string::npos, all) << text;
}

}  // namespace gmecm::shell
