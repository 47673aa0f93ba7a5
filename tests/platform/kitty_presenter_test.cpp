/*
 * Checks the pictures sent by kitty's graphics protocol by reading the commands back with a parser
 * and a Base64 decoder of the tests' own. Commands splits the output into control keys and
 * payloads; the payloads, joined and decoded, must give a PNG with the same pixels as the graphics
 * screen. The presenter tests then follow one picture through being shown, replaced and deleted,
 * first on KittyPresenter alone and then through a Terminal that picks the protocol from the
 * answers on its pty.
 */
#include "platform/kitty_presenter.hpp"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/clock.hpp"
#include "platform/terminal.hpp"
#include "support/terminal_pty.hpp"
#include "support/test_picture.hpp"

namespace gmecm::platform {
namespace {

// One graphics command: its control keys and its payload.
struct Command {
  // By key name, so "a=T,f=100" becomes a -> T and f -> 100.
  std::map<std::string, std::string> keys;
  // Still in Base64, and only this command's share when a picture is split into chunks.
  std::string payload;
};

// The graphics commands (ESC _ G keys ; payload ESC \) in `bytes`, and what is between them.
std::vector<Command> Commands(const std::string& bytes, std::string& between) {
  // `between` is added to and never emptied here, so a caller that passes the same string again
  // finds the earlier text still in front.
  std::vector<Command> commands;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = bytes.find("\x1b_G", at);
    between += bytes.substr(at, start == std::string::npos ? std::string::npos : start - at);
    if (start == std::string::npos) break;
    const std::size_t end = bytes.find("\x1b\\", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a command without its end";
      break;
    }
    // The 3 skips ESC _ G, leaving "keys;payload".
    const std::string body = bytes.substr(start + 3, end - start - 3);
    const std::size_t semicolon = body.find(';');
    Command command;
    command.payload = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
    // Without a semicolon the count is npos and the whole body is taken as keys, as for a command
    // that carries no data.
    const std::string keys = body.substr(0, semicolon);
    for (std::size_t k = 0; k < keys.size();) {
      std::size_t comma = keys.find(',', k);
      if (comma == std::string::npos) comma = keys.size();
      const std::string pair = keys.substr(k, comma - k);
      const std::size_t equals = pair.find('=');
      command.keys[pair.substr(0, equals)] = pair.substr(equals + 1);
      k = comma + 1;
    }
    commands.push_back(command);
    at = end + 2;
  }
  return commands;
}

// Base64 read back, written here apart from the program's encoder.
std::vector<std::uint8_t> FromBase64(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  // Bits are gathered here and a byte is taken off whenever 8 are there. For "Zg==", Z is 25 and g
  // is 32: 25 * 64 + 32 = 1632 with 12 bits held, and 1632 >> 4 is 102, the letter f. The 4 bits
  // left over are dropped.
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    if (c >= '0' && c <= '9') value = c - '0' + 52;
    if (c == '+') value = 62;
    if (c == '/') value = 63;
    if (value < 0) continue;  // padding
    group = group << 6 | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // The cast keeps the low 8 bits, so bytes already taken, which stay in the upper part of
      // `group`, do no harm.
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return bytes;
}

// Lengths of 1, 2 and 3 bytes over a multiple of three give two, one and no padding signs. The
// last case has its length spelled out because it holds a zero byte, and it reaches the slash at
// the end of the alphabet.
TEST(KittyPicture, Base64OfEveryTail) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
      {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\xff\xfe\x00", 3), "//4A"}};
  for (const auto& [plain, coded] : cases) {
    const std::vector<std::uint8_t> bytes(plain.begin(), plain.end());
    EXPECT_EQ(Base64(bytes), coded) << plain;
  }
}

TEST(KittyPicture, ChunksReadBackToTheSamePixels) {
  // Noise over the lower half, so that the PNG takes many chunks.
  GraphicsScreen picture = test::TestPicture();
  // A fixed seed, so the noise and with it the number of chunks are the same on each run.
  std::mt19937 noise(14);
  for (int y = 240; y < kGraphicsHeight; ++y)
    for (int x = 0; x < kGraphicsWidth; x += 3)
      picture.SetPixel(x, y, static_cast<int>(noise() % 16));
  std::string between;
  const std::vector<Command> commands = Commands(KittyPicture(picture, 80, 25), between);
  EXPECT_EQ(between, "");
  ASSERT_GE(commands.size(), 10U) << "a PNG of the noise takes many chunks";
  const std::map<std::string, std::string> first = commands.front().keys;
  EXPECT_EQ(first.at("a"), "T");
  EXPECT_EQ(first.at("f"), "100");
  EXPECT_EQ(first.at("i"), "1");
  // With q=2 the terminal sends no reply to the picture; a reply would arrive among the typed
  // keys.
  EXPECT_EQ(first.at("q"), "2");
  EXPECT_EQ(first.at("c"), "80");
  EXPECT_EQ(first.at("r"), "25");
  std::string payload;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // m=1 says that more chunks follow, so only the last may carry 0; a wrong one would end the
    // picture early or leave the terminal waiting.
    EXPECT_EQ(commands[i].keys.at("m"), i + 1 == commands.size() ? "0" : "1") << i;
    EXPECT_LE(commands[i].payload.size(), 4096U);
    if (i > 0) {
      EXPECT_EQ(commands[i].keys.size(), 1U) << "later chunks carry m alone";
    }
    // Joined before decoding, because the decoder carries bits from one character to the next and
    // padding may stand only at the very end.
    payload += commands[i].payload;
  }
  std::string error;
  const test::RgbPicture back = test::DecodePng(FromBase64(payload), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(test::DifferentPixels(back, test::RgbOf(picture)), 0U);

  // Without a cell size the picture keeps its own size.
  const std::vector<Command> own = Commands(KittyPicture(picture, 0, 0), between);
  EXPECT_EQ(own.front().keys.count("c"), 0U);
  EXPECT_EQ(own.front().keys.count("r"), 0U);
}

TEST(KittyPresenter, ReplacesOnChangeAndDeletesWhenDown) {
  GraphicsScreen picture = test::TestPicture();
  KittyPresenter presenter({6, 13});
  const std::string first = presenter.Show(picture, {25, 80}, false);
  ASSERT_TRUE(first.starts_with("\x1b[H\x1b_G"));
  std::string between;
  const std::vector<Command> commands = Commands(first, between);
  EXPECT_EQ(between, "\x1b[H");
  EXPECT_EQ(commands.front().keys.at("c"), "72");  // 433 x 325 pixels in cells of 6 x 13
  EXPECT_EQ(commands.front().keys.at("r"), "25");
  EXPECT_EQ(presenter.Show(picture, {25, 80}, false), "");
  // The last argument says the terminal was cleared, so even an unchanged picture has to be sent
  // again.
  EXPECT_NE(presenter.Show(picture, {25, 80}, true), "");
  picture.SetPixel(1, 1, 3);
  const std::string changed = presenter.Show(picture, {25, 80}, false);
  const std::vector<Command> again = Commands(changed, between);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.front().keys.at("i"), "1") << "the same image, replaced";
  // The same image and placement numbers make the terminal replace the picture instead of laying
  // another one over it.
  EXPECT_EQ(again.front().keys.at("p"), "1");
  const std::vector<Command> gone = Commands(presenter.Hide(), between);
  ASSERT_EQ(gone.size(), 1U);
  EXPECT_EQ(gone[0].keys.at("a"), "d");
  EXPECT_EQ(gone[0].keys.at("d"), "I");
  EXPECT_EQ(gone[0].keys.at("i"), "1");
  // The picture is the one sent last, so Hide must also make the presenter forget what it sent, or
  // nothing would come back up.
  EXPECT_NE(presenter.Show(picture, {25, 80}, false), "") << "up again";
}

// Auto, on a terminal that answers the kitty query: the picture comes through the kitty
// protocol and is deleted when the graphics screen goes down or the terminal is closed.
TEST(KittyPresenter, TerminalChoosesItAndDeletesThePicture) {
  test::TerminalPty pty;
  const auto take = [&pty] { return pty.Take(); };
  {
    TextScreen screen;
    ManualClock clock;
    // Queued before the Terminal is made, since its constructor asks the question and settles the
    // mode from these replies: the kitty query is OK, and cells are 20 pixels high and 10 wide.
    pty.Answer("\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c");
    Terminal terminal(screen, clock, pty.Options(GraphicsMode::kAuto));
    const std::string question = take();
    EXPECT_NE(question.find(GraphicsQuery()), std::string::npos);
    EXPECT_EQ(terminal.Graphics().mode, GraphicsMode::kKitty);
    GraphicsScreen graphics = test::TestPicture();
    terminal.ShowGraphics(&graphics);
    graphics.SwitchToGraphics(screen);
    graphics.PutText(1, 1, "H=Help", 15, 0);
    terminal.Present();
    std::string between;
    const std::vector<Command> shown = Commands(take(), between);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().keys.at("a"), "T");
    // Cut down to whole cells: 666 / 10 is 66.6 and gives 66, not 67.
    EXPECT_EQ(shown.front().keys.at("c"), "66");  // 666 x 500 pixels in cells of 10 x 20
    EXPECT_EQ(shown.front().keys.at("r"), "25");
    graphics.SwitchToText(screen);
    terminal.Present();
    EXPECT_NE(take().find(KittyDelete()), std::string::npos);
    graphics.SwitchToGraphics(screen);
    terminal.Present();
    // Empties the pty of what was sent so far, so that the delete command found below can only
    // come from Close.
    take();
    terminal.Close();
    EXPECT_NE(take().find(KittyDelete()), std::string::npos) << "closed with the picture up";
    terminal.ShowGraphics(nullptr);
  }
}

}  // namespace
}  // namespace gmecm::platform
