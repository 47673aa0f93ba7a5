// The real binary on a pseudo-terminal: page 6 against the virtual ECM for each ECM type,
// the codes shown from its --codes, cleared by C and Y with exactly one mode-10 request on
// its wire log, and offline without an ECM.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/temp_dir.hpp"

namespace gmecm {
namespace {

// Settings for `ecm_type` in `ecm_mode` and the colours, so the start goes to the menu.
void PrepareDirectory(const test::TempDir& dir, float ecm_type, float ecm_mode) {
  // The settings are saved after this call, so the values set below are the ones that stand in the
  // folder.
  test::StoreSettledFiles(dir.path());
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = ecm_type;
  settings.EcmMode = ecm_mode;
  // ASSERT_TRUE returns from the function it stands in, so the helpers that use it return void.
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
}

// Mode-10 requests on the emulator's request log (--verbose), any message ID.
int ClearRequests(test::Emulator& ecm) {
  // 0A is mode 10 in hex. The two patterns differ only in the first byte, the message ID, so the
  // sum finds the request under either one.
  return ecm.RequestCount("F4 56 0A") + ecm.RequestCount("80 56 0A");
}

// Waits until `text` has gone from the screen (the question box closed), reading what the
// program draws meanwhile.
bool WaitUntilGone(test::AppSession& s, std::string_view text) {
  // The screen is looked at before each wait, so text that is already gone costs no time; the 50
  // rounds of 100 ms give up after about 5 seconds.
  for (int i = 0; i < 50; ++i) {
    if (!s.Shows(text)) return true;
    // This wait is meant to run out: it is here for the output that is read while it lasts.
    s.WaitFor("\x7f text that never shows", 100);
  }
  return false;
}

// The menu, choice 6 through the link test, and the page.
void OpenPageSix(test::AppSession& s, const char* banner) {
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("6", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  // The banner comes only after the link test, hence the longer limit.
  ASSERT_TRUE(s.Press("1", banner, 10000)) << s.Vt().Text();
  ASSERT_TRUE(s.WaitFor("Page 6/6 (1-6,ESC=Quit,L=Log,C=Clear)")) << s.Vt().Text();
}

// Call this last on a session: Esc goes back to the menu, 9 ends the program, and the space
// answers its farewell before the exit is checked.
void Leave(test::AppSession& s) {
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

// One ECM under two names: emulator_type goes to the emulator's --ecm and ecm_type into the
// settings, and the two must agree, as "730" does with 2 and "lt1" with 3.
struct ClearCase {
  const char* emulator_type;
  float ecm_type;
  const char* banner;
  const char* first_code;  // as the page lists it
  const char* second_code;
};

// Runs the whole clearing dialogue for two ECM types: refuse with N, refuse with Esc, accept with
// Y. The request count is taken after the refusals, after the clearing and after the program has
// ended, so a request sent at the wrong moment shows up in one of them.
TEST(TroubleCodesEndToEnd, CodesShowAndCAndYClearThemWithOneModeTenRequest) {
  NEED_EMULATOR();
  const ClearCase cases[] = {
      {"730", 2, "GM 730 ECM Link", "Code 23  MAT SENSOR LOW", "Code 42  EST MONITOR ERROR"},
      {"lt1", 3, "GM LT1 ECM Link", "Code 27  QDM #3", "Code 42  EST GROUNDED"},
  };
  for (const ClearCase& c : cases) {
    SCOPED_TRACE(c.emulator_type);
    test::TempDir dir;
    PrepareDirectory(dir, c.ecm_type, 0);
    // These must match first_code and second_code of the case. Any type other than 2 gets "27,42",
    // so a further case with other codes needs a change here too.
    const char* codes = c.ecm_type == 2 ? "23,42" : "27,42";
    // Declared before the session and so destroyed after it: the program does not lose its ECM
    // while the session is being torn down.
    test::Emulator ecm({"--ecm", c.emulator_type, "--verbose", "--codes", codes});
    ASSERT_FALSE(ecm.path().empty());
    test::AppSession s(dir, {"--com1", ecm.path()});
    OpenPageSix(s, c.banner);
    ASSERT_TRUE(s.WaitFor(c.first_code)) << s.Vt().Text();
    EXPECT_TRUE(s.WaitFor(c.second_code)) << s.Vt().Text();
    EXPECT_TRUE(s.Shows("2 malfunction codes are set.")) << s.Vt().Text();
    // The same number twice: hex 1234 is 4096 + 512 + 48 + 4 = 4660.
    EXPECT_TRUE(s.Shows("PROM ID 4660 ($1234)")) << s.Vt().Text();

    // N and Esc at the question send nothing.
    ASSERT_TRUE(s.Press("c", "Clear the ECM's malfunction codes? (Y/N)")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("n", "Nothing was sent; the codes stay.")) << s.Vt().Text();
    // The box has to be gone before the next C, or the wait for the question could be met by the
    // old box still on the screen.
    ASSERT_TRUE(WaitUntilGone(s, "(Y/N)")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("C", "Clear the ECM's malfunction codes? (Y/N)")) << s.Vt().Text();
    // Type and not Press, since Esc is checked by the box closing and not by a new text.
    s.Type("\x1b");
    ASSERT_TRUE(WaitUntilGone(s, "(Y/N)")) << s.Vt().Text();
    // Zero here means that the single request counted below comes from the Y.
    EXPECT_EQ(ClearRequests(ecm), 0);

    ASSERT_TRUE(s.Press("C", "Clear the ECM's malfunction codes? (Y/N)")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("Y", "The codes are cleared: the next data pack sets none."))
        << s.Vt().Text();
    EXPECT_TRUE(s.WaitFor("No malfunction code is set.")) << s.Vt().Text();
    EXPECT_TRUE(s.Shows("not set now")) << "the codes of the run stay listed\n" << s.Vt().Text();
    EXPECT_EQ(ClearRequests(ecm), 1) << ecm.ErrorOutput();

    // The digits switch pages without the menu, and the link stays up.
    ASSERT_TRUE(s.Press("1", "Subpage 1/3, press 1 to switch")) << s.Vt().Text();
    // The cleared code is still expected on page 6, because the page goes on listing the codes of
    // the run.
    ASSERT_TRUE(s.Press("6", c.first_code)) << s.Vt().Text();
    ASSERT_TRUE(s.Press("4", "RPM   Minimum/Maximum")) << s.Vt().Text();
    ASSERT_TRUE(s.Press("6", "No malfunction code is set.")) << s.Vt().Text();
    EXPECT_FALSE(s.Shows("Keep pressing 1")) << s.Vt().Text();
    Leave(s);
    // Counted again after the page changes and the exit, neither of which may send another
    // request.
    EXPECT_EQ(ClearRequests(ecm), 1);
  }
}

// Code 23 can be cleared and 42 cannot, so of two codes one is left, and the message names 42
// alone.
TEST(TroubleCodesEndToEnd, AStickyCodeIsReportedBackAtOnce) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir, 3, 0);
  test::Emulator ecm({"--ecm", "lt1", "--verbose", "--codes", "23", "--sticky", "42"});
  test::AppSession s(dir, {"--com1", ecm.path()});
  OpenPageSix(s, "GM LT1 ECM Link");
  ASSERT_TRUE(s.WaitFor("Code 42  EST GROUNDED")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("C", "(Y/N)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("y", "Cleared, but set again at once (a fault that is still there): 42."))
      << s.Vt().Text();
  EXPECT_TRUE(s.WaitFor("1 malfunction code is set.")) << s.Vt().Text();
  EXPECT_EQ(ClearRequests(ecm), 1) << ecm.ErrorOutput();
  Leave(s);
}

// With --no-clear the codes stay set after the request. The program has to say so, and the count
// of 1 shows that it does not repeat an unanswered request.
TEST(TroubleCodesEndToEnd, AnEcmThatIgnoresModeTenIsSaidToHaveKeptItsCodes) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir, 2, 0);
  test::Emulator ecm({"--ecm", "730", "--verbose", "--codes", "23", "--no-clear"});
  test::AppSession s(dir, {"--com1", ecm.path()});
  OpenPageSix(s, "GM 730 ECM Link");
  ASSERT_TRUE(s.WaitFor("Code 23  MAT SENSOR LOW")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("C", "(Y/N)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("y", "The ECM did not answer mode 10; still set: 23.")) << s.Vt().Text();
  EXPECT_EQ(ClearRequests(ecm), 1) << ecm.ErrorOutput();
  EXPECT_TRUE(s.Shows("1 malfunction code is set.")) << s.Vt().Text();
  Leave(s);
}

TEST(TroubleCodesEndToEnd, TheEcm165PageTellsHowToClearAndSendsNothing) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir, 1, 0);
  test::Emulator ecm({"--ecm", "165", "--verbose", "--codes", "23"});
  test::AppSession s(dir, {"--com1", ecm.path()});
  OpenPageSix(s, "GM 165 ECM Link");
  ASSERT_TRUE(s.WaitFor("Code 23  MAT SENSOR OPEN")) << s.Vt().Text();
  // On this ECM the C key brings up instructions in place of the question, so there is no Y to
  // press and the space only closes them.
  ASSERT_TRUE(s.Press("C", "the ECM fuse (or disconnect the battery) for 30 seconds."))
      << s.Vt().Text();
  EXPECT_FALSE(s.Shows("(Y/N)"));
  ASSERT_TRUE(s.Press(" ", "Nothing was sent: the ECM 165 is cleared by taking its power away."))
      << s.Vt().Text();
  EXPECT_TRUE(s.Shows("Code 23  MAT SENSOR OPEN")) << s.Vt().Text();
  Leave(s);
  // Counted after leaving, so that the whole session is covered.
  EXPECT_EQ(ClearRequests(ecm), 0) << ecm.ErrorOutput();
}

// EcmMode 1 and no --com1: the program makes its own data, so this test needs no emulator and has
// no request log to count.
TEST(TroubleCodesEndToEnd, OfflineCodesAppearAndClear) {
  test::TempDir dir;
  PrepareDirectory(dir, 2, 1);
  test::AppSession s(dir);
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("6", "NOT CONNECTING, OFFLINE MODE!!")) << s.Vt().Text();
  EXPECT_FALSE(s.Shows("Keep pressing 1")) << "no link test offline";
  // The offline data sets a code only after a while, hence the limit of 30 seconds.
  ASSERT_TRUE(s.WaitFor("set now", 30000)) << s.Vt().Text();
  ASSERT_TRUE(s.Press("C", "(Y/N)")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("Y", "The codes are cleared: the next data pack sets none."))
      << s.Vt().Text();
  EXPECT_TRUE(s.Shows("not set now")) << s.Vt().Text();
  Leave(s);
}

}  // namespace
}  // namespace gmecm
