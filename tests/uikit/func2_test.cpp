#include "uikit/func2.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "os/files.hpp"
#include "support/case_name.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "uikit/console.hpp"
#include "util/one_based.hpp"

namespace gmecm::uikit {
namespace {

using video::MakeAttribute;
using video::TextScreen;

// The first screen shown that holds `text`; fails the test when there is none.
const TextScreen& Shown(const test::ProgramFixture& b, const std::string& text) {
  // The list is local but holds pointers to the recorded screens, so the returned reference
  // outlives it. It does not survive clearing the record.
  const auto screens = b.ScreensWith(text);
  if (screens.empty()) throw std::runtime_error("never shown: " + text);
  return *screens.front();
}

// Reads the attribute under the first character of the text. The text must be on the screen:
// FindRow gives 0 when it is absent, and that is no row to read.
int AttributeOf(const TextScreen& s, const std::string& text) {
  const int row = test::FindRow(s, text);
  return s.ReadCell(row, test::FindOnRow(s, row, text), 1);
}

struct MessageCase {
  const char* name;
  MessageKind kind;
  bool sound;
  int fg_role, bg_role;
};

class Messages : public ::testing::TestWithParam<MessageCase> {};

// The text is not an argument; ShowMessage takes it from the kit, so it is set before the call.
// The key prompt stands two rows under it, with an empty row between.
TEST_P(Messages, SoundAndColoursByKind) {
  const MessageCase& c = GetParam();
  test::ProgramFixture b;
  const ColourRoles& t = b.kit.ColourTable;
  b.kit.MessageText = "Defaults Updated!";
  b.script.Key(" ");
  ShowMessage(b.kit, c.kind);

  const TextScreen& box = Shown(b, "Defaults Updated!");
  EXPECT_EQ(AttributeOf(box, "Defaults Updated!"),
            MakeAttribute(util::At(t, c.fg_role), util::At(t, c.bg_role)));
  EXPECT_EQ(test::FindRow(box, "< Press any key >"), test::FindRow(box, "Defaults Updated!") + 2);
  EXPECT_EQ(!b.speaker.events.empty(), c.sound);
  if (c.sound) {
    // The first tone is compared with a margin of 1 Hz rather than exactly.
    EXPECT_NEAR(b.speaker.events.front().hz, 440, 1);
  }
  EXPECT_EQ(test::FindRow(b.screen, "Defaults Updated!"), 0);  // gone after the key
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Messages,
    ::testing::Values(MessageCase{"Fault", MessageKind::kFault, true, role::L, role::D},
                      MessageCase{"KindWithoutAName", MessageKind{2}, false, role::M, role::E},
                      MessageCase{"InfoWithSound", MessageKind::kInfoWithSound, true, role::M,
                                  role::E},
                      MessageCase{"Info", MessageKind::kInfo, false, role::M, role::E}),
    test::CaseName());

// The first call leaves its key prompt in the text, so a second call without a new MessageText
// shows the old prompt and, two rows lower, its own. Callers have to set the text again before
// each message.
TEST(ShowMessage, TwiceWithoutANewTextShowsThePromptTwice) {
  test::ProgramFixture b;
  b.kit.MessageText = "Hello";
  b.script.Key(" ");
  b.script.Key(" ");
  ShowMessage(b.kit, MessageKind{2});
  // Drops the screens of the first box, otherwise Shown would find that one.
  b.input.shown.clear();
  ShowMessage(b.kit, MessageKind{2});
  const TextScreen& second = Shown(b, "Hello");
  const int first_prompt = test::FindRow(second, "< Press any key >");
  // Stops here if no prompt was found, as the search two rows further down would then look at row
  // 2.
  ASSERT_NE(first_prompt, 0);
  EXPECT_EQ(test::FindOnRow(second, first_prompt + 2, "< Press any key >"),
            test::FindOnRow(second, first_prompt, "< Press any key >"));
}

struct FooterCase {
  const char* name;
  FooterKind kind;
  std::string label;
  int column;
};

class Footers : public ::testing::TestWithParam<FooterCase> {};

// The shadow sits half a row down and one column to the right. For F3=Help in columns 42 to 48,
// character 220 stands in column 49 of row 24, and 223 fills columns 43 to 49 of row 25. The cells
// before and after must stay blank, so that neighbouring buttons don't touch.
TEST_P(Footers, LabelAndShadowInTheirColumns) {
  const FooterCase& c = GetParam();
  test::ProgramFixture b;
  const ColourRoles& t = b.kit.ColourTable;
  ShowKeyFooter(b.kit, c.kind);
  const int length = static_cast<int>(c.label.size());
  EXPECT_EQ(test::FindOnRow(b.screen, 24, c.label), c.column);
  EXPECT_EQ(b.screen.ReadCell(24, c.column, 1), MakeAttribute(15, t[role::G]));
  EXPECT_EQ(b.screen.ReadCell(24, c.column - 1, 0), ' ');
  EXPECT_EQ(b.screen.ReadCell(24, c.column + length, 0), 220);
  EXPECT_EQ(b.screen.ReadCell(24, c.column + length, 1), MakeAttribute(t[role::I], t[role::A]));
  EXPECT_EQ(b.screen.RowText(25).substr(static_cast<std::size_t>(c.column - 1),
                                        static_cast<std::size_t>(length + 2)),
            " " + std::string(static_cast<std::size_t>(length), '\xDF') + " ");
  EXPECT_EQ(b.screen.ReadCell(25, c.column + 1, 1), MakeAttribute(t[role::I], t[role::A]));
  // The footer does not put the caller's colours back; it leaves J on A set for what is written
  // next.
  EXPECT_EQ(CurrentForeground(b.kit), t[role::J]);
  EXPECT_EQ(CurrentBackground(b.kit), t[role::A]);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Footers,
    ::testing::Values(FooterCase{"BackToMenu", FooterKind::kBackToMenu, "F1=Back to main menu", 2},
                      FooterCase{"SaveSettings", FooterKind::kSaveSettings, "ESC=Save settings", 2},
                      FooterCase{"FieldBack", FooterKind::kFieldBack, "F2=Field back", 24},
                      FooterCase{"Help", FooterKind::kHelp, "F3=Help", 42},
                      FooterCase{"DeleteFiles", FooterKind::kDeleteFiles, "F2=Delete files", 24},
                      FooterCase{"ChangeValue", FooterKind::kChangeValue,
                                 "Change value using \x1B/\x1A keys", 52}),
    test::CaseName());

TEST(ShowKeyFooter, FieldBackAfterDeleteFilesLeavesNoTrace) {
  test::ProgramFixture after, alone;
  for (test::ProgramFixture* b : {&after, &alone}) {
    SetColour(b->kit, 15, 3);
    b->screen.ClearScreen();
  }
  ShowKeyFooter(after.kit, FooterKind::kDeleteFiles);
  ShowKeyFooter(after.kit, FooterKind::kFieldBack);
  ShowKeyFooter(alone.kit, FooterKind::kFieldBack);
  for (int row = 24; row <= 25; ++row) {
    for (int column = 1; column <= video::kColumns; ++column) {
      EXPECT_EQ(after.screen.At(row, column), alone.screen.At(row, column)) << row << "," << column;
    }
  }
}

TEST(ShowKeyFooter, OtherKindsOnlySetTheColours) {
  test::ProgramFixture b;
  const TextScreen before = b.screen;
  ShowKeyFooter(b.kit, FooterKind{7});
  for (int row = 1; row <= video::kRows; ++row)
    EXPECT_EQ(b.screen.RowText(row), before.RowText(row));
  EXPECT_EQ(CurrentForeground(b.kit), b.kit.ColourTable[role::J]);
  EXPECT_EQ(CurrentBackground(b.kit), b.kit.ColourTable[role::A]);
}

TEST(DrawTitleBar, FramedTitleAndAViewportBelowIt) {
  test::ProgramFixture b;
  const ColourRoles& t = b.kit.ColourTable;
  DrawTitleBar(b.kit, 8.52F);
  const std::string title = "  'Tarvel' GM ECM Communications Software   v. 8.52  ";
  EXPECT_EQ(test::FindOnRow(b.screen, 2, title), 11);
  EXPECT_EQ(b.screen.RowText(2).substr(10 + title.size(), 69 - 10 - title.size()),
            std::string(69 - 10 - title.size(), ' '));
  EXPECT_EQ(b.screen.ReadCell(2, 69, 1), MakeAttribute(t[role::N], t[role::F]));
  EXPECT_EQ(b.screen.ReadCell(1, 10, 0), 201);
  EXPECT_EQ(b.screen.ReadCell(3, 70, 0), 188);
  EXPECT_EQ(b.screen.ReadCell(1, 10, 1), MakeAttribute(15, t[role::F]));
  EXPECT_EQ(b.screen.ReadCell(4, 12, 0), 223);
  EXPECT_EQ(b.screen.ReadCell(4, 12, 1), MakeAttribute(t[role::I], t[role::A]));
  EXPECT_EQ(b.screen.ReadCell(10, 40, 1), MakeAttribute(15, t[role::A]));
  EXPECT_EQ(CurrentForeground(b.kit), t[role::J]);

  const TextScreen titled = b.screen;
  SetColour(b.kit, 0, 7);
  b.screen.ClearScreen();
  for (int row = 1; row <= 4; ++row) {
    for (int column = 1; column <= video::kColumns; ++column) {
      ASSERT_EQ(b.screen.At(row, column), titled.At(row, column)) << row << "," << column;
    }
  }
  for (int row = 5; row <= 25; ++row) {
    EXPECT_EQ(b.screen.RowText(row), std::string(80, ' '));
    EXPECT_EQ(b.screen.ReadCell(row, 1, 1), MakeAttribute(0, 7));
  }
}

TEST(DrawInfoBar, LinesAroundAnEmptyHelpLine) {
  test::ProgramFixture b;
  const ColourRoles& t = b.kit.ColourTable;
  DrawInfoBar(b.kit);
  // Index 1 with length 78 is columns 2 to 79; 37 line characters on either side of the four
  // letters of "info" fill it exactly.
  EXPECT_EQ(b.screen.RowText(23).substr(1, 78),
            std::string(37, '\xC4') + "info" + std::string(37, '\xC4'));
  EXPECT_EQ(b.screen.RowText(25).substr(1, 78), std::string(78, '\xC4'));
  EXPECT_EQ(b.screen.ReadCell(23, 2, 1), MakeAttribute(t[role::H], t[role::A]));
  EXPECT_EQ(b.screen.RowText(24).substr(1, 78), std::string(78, ' '));
  EXPECT_EQ(b.screen.ReadCell(24, 79, 1), MakeAttribute(t[role::J], t[role::A]));
}

TEST(FileErrorHandler, MissingFileBoxSetsTheFlagAndGoesOn) {
  test::TempDir dir;
  test::ProgramFixture b;
  b.script.Key("x");  // not Enter: the box stays
  b.script.Key("\r");
  const os::FileResult outcome =
      RunFileOperation(b.kit, [&] { return os::ReadFileBytes(dir / "absent").result; });
  EXPECT_TRUE(outcome.NotFound());
  EXPECT_TRUE(FileMissing(b.kit));
  const TextScreen& box = Shown(b, "File not found !");
  EXPECT_EQ(AttributeOf(box, "File not found !"), MakeAttribute(7, 4));
  EXPECT_EQ(test::FindRow(box, "< Press ENTER >"), test::FindRow(box, "File not found !") + 2);
  EXPECT_TRUE(b.script.Exhausted());
  EXPECT_EQ(test::FindRow(b.screen, "File not found !"), 0);
}

TEST(FileErrorHandler, OtherErrorsEndInAFaultBoxAfterAFewRetries) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "folder");
  test::ProgramFixture b;
  b.script.Key(" ");
  int attempts = 0;
  const os::FileResult outcome = RunFileOperation(b.kit, [&] {
    ++attempts;
    return os::ReadFileBytes(dir / "folder").result;
  });
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(attempts, 1 + kOtherRetries);
  const TextScreen& box = Shown(b, "File error !");
  EXPECT_EQ(AttributeOf(box, "File error !"),
            MakeAttribute(b.kit.ColourTable[role::L], b.kit.ColourTable[role::D]));
  EXPECT_NE(test::FindRow(box, os::ErrorText(EISDIR)), 0);
  EXPECT_FALSE(b.speaker.events.empty());
  EXPECT_TRUE(b.script.Exhausted());
}

// A path longer than the box holds keeps its beginning and the file's name at its end,
// shortened in the middle, and the reason stays on its own line after it.
TEST(FileErrorHandler, APathTooLongForTheBoxKeepsTheFileNameAndTheReason) {
  test::TempDir dir;
  std::filesystem::path deep = dir.path();
  for (int level = 0; level < 12; ++level) deep /= std::string(60, static_cast<char>('a' + level));
  std::filesystem::create_directories(deep / "KLEUR.TAB");  // a folder, not a file
  test::ProgramFixture b;
  b.script.Key(" ");
  RunFileOperation(b.kit, [&] { return os::ReadFileBytes(deep / "KLEUR.TAB").result; });
  const TextScreen& box = Shown(b, "File error !");
  EXPECT_NE(test::FindRow(box, "llllllll/KLEUR.TAB"), 0) << test::ScreenDump(box);
  EXPECT_NE(test::FindRow(box, "..."), 0) << test::ScreenDump(box);
  EXPECT_GT(test::FindRow(box, os::ErrorText(EISDIR)), test::FindRow(box, "KLEUR.TAB"))
      << test::ScreenDump(box);
}

TEST(FileErrorHandler, LockedFileFlashesLockUntilItGivesUp) {
  test::TempDir dir;
  test::ProgramFixture b;
  b.keyboard.AssignSoftKey(1, "\xAE");
  b.script.Key(" ", 60'000);  // long after the notices
  const os::FileResult outcome =
      RunFileOperation(b.kit, [&] { return os::Failure(EBUSY, "Cannot open", dir / "KLEUR.TAB"); });
  EXPECT_FALSE(outcome.ok);
  const TextScreen& lock = Shown(b, "Lock");
  EXPECT_EQ(test::FindOnRow(lock, 24, "Lock"), 75);
  EXPECT_EQ(lock.ReadCell(24, 75, 1),
            MakeAttribute(b.kit.ColourTable[role::J], b.kit.ColourTable[role::A]));
  EXPECT_EQ(b.keyboard.SoftKey(1), "");
  EXPECT_NE(test::FindRow(Shown(b, "File error !"), os::ErrorText(EBUSY)), 0);
  EXPECT_EQ(b.screen.RowText(24).substr(74, 4), "    ");
}

TEST(FileErrorHandler, APermissionThatWillNotChangeIsNoLockButOneBoxAtOnce) {
  // KLEUR.TAB with mode 000, a read-only folder or disk: waiting changes nothing.
  for (const int error : {EACCES, EPERM, EROFS}) {
    SCOPED_TRACE(error);
    test::ProgramFixture b;
    b.script.Key(" ");
    int attempts = 0;
    const os::FileResult outcome = RunFileOperation(b.kit, [&] {
      ++attempts;
      return os::Failure(error, "Cannot open", "KLEUR.TAB");
    });
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(b.ScreensWith("Lock").empty());
    EXPECT_NE(test::FindRow(Shown(b, "File error !"), os::ErrorText(error)), 0);
    EXPECT_TRUE(b.script.Exhausted());
    // On the manual clock: only the key's millisecond passed, no "Lock" turns of 2 s.
    EXPECT_LT(b.clock.MonotonicMicros(), 100'000);
  }
}

TEST(FileErrorHandler, ALockThatGoesAwayNeedsNoBox) {
  test::ProgramFixture b;
  int attempts = 0;
  const os::FileResult outcome = RunFileOperation(b.kit, [&] {
    return ++attempts < 3 ? os::Failure(EBUSY, "Cannot open", "KLEUR.TAB") : os::FileResult{};
  });
  EXPECT_TRUE(outcome.ok);
  EXPECT_TRUE(b.ScreensWith("File error !").empty());
}

}  // namespace
}  // namespace gmecm::uikit
