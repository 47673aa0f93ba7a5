// The real binary on a pseudo-terminal: the live pages 1, 2 and 4 through the shipped form
// files, against the virtual ECM of each type and offline, from the main menu and back.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "config/settings.hpp"
#include "platform/clock.hpp"
#include "support/emulator.hpp"
#include "support/link_bench.hpp"
#include "support/pty.hpp"
#include "support/temp_dir.hpp"
#include "support/vterm_screen.hpp"
#include "uikit/colours.hpp"

namespace gmecm {
namespace {

// The settled files of a program set up for `ecm_type`, in ECM mode or offline.
void StoreFiles(const test::TempDir& dir, float ecm_type, bool offline) {
  const platform::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = ecm_type;
  settings.EcmMode = offline ? 1 : 0;
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  test::WriteBytes(dir / uikit::kColourFileName, uikit::EncodeColourFile(uikit::kDefaultColours));
}

struct Session {
  Session(const test::TempDir& dir, const std::vector<std::string>& extra)
      : program(Args(extra), Options(dir)) {}
  static std::vector<std::string> Args(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {GMECM_BINARY, "--sound", "off"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
  static test::PtyOptions Options(const test::TempDir& dir) {
    test::PtyOptions options;
    options.working_directory = dir.path().string();
    return options;
  }
  bool Press(std::string_view keys, std::string_view then) {
    program.Write(keys);
    return test::WaitForText(program, vt, then);
  }
  bool RowReads(int row, int column, const std::string& text) {
    return test::WaitForScreen(program, vt, [&](const test::VtermScreen& s) {
      return s.Row(row).substr(static_cast<std::size_t>(column - 1), text.size()) == text;
    });
  }

  test::PtyProcess program;
  test::VtermScreen vt;
};

struct EcmCase {
  const char* emulator;  // --ecm
  float ecm_type;
  const char* banner;
  const char* bit_subpage;
  const char* rpm;  // the idle engine speed, ending in column 9
};

// Pages 1, 2 and 4 in turn and Esc back to the menu; the emulator's idle pack has the PROM
// ID 12 34 (bytes 1 and 2, 18 and 52) on every type.
void RunPages(Session& s, const EcmCase& c) {
  ASSERT_TRUE(s.Press("1", "Subpage 1/3, press 1 to switch")) << s.vt.Text();
  EXPECT_TRUE(s.RowReads(3, 1, "  1 =  18 : ")) << s.vt.Text();
  EXPECT_TRUE(s.RowReads(4, 1, "  2 =  52 : ")) << s.vt.Text();
  EXPECT_TRUE(s.vt.Shows(c.banner)) << s.vt.Text();
  ASSERT_TRUE(s.Press("2", c.bit_subpage)) << s.vt.Text();
  EXPECT_TRUE(s.RowReads(4, 6, " 1:")) << s.vt.Text();
  ASSERT_TRUE(s.Press("4", "Calculated horsepower:")) << s.vt.Text();
  EXPECT_TRUE(s.RowReads(3, 1, std::string(c.rpm) + " = Engine speed RPM")) << s.vt.Text();
  EXPECT_TRUE(s.RowReads(24, 1, "Err=0 Qty=    0 %=  0.0")) << s.vt.Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.vt.Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.vt.Text();
  s.program.Write(" ");
  const std::optional<int> status = s.program.WaitExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(test::StatusText(*status), "exit 0");
}

TEST(LivePagesEndToEnd, EachEcmTypeLinksAndShowsTheVirtualEcmsValues) {
  NEED_EMULATOR();
  const EcmCase cases[] = {
      {"165", 1, "GM 165 ECM Link: Page 1/5", "Subpage 1/4, press 2 to switch", "      800"},
      {"730", 2, "GM 730 ECM Link: Page 1/5", "Subpage 1/5, press 2 to switch", "      800"},
      {"lt1", 3, "GM LT1 ECM Link: Page 1/5", "Subpage 1/5, press 2 to switch", "      750"},
  };
  for (const EcmCase& c : cases) {
    SCOPED_TRACE(c.emulator);
    test::Emulator ecm({"--ecm", c.emulator});
    test::TempDir dir;
    StoreFiles(dir, c.ecm_type, false);
    Session s(dir, {"--com1", ecm.path()});
    ASSERT_TRUE(test::WaitForText(s.program, s.vt, "Hit any key")) << s.vt.Text();
    ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.vt.Text();
    // The link test comes first; 1 makes the link and the page follows.
    ASSERT_TRUE(s.Press("1", "Press ESC to return to main menu.")) << s.vt.Text();
    RunPages(s, c);
  }
}

TEST(LivePagesEndToEnd, OfflineEveryPageRunsWithoutAnEcm) {
  test::TempDir dir;
  StoreFiles(dir, 2, true);
  Session s(dir, {});
  ASSERT_TRUE(test::WaitForText(s.program, s.vt, "Hit any key")) << s.vt.Text();
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.vt.Text();
  for (const char* page : {"1", "2", "4"}) {
    SCOPED_TRACE(page);
    ASSERT_TRUE(s.Press(page, std::string("Page ") + page + "/5")) << s.vt.Text();
    EXPECT_TRUE(test::WaitForText(s.program, s.vt, "NOT CONNECTING, OFFLINE MODE!!"))
        << s.vt.Text();
  }
  EXPECT_TRUE(test::WaitForText(s.program, s.vt, "Data @   4.00Hz")) << s.vt.Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.vt.Text();
}

}  // namespace
}  // namespace gmecm
