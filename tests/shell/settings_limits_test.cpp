// Settings files holding values the settings page cannot set.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "config/settings.hpp"
#include "shell/load_forms.hpp"
#include "shell/settings_editor.hpp"
#include "shell/startup.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::shell {
namespace {

using config::Settings;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct LimitCase {
  float Settings::*field;
  float stored;
  float read;        // what the program works with
  const char* name;  // the name the message gives; null when the value is left alone
};

TEST(SettingsLimits, EveryValueAFileCanHoldReadsAsTheNearestOneThePageAllows) {
  const LimitCase cases[] = {
      {&Settings::UpdateTime, 1e9f, 30, "Update time"},
      {&Settings::UpdateTime, kInf, 30, "Update time"},
      {&Settings::UpdateTime, -kInf, 0.05f, "Update time"},
      {&Settings::UpdateTime, kNaN, 0.05f, "Update time"},
      {&Settings::UpdateTime, 0, 0.05f, "Update time"},
      {&Settings::UpdateTime, 0.33f, 0.33f, nullptr},  // off the ladder but within the limits
      {&Settings::BaudRate, 1e7f, 9600, "Baud Rate"},
      {&Settings::BaudRate, 0, 6784, "Baud Rate"},
      {&Settings::DiskBufferSize, 0, 1, "Size of disk buffer (data pts)"},
      {&Settings::DiskBufferSize, 1e9f, 50, "Size of disk buffer (data pts)"},
      {&Settings::DiskBufferSize, kNaN, 1, "Size of disk buffer (data pts)"},
      {&Settings::VssFactor, -1, 0.5f, "VSS correction factor"},
      {&Settings::VehicleWeight, kInf, 8000, "Vehicle combined weight, lbs"},
      {&Settings::ComPort, 9, 4, "Com port number"},
      {&Settings::EcmType, 2.4f, 2.4f, nullptr},  // the ECM 730 as everywhere
      // Two-way fields read whatever is not their one way as the other, as they are.
      {&Settings::LogSize, 7, 7, nullptr},
      {&Settings::DatalogMode, -kInf, -kInf, nullptr},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored << " as " << c.read);
    test::ProgramFixture f;
    Settings stored = f.Defaults();
    stored.*c.field = c.stored;
    f.StoreSettings(stored);
    f.StoreForms(2);
    f.StoreForms(1);
    f.StoreForms(3);
    SetConstants(f.program);
    const std::string problems = f.LoadFormsAndOpenLog();
    EXPECT_EQ(f.program.settings.*c.field, c.read);
    if (c.name == nullptr) {
      EXPECT_EQ(problems, "");
      continue;
    }
    EXPECT_EQ(problems, std::string("DEFAULT.DAT holds settings the settings page cannot set;\r"
                                    "the nearest values it allows are used for:\r") +
                            c.name + ".");
    // Said once: reading the same file again says nothing more.
    EXPECT_EQ(f.LoadFormsAndOpenLog(), "");
    EXPECT_EQ(f.program.settings.*c.field, c.read);
  }
}

TEST(SettingsLimits, ManyNamesGoOnLinesThatFitABoxAndNoSettingsStoredIsLeftAlone) {
  Settings s;
  s.EcmType = 1;
  s.UpdateTime = kNaN;
  const std::vector<std::string> names = KeepSettingsInLimits(s);
  // All zeros but the type: every number field but the type is below its limits.
  EXPECT_EQ(names.size(), 9u);
  const std::string text = SettingsLimitsText(names);
  std::size_t start = 0;
  for (std::size_t end = text.find('\r'); start != std::string::npos;
       start = end == std::string::npos ? end : end + 1, end = text.find('\r', start)) {
    const std::string line = text.substr(start, end == std::string::npos ? end : end - start);
    EXPECT_LE(line.size(), 62u) << line;
  }
  EXPECT_EQ(s.UpdateTime, 0.05f);

  Settings empty;  // a file with no settings stored: the page starts from the defaults
  empty.UpdateTime = 1e9f;
  EXPECT_TRUE(KeepSettingsInLimits(empty).empty());
  EXPECT_EQ(empty.UpdateTime, 1e9f);
}

}  // namespace
}  // namespace gmecm::shell
