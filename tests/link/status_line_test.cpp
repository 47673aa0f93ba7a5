/*
 * Draws the status line through ShowStatusLine on the fixture's screen, then checks text and
 * colours of the banner in row 1 and the log state in row 25. Each case gets a fresh fixture, so
 * neither screen contents nor colours carry over from one to the next.
 */
#include <gtest/gtest.h>

#include "link/acquisition_cycle.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::link {
namespace {

struct StatusCase {
  float ecm_type;
  bool logging;
  std::string row1;  // the first 80 characters of the banner; the rest wraps
  std::string row25;
};

TEST(StatusLine, BannerAndLogStateForEachEcmType) {
  const std::string tail = "ECM Link: Page 4/5 (1-5,ESC=Quit,L=Log,P=plot) <=";
  const std::string off = "Log:OFF" + std::string(40, ' ');
  const std::string on = "Log:ON  saving to file : GM122103.csv";
  // A named type fills row 1 exactly: 31 characters up to the space after "165", plus 49 of tail,
  // make 80. Type 0 has an empty name, three characters shorter, so the "-  " that follows the
  // tail moves up into columns 78 to 80.
  const StatusCase cases[] = {
      {1, false, "   -=> Tarvel Software: GM 165 " + tail, off},
      {2, false, "   -=> Tarvel Software: GM 730 " + tail, off},
      {3, true, "   -=> Tarvel Software: GM LT1 " + tail, on},
      {1, true, "   -=> Tarvel Software: GM 165 " + tail, on},
      {0, false, "   -=> Tarvel Software: GM  " + tail + "-  ", off},
  };
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "EcmType " << c.ecm_type << (c.logging ? " logging" : ""));
    test::ProgramFixture f;
    f.Prepare();
    f.program.settings.EcmType = c.ecm_type;
    f.program.settings.LogFileName = "GM122103.csv";
    f.program.log.LogState = c.logging ? "ON " : "OFF";
    f.program.pages.CurrentPage = 4;
    f.screen.MoveCursor(25, 1);
    // Seventy-nine x's show how far the log state reaches: 47 columns when off, 37 when on.
    f.screen.PutText(std::string(79, 'x'), false);
    ShowStatusLine(f.Cycle());

    EXPECT_EQ(f.Row(1), c.row1) << f.Dump();
    // What the log status does not cover stays.
    EXPECT_EQ(f.Row(25), c.row25 + std::string(79 - c.row25.size(), 'x') + " ");
    const uikit::ColourRoles& t = f.kit.ColourTable;
    for (int col = 1; col <= 80; ++col)
      ASSERT_EQ(f.screen.At(1, col).attr, video::MakeAttribute(t[14], t[6])) << col;
    EXPECT_EQ(f.screen.At(25, 1).attr, video::MakeAttribute(t[10], t[1]));
    EXPECT_EQ(f.screen.At(25, 5).attr, video::MakeAttribute(t[8], t[1]));
    EXPECT_EQ(f.screen.At(25, 9).attr,
              c.logging ? video::MakeAttribute(15, t[7]) : video::MakeAttribute(t[10], t[1]));
    // Later output goes on in the page colours.
    EXPECT_EQ(f.kit.foreground, t[10]);
    EXPECT_EQ(f.kit.background, t[1]);
  }
}

}  // namespace
}  // namespace gmecm::link
