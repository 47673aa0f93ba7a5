// The live pages as the main menu starts them, and the hand-over between them.
#include "shell/live_pages.hpp"

#include <gtest/gtest.h>

#include <string>

#include "shell/main_menu.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::shell {
namespace {

using test::ProgramFixture;
using test::ScreenDump;
using test::Shows;

TEST(LivePagesFromTheMenu, PageKeysGoFromPageToPageAndEscBackToTheMenu) {
  ProgramFixture b(test::kProgramStart);
  b.Ready();
  // Half a second between keys, so that each page has drawn before the next key.
  b.Key("1");  // in the menu
  for (const char* key : {"1", "2", "4", "3", "1", "\x1b", "\x1b", " "}) b.script.Key(key, 500);
  MainMenu(b.program);

  struct Step {
    std::size_t key;
    std::string banner;
    std::string text;
  };
  const Step steps[] = {
      {1, "Page 1/5", "Subpage 1/3, press 1 to switch"},  // the menu's 1
      {2, "Page 1/5", "Subpage 2/3, press 1 to switch"},  // 1 again: the next subpage
      {3, "Page 2/5", "Subpage 1/4, press 2 to switch"},  // the bit page of the ECM 165
      {4, "Page 4/5", "Calculated horsepower:"},
      {5, "Page 3/5", "Fuel-trim cells by ECM cell"},
      {6, "Page 1/5", "Subpage 2/3, press 1 to switch"},  // the raw page kept its subpage
      {7, "", "Make your choice ..."},                    // Esc: the menu
  };
  for (const Step& s : steps) {
    SCOPED_TRACE("as key " + std::to_string(s.key) + " came");
    const video::TextScreen& screen = b.Seen(s.key);
    if (!s.banner.empty()) {
      EXPECT_TRUE(Shows(screen, s.banner)) << ScreenDump(screen);
    }
    EXPECT_TRUE(Shows(screen, s.text)) << ScreenDump(screen);
  }
  EXPECT_EQ(b.program.page_counters.RawSubpage, 1);
}

}  // namespace
}  // namespace gmecm::shell
