/*
 * Passes argument lists to ParseDoctorOptions and checks the options it returns, or, for a refused
 * list, the empty result and the message in the error string.
 */
#include "shell/doctor_command.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmecm::shell {
namespace {

TEST(DoctorOptions, FlagsGiveTheirSettingsAndMistakesAreNamed) {
  std::string error;
  // Mixes both spellings, --name=value and --name value, and gives the type in capitals, though
  // the messages write lt1.
  const auto o =
      ParseDoctorOptions({"--com1=/dev/ttyUSB1", "--ecm", "LT1", "--seconds", "30"}, error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->com1, "/dev/ttyUSB1");
  EXPECT_EQ(o->ecm_type, 3.0f);
  EXPECT_EQ(o->pack_seconds, 30.0);
  const auto none = ParseDoctorOptions({}, error);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->com1.empty() && !none->ecm_type && none->pack_seconds == 10);
  EXPECT_EQ(ParseDoctorOptions({"--ecm", "165"}, error)->ecm_type, 1.0f);
  EXPECT_EQ(ParseDoctorOptions({"--ecm=730"}, error)->ecm_type, 2.0f);

  const struct {
    std::vector<std::string> args;
    // Compared as a whole with the parser's message, so a change of wording there must be made
    // here too.
    const char* error;
  } mistakes[] = {
      // The doctor checks one chosen type and tries the others itself: no auto.
      {{"--ecm", "auto"}, "--ecm takes 165, 730 or lt1, not 'auto'"},
      {{"--ecm", "8"}, "--ecm takes 165, 730 or lt1, not '8'"},
      {{"--ecm"}, "option --ecm needs a value"},
      {{"--com1="}, "option --com1 needs a value"},
      {{"--seconds", "0.5"}, "--seconds takes 1 to 600, not '0.5'"},
      {{"--full"}, "unknown option '--full' for doctor"},
  };
  for (const auto& m : mistakes) {
    // front() needs at least one argument in each row.
    SCOPED_TRACE(m.args.front());
    // Fresh for each row, so a message left by the row before cannot pass for this one's.
    std::string words;
    EXPECT_FALSE(ParseDoctorOptions(m.args, words));
    EXPECT_EQ(words, m.error);
  }
}

}  // namespace
}  // namespace gmecm::shell
