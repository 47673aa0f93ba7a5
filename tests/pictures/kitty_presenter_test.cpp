/*
 * Plays the terminal's part for the kitty graphics protocol: it takes the program's output apart,
 * decodes the PNGs inside and compares pixels. Commands splits the bytes into commands, FromBase64
 * and test::DecodePng turn the joined payloads into a picture, and PlacedImages adds the cursor
 * position at which each image was shown. With these the tests check a single picture, then a
 * KittyPresenter over several changes, where blocks pasted over the first image must give the new
 * picture. The last test does it through a whole Terminal on a pseudo-terminal.
 */
#include "pictures/kitty_presenter.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "os/clock.hpp"
#include "pictures/png_image.hpp"
#include "pictures/sixel_presenter.hpp"
#include "support/terminal_pty.hpp"
#include "support/test_picture.hpp"
#include "terminal/terminal.hpp"

namespace gmecm::pictures {
namespace {

// One graphics command: its control keys and its payload.
struct Command {
  // Values stay text, as sent: a=T,f=100 gives "T" under a and "100" under f.
  std::map<std::string, std::string> keys;
  // Still base64, and only this command's share; a long PNG is spread over several commands.
  std::string payload;
};

// The graphics commands (ESC _ G keys ; payload ESC \) in `bytes`, and what is between them.
std::vector<Command> Commands(const std::string& bytes, std::string& between) {
  std::vector<Command> commands;
  std::size_t at = 0;
  for (;;) {
    const std::size_t start = bytes.find("\x1b_G", at);
    // Text is appended, not replaced, so a caller that passes the same string again collects it
    // over several calls. After the last command this takes everything up to the end.
    between += bytes.substr(at, start == std::string::npos ? std::string::npos : start - at);
    if (start == std::string::npos) break;
    const std::size_t end = bytes.find("\x1b\\", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a command without its end";
      break;
    }
    const std::string body = bytes.substr(start + 3, end - start - 3);
    const std::size_t semicolon = body.find(';');
    Command command;
    command.payload = semicolon == std::string::npos ? "" : body.substr(semicolon + 1);
    // Without a semicolon the position is npos and the whole body is keys, as in a command that
    // carries no payload.
    const std::string keys = body.substr(0, semicolon);
    for (std::size_t k = 0; k < keys.size();) {
      std::size_t comma = keys.find(',', k);
      // The last pair has no comma after it; taking the end of the keys instead puts k past the
      // end and stops the loop.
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
  // Collects 6 bits per character and gives off a byte whenever 8 are there. For "Zg==" Z is 25
  // and g is 32, so group is 25 * 64 + 32 = 1632 with 12 bits; shifted right by the 4 left over it
  // is 102, the letter f. Older bits stay in group, but the cast to a byte cuts them off.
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
      bytes.push_back(static_cast<std::uint8_t>(group >> bits));
    }
  }
  return bytes;
}

// The payload of a picture's commands, put together.
std::string Payload(const std::vector<Command>& commands) {
  std::string payload;
  for (const Command& command : commands) payload += command.payload;
  return payload;
}

TEST(KittyPicture, Base64OfEveryTail) {
  // Lengths 0 to 4 cover no, two and one padding characters. The last case has bytes above 127, a
  // zero byte and the code 63; its length is given because a plain C string would end at the zero.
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
  video::GraphicsScreen picture = test::TestPicture();
  // A fixed seed gives the same noise, and so the same PNG, on every run.
  std::mt19937 noise(14);
  for (int y = 240; y < video::kGraphicsHeight; ++y)
    for (int x = 0; x < video::kGraphicsWidth; x += 3)
      picture.SetPixel(x, y, static_cast<int>(noise() % 16));
  std::string between;
  const std::vector<Command> commands =
      Commands(KittyPicture(picture.Pixels(), {640, 480}, 1, 0), between);
  EXPECT_EQ(between, "");
  ASSERT_GE(commands.size(), 10U) << "a PNG of the noise takes many chunks";
  const std::map<std::string, std::string> first = commands.front().keys;
  EXPECT_EQ(first.at("a"), "T");
  EXPECT_EQ(first.at("f"), "100");
  EXPECT_EQ(first.at("i"), "1");
  // With q=2 the terminal keeps quiet about the picture; its replies would otherwise come in among
  // the keys.
  EXPECT_EQ(first.at("q"), "2");
  EXPECT_EQ(first.at("z"), "0");
  // The keys c and r would have the terminal stretch the image over so many columns and rows.
  EXPECT_EQ(first.count("c"), 0U) << "shown at its own size";
  EXPECT_EQ(first.count("r"), 0U);
  std::string payload;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    // m is 1 while more chunks follow and 0 on the last, which tells the terminal that the PNG is
    // complete.
    EXPECT_EQ(commands[i].keys.at("m"), i + 1 == commands.size() ? "0" : "1") << i;
    EXPECT_LE(commands[i].payload.size(), 4096U);
    if (i > 0) {
      EXPECT_EQ(commands[i].keys.size(), 1U) << "later chunks carry m alone";
    }
    // The chunks are joined before decoding, since together they are one base64 text of one PNG.
    payload += commands[i].payload;
  }
  std::string error;
  const test::RgbPicture back = test::DecodePng(FromBase64(payload), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(test::DifferentPixels(back, test::RgbOf(picture)), 0U);
}

// The images of the commands in `bytes`, each placed at the cell the cursor was sent to
// before it, with its keys and its PNG read back; and the images deleted.
struct Placed {
  // Cells count from 1, as in the cursor sequence, so the top left corner is 1;1.
  int row = 1, column = 1;
  std::map<std::string, std::string> keys;
  test::RgbPicture picture;
};
std::vector<Placed> PlacedImages(const std::string& bytes, std::vector<std::string>& deleted) {
  std::vector<Placed> placed;
  // The cursor position and the half-collected payload live across the loop's rounds: a cursor
  // move comes before the image it places, and an image may need several commands.
  std::size_t at = 0;
  int row = 1, column = 1;
  std::string payload;
  while (at < bytes.size()) {
    if (bytes.compare(at, 2, "\x1b[") == 0) {
      const std::size_t h = bytes.find('H', at);
      row = column = 1;
      // A bare ESC [ H has no numbers and means 1;1, which was just set; sscanf is needed only if
      // something stands before the H.
      if (h > at + 2) {
        EXPECT_EQ(std::sscanf(bytes.c_str() + at + 2, "%d;%d", &row, &column), 2);
      }
      at = h + 1;
      continue;
    }
    const std::size_t end = bytes.find("\x1b\\", at);
    if (bytes.compare(at, 3, "\x1b_G") != 0 || end == std::string::npos) {
      ADD_FAILURE() << "not a command at " << at;
      break;
    }
    std::string between;
    const Command command = Commands(bytes.substr(at, end + 2 - at), between)[0];
    at = end + 2;
    // A deletion has no payload and no m, so it must be dealt with before m is looked up below.
    if (command.keys.count("a") != 0 && command.keys.at("a") == "d") {
      deleted.push_back(command.keys.at("i"));
      continue;
    }
    // Only the first chunk of an image carries a, so this opens one entry per image. Later chunks
    // add to the payload, and the one with m=0 fills in the picture of the entry opened last.
    if (command.keys.count("a") != 0) placed.push_back({row, column, command.keys, {}});
    payload += command.payload;
    if (command.keys.at("m") == "0") {
      std::string error;
      placed.back().picture = test::DecodePng(FromBase64(payload), error);
      EXPECT_EQ(error, "");
      payload.clear();
    }
  }
  return placed;
}

TEST(KittyPresenter, SendsTheChangedCellsAsImagesOverThePicture) {
  video::GraphicsScreen picture = test::TestPicture();
  const CellSize cell{6, 13};
  KittyPresenter presenter(cell);
  std::vector<std::string> deleted;
  // 433 x 325 pixels fill 25 rows of 6 x 13 cells.
  const std::vector<Placed> first = PlacedImages(presenter.Show(picture, {25, 80}, false), deleted);
  ASSERT_EQ(first.size(), 1U);
  EXPECT_EQ(first[0].keys.at("i"), "1");
  // 25 rows of 13 pixels are 325 high; at 640 to 480 that makes 433.3 wide, cut to 433.
  EXPECT_EQ(first[0].picture.width, 433);
  EXPECT_EQ(first[0].picture.height, 325);
  // Nothing changed since the last call, so nothing is sent.
  EXPECT_EQ(presenter.Show(picture, {25, 80}, false), "");

  // Numbers and a marker line: images 2, 3, ... each over those before, which drawn where
  // they stand give the new picture.
  test::RgbPicture shown = first[0].picture;
  // Blocks are numbered on over all three passes, not anew in each.
  int next_image = 2;
  for (int pass = 0; pass < 3; ++pass) {
    picture.PutText(20 + pass, 74, "12" + std::to_string(pass), 12, 0);
    picture.DrawLine(100 + pass, 0, 100 + pass, 270, 10);
    const std::string bytes = presenter.Show(picture, {25, 80}, false);
    const std::vector<Placed> blocks = PlacedImages(bytes, deleted);
    ASSERT_FALSE(blocks.empty()) << pass;
    for (const Placed& block : blocks) {
      EXPECT_EQ(block.keys.at("i"), std::to_string(next_image));
      // The layer rises with the number, image 2 on layer 1, image 3 on layer 2, so a newer block
      // covers the older ones where they overlap.
      EXPECT_EQ(block.keys.at("z"), std::to_string(next_image - 1));
      ++next_image;
      // Cells become pixels counted from 0: column 3 starts at (3 - 1) * 6 = 12.
      test::Paste(shown, block.picture, (block.column - 1) * cell.width,
                  (block.row - 1) * cell.height);
    }
    std::string error;
    // The expected picture is the whole one, scaled to the same size and passed through a PNG to
    // turn palette numbers into RGB. Blocks cut at the wrong place or scaled differently would
    // show up against it.
    const test::RgbPicture expected =
        test::DecodePng(EncodePng(ScalePixels(picture, {433, 325}), 433, 325).bytes, error);
    EXPECT_EQ(test::DifferentPixels(shown, expected), 0U) << pass;
    // The blocks of a pass must take less than a third of the bytes of the whole picture, or
    // sending them would hardly pay.
    EXPECT_LT(bytes.size() * 3,
              KittyPicture(ScalePixels(picture, {433, 325}), {433, 325}, 1, 0).size())
        << pass;
  }
  EXPECT_TRUE(deleted.empty());

  // The whole picture sent again deletes the blocks; going down deletes everything.
  for (int y = 0; y < 300; ++y) picture.DrawLine(0, y, 639, 300 - y, y % 16);
  const std::vector<Placed> whole = PlacedImages(presenter.Show(picture, {25, 80}, false), deleted);
  ASSERT_EQ(whole.size(), 1U);
  EXPECT_EQ(whole[0].keys.at("i"), "1");
  EXPECT_EQ(whole[0].row, 1);
  EXPECT_EQ(whole[0].column, 1);
  EXPECT_FALSE(deleted.empty());
}

TEST(KittyPresenter, ReplacesOnChangeAndDeletesWhenDown) {
  video::GraphicsScreen picture = test::TestPicture();
  KittyPresenter presenter({6, 13});
  const std::string first = presenter.Show(picture, {25, 80}, false);
  ASSERT_TRUE(first.starts_with("\x1b[H\x1b_G"));
  std::string between;
  const std::vector<Command> commands = Commands(first, between);
  EXPECT_EQ(between, "\x1b[H");
  EXPECT_EQ(presenter.Show(picture, {25, 80}, false), "");
  // The true stands for a cleared terminal: the unchanged picture is sent again, under the same
  // image and placement numbers, so that it replaces the old one and does not pile up.
  const std::vector<Command> again = Commands(presenter.Show(picture, {25, 80}, true), between);
  ASSERT_FALSE(again.empty());
  EXPECT_EQ(again.front().keys.at("i"), "1") << "the same image, replaced";
  EXPECT_EQ(again.front().keys.at("p"), "1");
  picture.SetPixel(1, 1, 3);
  const std::vector<Command> block = Commands(presenter.Show(picture, {25, 80}, false), between);
  ASSERT_FALSE(block.empty());
  EXPECT_EQ(block.front().keys.at("i"), "2");
  const std::vector<Command> gone = Commands(presenter.Hide(), between);
  // One deletion for the picture and one for the block laid over it.
  ASSERT_EQ(gone.size(), 2U);
  for (const Command& command : gone) {
    EXPECT_EQ(command.keys.at("a"), "d");
    EXPECT_EQ(command.keys.at("d"), "I");
  }
  EXPECT_EQ(gone[0].keys.at("i"), "1");
  EXPECT_EQ(gone[1].keys.at("i"), "2");
  // The picture is the same as before Hide, yet it is sent in full, starting at image 1 again,
  // since the terminal no longer has it.
  const std::vector<Command> up = Commands(presenter.Show(picture, {25, 80}, false), between);
  ASSERT_FALSE(up.empty()) << "up again";
  EXPECT_EQ(up.front().keys.at("i"), "1");
}

// Auto, on a terminal that answers the kitty query: the picture comes through the kitty
// protocol and is deleted when the graphics screen goes down or the terminal is closed.
TEST(KittyPresenter, TerminalChoosesItAndDeletesThePicture) {
  test::TerminalPty pty;
  const auto take = [&pty] { return pty.Take(); };
  {
    video::TextScreen screen;
    os::ManualClock clock;
    // The answers must be waiting before the Terminal is made, because it asks while being
    // constructed.
    pty.Answer("\x1b_Gi=31;OK\x1b\\\x1b[6;20;10t\x1b[?62;22c");
    terminal::Terminal terminal(screen, clock, pty.Options(GraphicsMode::kAuto));
    const std::string question = take();
    // Searched for, not compared, as the start may send other sequences around the question.
    EXPECT_NE(question.find(GraphicsQuery()), std::string::npos);
    EXPECT_EQ(terminal.Graphics().mode, GraphicsMode::kKitty);
    video::GraphicsScreen graphics = test::TestPicture();
    terminal.ShowGraphics(&graphics);
    graphics.SwitchToGraphics(screen);
    graphics.PutText(1, 1, "H=Help", 15, 0);
    terminal.Present();
    std::string between;
    const std::vector<Command> shown = Commands(take(), between);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().keys.at("a"), "T");
    std::string error;
    const test::RgbPicture png = test::DecodePng(FromBase64(Payload(shown)), error);
    EXPECT_EQ(png.width, 666);  // the 25 rows of cells of 10 x 20
    EXPECT_EQ(png.height, 500);
    graphics.SwitchToText(screen);
    terminal.Present();
    EXPECT_NE(take().find(KittyDelete(KittyPresenter::kPictureImage)), std::string::npos);
    graphics.SwitchToGraphics(screen);
    terminal.Present();
    // Throws away the picture just sent, so that the search after Close looks only at what closing
    // wrote.
    take();
    terminal.Close();
    EXPECT_NE(take().find(KittyDelete(KittyPresenter::kPictureImage)), std::string::npos)
        << "closed with the picture up";
    // graphics is declared after terminal and is destroyed first, so the pointer is taken back
    // before that.
    terminal.ShowGraphics(nullptr);
  }
}

}  // namespace
}  // namespace gmecm::pictures
