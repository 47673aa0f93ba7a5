/*
 * Checks how the log command's arguments are read. ParseLogOptions gives back a set of options, or
 * nothing and a sentence in the caller's error string, and the tests compare either result, down
 * to the exact wording the user reads. ParseDuration, which turns a duration's text into seconds,
 * is tested on its own.
 */
#include "shell/headless_log.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmecm::shell {
namespace {

TEST(LogOptions, FlagsGiveTheirSettingsAndMistakesAreNamed) {
  std::string error;
  // Both ways of giving a value are mixed in one call, as the next argument and after an equals
  // sign. 15m must come out as 15 * 60 = 900 seconds, and lt1 as type 3.
  const auto o = ParseLogOptions({"--com1", "/dev/ttyUSB0", "--ecm", "lt1", "--update=0.05",
                                  "--full", "--dir", "/var/log/gmecm", "--for", "15m"},
                                 error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->com1, "/dev/ttyUSB0");
  EXPECT_EQ(o->ecm_type, 3.0f);
  EXPECT_EQ(o->update, 0.05f);
  EXPECT_EQ(o->log_size, 1.0f);
  EXPECT_EQ(o->dir, "/var/log/gmecm");
  EXPECT_EQ(o->duration, 900.0);

  const auto none = ParseLogOptions({}, error);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->ecm_type || none->update || none->log_size || none->duration);
  EXPECT_EQ(ParseLogOptions({"--brief"}, error)->log_size, 0.0f);
  EXPECT_EQ(ParseLogOptions({"--ecm", "165"}, error)->ecm_type, 1.0f);
  EXPECT_EQ(ParseLogOptions({"--ecm=730"}, error)->ecm_type, 2.0f);
  // auto and a number exclude each other: here the later auto clears the 730's 2, and in the next
  // check the later lt1 clears auto.
  const auto found = ParseLogOptions({"--ecm", "730", "--ecm", "auto"}, error);
  EXPECT_TRUE(found->ecm_auto && !found->ecm_type) << "the last --ecm counts";
  EXPECT_FALSE(ParseLogOptions({"--ecm", "auto", "--ecm", "lt1"}, error)->ecm_auto);
  // The ends of the ranges are in them.
  EXPECT_EQ(ParseLogOptions({"--update", "30"}, error)->update, 30.0f);
  // 8760 hours is 365 days, or 31,536,000 seconds.
  EXPECT_EQ(ParseLogOptions({"--for", "8760h"}, error)->duration, 8760.0 * 3600);

  const struct {
    std::vector<std::string> args;
    const char* error;
  } mistakes[] = {
      {{"--ecm", "8"}, "--ecm takes 165, 730, lt1 or auto, not '8'"},
      // A flag takes what the settings page allows, and its words say so (not DEFAULT.DAT's
      // clamp, later, blaming the file).
      {{"--update", "-1"}, "--update takes seconds from 0.05 to 30, not '-1'"},
      {{"--update", "0"}, "--update takes seconds from 0.05 to 30, not '0'"},
      {{"--update=0.04"}, "--update takes seconds from 0.05 to 30, not '0.04'"},
      {{"--update", "31"}, "--update takes seconds from 0.05 to 30, not '31'"},
      {{"--update", "fast"}, "--update takes seconds from 0.05 to 30, not 'fast'"},
      {{"--for", "10 minutes"},
       "--for takes a duration such as 90, 90s, 15m or 2h, not '10 minutes'"},
      {{"--for", "0"}, "--for takes a duration above 0 and up to 8760h, not '0'"},
      {{"--for", "-5m"}, "--for takes a duration above 0 and up to 8760h, not '-5m'"},
      {{"--for", "1e300"}, "--for takes a duration above 0 and up to 8760h, not '1e300'"},
      {{"--com1"}, "option --com1 needs a value"},
      {{"--sound", "off"}, "unknown option '--sound' for log"},
  };
  for (const auto& m : mistakes) {
    SCOPED_TRACE(m.args.front());
    // A fresh string for each row, so that a sentence left by an earlier mistake cannot satisfy
    // the comparison.
    std::string words;
    EXPECT_FALSE(ParseLogOptions(m.args, words));
    EXPECT_EQ(words, m.error);
  }
}

TEST(LogOptions, DurationsTakeSecondsMinutesOrHours) {
  const struct {
    const char* text;
    std::optional<double> seconds;
  } cases[] = {{"20", 20.0},         {"20s", 20.0},         {"1.5m", 90.0},      {"2h", 7200.0},
               {"0", std::nullopt},  {"-5", std::nullopt},  {"m", std::nullopt}, {"", std::nullopt},
               {"5d", std::nullopt}, {"inf", std::nullopt}, {"1e3", 1000.0}};
  // Comparing optionals checks refusal and value at once: 1.5m must give 90, while 5d, whose unit
  // is not known, must equal nullopt and not 5.
  for (const auto& c : cases) EXPECT_EQ(ParseDuration(c.text), c.seconds) << c.text;
}

}  // namespace
}  // namespace gmecm::shell
