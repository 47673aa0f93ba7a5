/*
 * Checks how the program learns which pictures a terminal can show and picks a way to show them.
 * Byte strings written out by hand go through ReadGraphicsAnswers, ChooseGraphics and
 * LateAnswerFilter without a terminal. The query itself then runs over a RawPty, where the test
 * plays the terminal: it writes answers on one side and reads back what was asked. The last test
 * puts a whole Terminal on such a pair and lets the answers come after the wait, so that holding
 * them back and choosing again are tried together.
 */
#include "pictures/graphics_query.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "os/clock.hpp"
#include "pictures/window_loader.hpp"
#include "terminal/terminal.hpp"

namespace gmecm::pictures {
namespace {

TEST(GraphicsAnswers, EachTerminalsAnswersAreReadAndKeysKept) {
  struct Case {
    const char* terminal;
    std::string bytes;
    // The size reports put the height before the width, while this struct is filled width first:
    // 4;325;480 becomes 480, 325 and 6;13;6 becomes 6, 13. A size that was not reported stays 0.
    TerminalGraphics graphics;
    std::string other;
  };
  // A refusal (EINVAL) still proves that the terminal speaks the kitty protocol, so kitty is true
  // there. The answer with i=7 belongs to another picture: it does not set kitty, yet it is not
  // handed on as keys either. In the cut-off case the unfinished device attributes count neither
  // as an answer nor as keys, so answered stays false.
  const Case cases[] = {
      {"xterm -ti vt340",
       "\x1b[4;325;480t\x1b[6;13;6t\x1b[?63;1;2;4;6;9;15;16;22;28c",
       {true, true, false, 480, 325, 6, 13},
       ""},
      {"kitty",
       "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[6;24;10t\x1b[?62;c",
       {true, false, true, 800, 600, 10, 24},
       ""},
      {"kitty refusing the test picture",
       "\x1b_Gi=31;EINVAL:bad\x1b\\\x1b[?62;c",
       {true, false, true, 0, 0, 0, 0},
       ""},
      {"tmux", "\x1b[?1;2c", {true, false, false, 0, 0, 0, 0}, ""},
      {"VTE: the attribute 4 only counts after the class",
       "\x1b[?65;1;9c",
       {true, false, false, 0, 0, 0, 0},
       ""},
      {"keys typed meanwhile",
       "a\x1b[A\x1b[?62;4c\x1b",
       {true, true, false, 0, 0, 0, 0},
       "a\x1b[A\x1b"},
      {"no answer yet, then cut off", "x\x1b[?62;4", {false, false, false, 0, 0, 0, 0}, "x"},
      {"another terminal's picture answer",
       "\x1b_Gi=7;OK\x1b\\\x1b[?6c",
       {true, false, false, 0, 0, 0, 0},
       ""},
  };
  for (const Case& c : cases) {
    const GraphicsAnswers answers = ReadGraphicsAnswers(c.bytes);
    EXPECT_EQ(answers.graphics, c.graphics) << c.terminal;
    EXPECT_EQ(answers.other, c.other) << c.terminal;
  }
}

TEST(GraphicsAnswers, ChoiceFollowsWhatTheTerminalSaid) {
  const TerminalGraphics none{true, false, false, 0, 0, 0, 0};
  const TerminalGraphics sixel{true, true, false, 0, 0, 0, 0};
  const TerminalGraphics kitty{true, false, true, 0, 0, 0, 0};
  const TerminalGraphics both{true, true, true, 0, 0, 0, 0};
  struct Case {
    GraphicsMode wanted;
    TerminalGraphics terminal;
    bool desktop;
    GraphicsMode chosen;
  };
  // For auto the cases fix an order: sixel, then kitty, then the window if there is a desktop,
  // then text. A mode asked for by name stands, even where the terminal or the desktop lacks it.
  const Case cases[] = {
      {GraphicsMode::kAuto, sixel, true, GraphicsMode::kSixel},
      {GraphicsMode::kAuto, both, false, GraphicsMode::kSixel},
      {GraphicsMode::kAuto, kitty, true, GraphicsMode::kKitty},
      {GraphicsMode::kAuto, none, true, GraphicsMode::kWindow},
      {GraphicsMode::kAuto, none, false, GraphicsMode::kText},
      {GraphicsMode::kAuto, TerminalGraphics{}, false, GraphicsMode::kText},
      {GraphicsMode::kText, sixel, true, GraphicsMode::kText},
      {GraphicsMode::kWindow, sixel, false, GraphicsMode::kWindow},
      {GraphicsMode::kKitty, none, false, GraphicsMode::kKitty},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ChooseGraphics(c.wanted, c.terminal, c.desktop), c.chosen)
        << GraphicsModeName(c.wanted) << " " << c.terminal.sixel << c.terminal.kitty << c.desktop;
}

// A build without libsixel or SDL2 chooses among the presenters it has; asked for by name,
// the mode stands (making its presenter then says what the build lacks).
TEST(GraphicsAnswers, AutoChoosesOnlyAPresenterTheBuildHas) {
  const TerminalGraphics sixel{true, true, false, 0, 0, 0, 0};
  const TerminalGraphics both{true, true, true, 0, 0, 0, 0};
  // The flags are sixel and window, in that order. Kitty has no flag, so a terminal offering both
  // protocols falls back to it when sixel is not built.
  const BuiltPresenters no_sixel{false, true}, no_window{true, false}, neither{false, false};
  EXPECT_EQ(ChooseGraphics(GraphicsMode::kAuto, sixel, true, no_sixel), GraphicsMode::kWindow);
  EXPECT_EQ(ChooseGraphics(GraphicsMode::kAuto, both, true, no_sixel), GraphicsMode::kKitty);
  EXPECT_EQ(ChooseGraphics(GraphicsMode::kAuto, sixel, true, neither), GraphicsMode::kText);
  EXPECT_EQ(ChooseGraphics(GraphicsMode::kAuto, TerminalGraphics{}, true, no_window),
            GraphicsMode::kText);
  EXPECT_EQ(ChooseGraphics(GraphicsMode::kWindow, sixel, true, neither), GraphicsMode::kWindow);
  const BuiltPresenters built = PresentersBuilt();
  EXPECT_EQ(built.sixel, GMECM_HAS_SIXEL != 0);
  EXPECT_EQ(built.window, GMECM_HAS_WINDOW != 0);
  if (!built.window) {
    try {
      LoadWindowPresenter();
      // Reached only if the loader returns; without this a loader that failed to throw would pass
      // unnoticed.
      ADD_FAILURE() << "a build without the window made one";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "this gmecm was built without the window (SDL2)");
    }
  }
}

TEST(GraphicsAnswers, LateAnswersAreHeldBackFromTheKeysUntilTheLastOne) {
  // Of these ten bytes only the leading a is consumed; the rest, from the ESC on, has to be kept
  // until its end arrives.
  EXPECT_EQ(ReadGraphicsAnswers("a\x1b_Gi=31;O").used, 1U) << "the cut-off answer is not read";
  LateAnswerFilter filter(true);
  std::string keys;
  filter.Feed("q\x1b_Gi=3", keys);
  EXPECT_EQ(keys, "q");
  filter.Feed("1;OK\x1b", keys);
  filter.Feed("\\\x1b[", keys);
  EXPECT_EQ(keys, "q");
  // The ESC [ held from the piece before could still have begun an answer; the A makes it the up
  // arrow, and it is released whole. The size report is swallowed, ?62;4c ends the waiting, and
  // the ESC _ behind it passes at once although it could open an answer.
  filter.Feed("A\x1b[4;480;640t\x1b[?62;4c\x1b_", keys);
  EXPECT_EQ(keys, "q\x1b[A\x1b_") << "after the device attributes everything is keys";
  EXPECT_FALSE(filter.Waiting());
  filter.Feed("\x1b[?62c", keys);
  EXPECT_EQ(keys, "q\x1b[A\x1b_\x1b[?62c");
  // Made without true, the filter is not waiting and lets even a complete kitty answer through.
  LateAnswerFilter off;
  std::string raw;
  off.Feed("\x1b_Gi=31;OK\x1b\\", raw);
  EXPECT_EQ(raw, "\x1b_Gi=31;OK\x1b\\");
}

// A pseudo-terminal in raw mode: the program's side and the terminal's side.
class RawPty {
 public:
  RawPty() {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) std::abort();
    // Raw mode switches off line buffering and echo. Without it, answers that have no newline
    // would not reach the reader, and their echo would turn up in Sent() among the program's own
    // output.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  ~RawPty() {
    close(master_);
    close(slave_);
  }
  int Slave() const { return slave_; }
  // Bytes written to the master side become input on the slave side and wait there, so a test can
  // answer before the question is asked and needs no second thread.
  void Answer(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string Sent() {
    std::string out;
    char buffer[256];
    pollfd fd{master_, POLLIN, 0};
    // Ends once nothing has come for 100 ms. What was read is gone from the pair, so a later call
    // returns only newer bytes.
    while (poll(&fd, 1, 100) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1, slave_ = -1;
};

TEST(GraphicsQuery, AsksOnceAndTakesTheAnswersOutOfTheInput) {
  RawPty pty;
  // The answers of a sixel terminal, with a key typed before and after them.
  pty.Answer("q\x1b[4;480;640t\x1b[6;16;8t\x1b[?62;4;22c");
  const GraphicsAnswers answers = QueryTerminalGraphics(pty.Slave(), pty.Slave(), 5000);
  EXPECT_EQ(pty.Sent(), GraphicsQuery());
  EXPECT_EQ(answers.graphics, (TerminalGraphics{true, true, false, 640, 480, 8, 16}));
  EXPECT_EQ(answers.other, "q");
}

TEST(GraphicsQuery, ATerminalThatSaysNothingCostsOnlyTheTimeOut) {
  RawPty pty;
  const GraphicsAnswers answers = QueryTerminalGraphics(pty.Slave(), pty.Slave(), 50);
  // This also empties the pair, so the check on the Linux console below sees only what that second
  // call sent.
  EXPECT_EQ(pty.Sent(), GraphicsQuery());
  EXPECT_FALSE(answers.graphics.answered);
  EXPECT_EQ(answers.other, "");

  // The Linux console is not asked at all; text it is there, whatever the desktop.
  const GraphicsChoice console =
      ChooseGraphicsAtStart(GraphicsMode::kAuto, pty.Slave(), pty.Slave(), "linux");
  EXPECT_EQ(pty.Sent(), "");
  EXPECT_FALSE(console.asked);
  EXPECT_EQ(console.mode, DesktopThere() ? GraphicsMode::kWindow : GraphicsMode::kText);
}

// A terminal that answers only after the time-out: its answers do not become keys, and
// once they are all in the choice is made again with them.
TEST(GraphicsQuery, AnswersAfterTheTimeOutDoNotBecomeKeys) {
  RawPty pty;
  video::TextScreen screen;
  os::ManualClock clock;
  terminal::Terminal terminal(screen, clock,
                              terminal::TerminalOptions{pty.Slave(), pty.Slave(), "xterm-256color",
                                                        false, GraphicsMode::kAuto});
  // Nothing was written to the pair before the Terminal was made, so its start had no answers to
  // go by.
  EXPECT_FALSE(terminal.Graphics().terminal.answered);
  pty.Answer("\x1b_Gi=31;OK\x1b\\x\x1b[4;480;640t\x1b[?62;4cy");
  std::vector<std::string> keys;
  // The bytes may be taken in over several looks, so this goes on until both keys are there; the
  // limit of 50 keeps a lost key from hanging the test.
  for (int look = 0; look < 50 && keys.size() < 2; ++look) {
    terminal.WaitForInput(100, {});
    while (std::optional<keys::InputEvent> event = terminal.Poll())
      if (const auto* key = std::get_if<std::string>(&*event)) keys.push_back(*key);
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"x", "y"}));
  // Chosen again once they are all in (no picture is up): the device attributes say sixel,
  // which a build without libsixel passes over for the kitty answer.
  EXPECT_EQ(terminal.Graphics().mode,
            GMECM_HAS_SIXEL != 0 ? GraphicsMode::kSixel : GraphicsMode::kKitty);
  EXPECT_TRUE(terminal.Graphics().terminal.answered);
}

}  // namespace
}  // namespace gmecm::pictures
