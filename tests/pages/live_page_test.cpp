#include "pages/live_page.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::pages {
namespace {

// The page draws its content on every turn, but a turn that brings nothing new must not
// touch the screen: the terminal would be sent the same text again and again. In ECM mode
// with no cycle due (and no link) the cycle itself draws nothing either.
// Live pages never read the mouse: a click must not keep waking their waits, or the page
// spins at full speed until it ends.
TEST(LivePages, AClickDoesNotKeepThePageFromSleeping) {
  for (int page : {1, 2, 4, 6}) {
    SCOPED_TRACE("page " + std::to_string(page));
    test::ProgramFixture b;
    b.Start(test::PageSettings(2, 0.25f), test::FormFile::kShipped);
    b.InstallMouse();
    b.Click(10, 40);
    b.Key("\x1b", 3000);
    b.RunPages(page);  // the fixture throws when a loop polls without waiting
    EXPECT_TRUE(b.script.Exhausted());
    EXPECT_GE(b.Seconds(), 3.0);
  }
}

TEST(LivePages, ATurnWithoutANewPackLeavesTheScreenUntouched) {
  for (int page : {1, 2, 4}) {
    SCOPED_TRACE("page " + std::to_string(page));
    config::Settings settings = test::PageSettings(2);
    settings.EcmMode = 0;
    test::ProgramFixture b;
    b.Start(settings, test::FormFile::kShipped);
    std::vector<std::uint64_t> generations;
    b.on_poll = [&] { generations.push_back(b.screen.Generation()); };
    b.Key("\x1b", 5000);
    b.RunPages(page);

    // The first poll comes before the first drawing; every later one finds the same screen.
    ASSERT_GT(generations.size(), 3u) << "the page took turns while it waited";
    for (std::size_t i = 2; i < generations.size(); ++i)
      EXPECT_EQ(generations[i], generations[1]) << "poll " << i;
  }
}

// Against the ECM the first cycle of a page waits some 90 ms for its pack: the page shows
// its frame and the last values before that, not only the banner and the log status.
TEST(LivePages, APageDrawsItsFrameBeforeItsFirstExchangeIsIn) {
  NEED_EMULATOR();
  for (int page : {1, 2, 4, 6}) {
    SCOPED_TRACE("page " + std::to_string(page));
    test::Emulator ecm({"--ecm", "730"});
    config::Settings settings = test::PageSettings(2, 0.05f);
    settings.EcmMode = 0;
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.Start(settings, test::FormFile::kShipped);
    b.Connect(ecm.path());
    int drawn_rows = -1;  // rows besides 1 and 25 with text, in the first exchange's key poll
    b.Wiring().exchange.PollKeys = [&] {
      if (drawn_rows >= 0 || b.program.cycle.ExchangeCount > 0) return;
      drawn_rows = 0;
      for (int row = 2; row <= 24; ++row)
        if (b.screen.RowText(row) != std::string(80, ' ')) ++drawn_rows;
    };
    b.input.RealTimeKey("\x1b", [&] { return b.program.cycle.ExchangeCount >= 1; });
    b.RunPages(page);
    EXPECT_GT(drawn_rows, 2) << b.Dump();
    EXPECT_EQ(b.program.cycle.ErrorCount, 0);
  }
}

TEST(LivePages, EscHandsStopToTheMenuAndADigitItsPage) {
  struct Case {
    int page;
    const char* key;
    std::vector<int> run;
    const char* handed_back;
  };
  const Case cases[] = {
      {1, "4", {1, 4}, "STOP"}, {4, "2", {4, 2}, "STOP"}, {2, "1", {2, 1}, "STOP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("page ") + std::to_string(c.page) + ", key " + c.key);
    test::ProgramFixture b;
    b.Start(test::PageSettings(2), test::FormFile::kShipped);
    b.Key(c.key, 500);
    b.Key("\x1b", 500);
    EXPECT_EQ(b.RunPages(c.page), c.run);
    EXPECT_EQ(b.kit.MessageText, c.handed_back);
    EXPECT_EQ(b.program.pages.PageCommand, "");
    EXPECT_EQ(b.program.page_counters.RawSubpage, 0)
        << "only the page's own digit moves its subpage";
    EXPECT_EQ(b.program.page_counters.BitSubpage, 0);
  }
}

// M on a live page marks the newest record of the running log in the marks file beside it,
// and row 2 says so while the run goes on; it is no command, so the page stays.
TEST(LivePages, MMarksTheNewestRecordAndRowTwoSaysIt) {
  for (int page : {1, 6}) {
    SCOPED_TRACE("page " + std::to_string(page));
    test::ProgramFixture b;
    b.Start(test::PageSettings(2, 0.25f), test::FormFile::kShipped);
    const std::string name = b.program.settings.LogFileName;
    b.Key("L", 500);
    b.Key("M", 1000);
    b.Key("m", 1000);
    b.LookAt(3.0);
    b.Key("\x1b", 1000);
    EXPECT_EQ(b.RunPages(page), std::vector<int>{page});
    ASSERT_EQ(b.looks.size(), 1u);
    EXPECT_NE(b.looks[0].RowText(2).find("Mark 2 at "), std::string::npos) << b.looks[0].RowText(2);

    const std::vector<std::string> lines = b.LogLines(name);
    ASSERT_GT(lines.size(), 4u);
    std::filesystem::path marks_path = b.dir / name;
    marks_path.replace_extension(".marks");
    const std::vector<std::string> marks = test::Lines(test::ReadText(marks_path));
    ASSERT_EQ(marks.size(), 4u) << test::ReadText(marks_path);
    EXPECT_EQ(marks[0], "Marks of " + lines[0]);
    for (std::size_t m = 2; m < 4; ++m) {
      const std::vector<std::string> fields = test::CsvColumns(marks[m]);
      ASSERT_EQ(fields.size(), 5u);
      EXPECT_EQ(fields[4], "M key");
      bool found = false;
      for (std::size_t i = 2; i < lines.size(); ++i)
        if (!lines[i].empty()) {
          const std::string e = test::CsvColumns(lines[i])[0];
          found = found || e.substr(e.find_first_not_of(' ')) == fields[1];
        }
      EXPECT_TRUE(found) << fields[1];
    }
  }
}

}  // namespace
}  // namespace gmecm::pages
