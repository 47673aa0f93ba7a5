#include "uikit/message_fit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/ecm_profile.hpp"
#include "logging/forms.hpp"
#include "support/program_fixture.hpp"
#include "uikit/func2.hpp"

namespace gmecm::uikit {
namespace {

std::string Repeat(const std::string& line, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += (i > 0 ? "\r" : "") + line;
  return text;
}

const std::string kLongPath =
    "/home/driver/projects/ecm-logs/2026/december/a-folder-name-that-goes-on-and-on/"
    "another-level/A172.DAT";

struct FitCase {
  const char* what;
  std::string text, fitted;
};

TEST(FitToBox, WrapsAtBlanksShortensLongWordsInTheMiddleAndCutsLines) {
  const FitCase cases[] = {
      {"a text that fits stays", "Defaults Updated!\r\rok\r", "Defaults Updated!\r\rok\r"},
      {"82 characters wrap at the last blank that fits",
       "The ECM type 6 in the settings is not one the program knows; no form file is read.",
       "The ECM type 6 in the settings is not one the program knows; no form file\ris read."},
      {"a path longer than a line keeps its ends", "Cannot read " + kLongPath,
       "Cannot read\r/home/driver/projects/ecm-logs/2026/...oes-on-and-on/another-level/A172.DAT"},
      {"lines beyond the limit", Repeat("line", 25), Repeat("line", 19) + "\r..."},
      {"colour codes are the caller's", "|A" + std::string(80, 'x'), "|A" + std::string(80, 'x')},
  };
  for (const FitCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FitToBox(c.text), c.fitted);
  }
  EXPECT_EQ(FitToBox(kLongPath).size(), static_cast<std::size_t>(kBoxLineWidth));
}

// A "|" in a user's name is shown as the line character that looks like it, so that no
// part of a path is taken for a colour code.
TEST(PlainText, TurnsEveryBarIntoTheLineCharacter) {
  EXPECT_EQ(PlainText("/home/a|b/||/|$A6|V.dat"),
            "/home/a\xB3"
            "b/\xB3\xB3/\xB3$A6\xB3V.dat");
  EXPECT_EQ(PlainText("no bars"), "no bars");
}

// A name or a file's bytes in a box show their control characters escaped; the box's own
// line ends and the screen's CP437 characters stay.
TEST(PlainText, ShowsControlCharactersEscaped) {
  EXPECT_EQ(PlainText("Cannot read GM\x1b[2J.csv:\rfile not found \xB3"),
            "Cannot read GM\\x1b[2J.csv:\rfile not found \xB3");
}

// The program's long texts, as its parts word them, each in a fault box: the box is drawn
// whole on the screen, frame and all, with every line inside it.
TEST(FitToBox, EveryLongMessageOfTheProgramGivesAWholeBox) {
  const std::string form_problem =
      kLongPath + " ends early after line 40: expected the byte number of raw byte entry 41 of 63.";
  std::string missing_everywhere;
  for (int i = 0; i < 25; ++i)
    missing_everywhere += (i > 0 ? "\r" : "") + kLongPath + " was not found.";
  // The form files missing everywhere: the loader's own words, the folders named in full.
  logging::FormTables tables;
  const std::vector<std::filesystem::path> folders = {
      "/home/driver/projects/ecm-logs/2026/december/a-folder-name-that-goes-on",
      "/usr/local/share/gmecm/forms/of/a/package/installed/somewhere/deep/below",
      "/home/driver/src/gmecm/build/with/a/long/name/and/more/levels/forms"};
  std::string not_found;
  for (const std::string& problem :
       logging::LoadFormFile(decode::FindEcmProfile(2), folders, tables).problems)
    not_found += problem + "\r";
  const std::string cases[] = {
      not_found + "Logging is off.",
      decode::NoProfileText(6) + "; no form file is read.",
      form_problem,
      form_problem + "\r" + form_problem + "\rLogging is off.",
      missing_everywhere,
      "Logging stopped. " + kLongPath +
          ": No space left on device.\rThe records written "
          "before are kept in " +
          kLongPath + ".",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    test::ProgramFixture b;
    b.kit.MessageText = text;
    video::TextScreen box;
    b.input.watch = [&] { box = b.screen; };
    b.script.Key(" ");
    ShowMessage(b.kit, MessageKind::kFault);
    // The double frame: its corners, and its sides on every row between them.
    const auto [top, left] = test::Find(box, "\xC9");
    ASSERT_NE(top, 0) << test::ScreenDump(box);
    int bottom = top + 1;
    while (bottom <= video::kRows && box.ReadCell(bottom, left, 0) == 0xBA) ++bottom;
    ASSERT_LE(bottom, video::kRows) << test::ScreenDump(box);
    EXPECT_EQ(box.ReadCell(bottom, left, 0), 0xC8) << test::ScreenDump(box);
    int right = left + 1;
    while (right <= video::kColumns && box.ReadCell(top, right, 0) == 0xCD) ++right;
    ASSERT_LE(right, video::kColumns) << test::ScreenDump(box);
    EXPECT_EQ(box.ReadCell(top, right, 0), 0xBB) << test::ScreenDump(box);
    EXPECT_EQ(box.ReadCell(bottom, right, 0), 0xBC) << test::ScreenDump(box);
    for (int row = top + 1; row < bottom; ++row)
      EXPECT_EQ(box.ReadCell(row, right, 0), 0xBA) << row << "\n" << test::ScreenDump(box);
    EXPECT_NE(test::Find(box, "< Press any key >").first, 0) << test::ScreenDump(box);
  }
}

}  // namespace
}  // namespace gmecm::uikit
