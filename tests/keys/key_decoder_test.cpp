/*
 * Feeds byte strings to a KeyDecoder, with the time at which each byte arrives, and compares the
 * events it hands out with tables of expected ones. Most tables go through Decode, which delivers
 * the bytes at one moment and then lets the time run out; the timed tests call Feed and Timeout
 * themselves to pin down the limit of 25 ms. One table is run for both terminal flavours, and each
 * flavour adds the function keys on which they differ. Decoders keep state between bytes, so every
 * case starts with a new one.
 */
#include "keys/key_decoder.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace gmecm::keys {

// GoogleTest finds PrintTo by argument-dependent lookup, so it stands outside the unnamed
// namespace; inside it, failures would no longer print events in this form.
void PrintTo(const MouseEvent& e, std::ostream* os) {
  *os << "mouse(row " << e.row << ", column " << e.column << ", button " << e.button
      << (e.pressed ? ", pressed)" : ", released)");
}

namespace {

using Events = std::vector<InputEvent>;
using Flavour = KeyDecoder::Flavour;

InputEvent Key(int scan_code) {
  return ExtendedKey(scan_code);
}
// The cast keeps codes above 127 as one byte, so Char(130) is the single CP437 byte 130.
InputEvent Char(int code) {
  return std::string(1, static_cast<char>(code));
}
// Row comes first here, while the mouse reports in the tests carry the column first.
InputEvent Press(int row, int column, int button = 0) {
  return MouseEvent{row, column, button, true};
}
InputEvent Release(int row, int column, int button = 0) {
  return MouseEvent{row, column, button, false};
}

// Takes events until Next has none left, which also empties the decoder's queue.
Events Drain(KeyDecoder& d) {
  Events out;
  while (auto e = d.Next()) out.push_back(std::move(*e));
  return out;
}

// All bytes arrive together; then the decoder is told that time has passed.
Events Decode(std::string_view bytes, Flavour flavour = Flavour::kXterm) {
  // Time 1000 is far past the 25 ms limit, so a lone Esc still waiting comes out as Char(27), and
  // an unfinished sequence such as Esc [ is dropped.
  KeyDecoder d(flavour);
  for (char c : bytes) d.Feed(static_cast<std::uint8_t>(c), 0);
  d.Timeout(1000);
  return Drain(d);
}

struct Case {
  // A std::string, so that it can hold a zero byte; a plain "\0" literal would convert to an empty
  // text.
  std::string bytes;
  Events want;
};

void ExpectAll(const std::vector<Case>& cases, Flavour flavour) {
  for (const Case& c : cases) {
    testing::Message bytes;
    // Through uint8_t, so that byte C3 prints as 195 and not as a negative number where char is
    // signed.
    for (char ch : c.bytes) bytes << static_cast<int>(static_cast<std::uint8_t>(ch)) << ' ';
    EXPECT_EQ(Decode(c.bytes, flavour), c.want) << "bytes: " << bytes;
  }
}

// Sequences that mean the same on every terminal the program meets.
const std::vector<Case>& CommonCases() {
  // Shift moves F1 to F10 up by 25 scan codes: F1 is 59 and Shift+F1 is 84. The modifier number in
  // a sequence is 1 plus a bit sum in which Shift is 1 and Ctrl is 4. So 2 and 6 contain Shift and
  // give 84 and 85 for P and Q, while 5 is Ctrl alone and leaves F1 at 59. Cursor and editing keys
  // ignore the modifier.
  static const std::vector<Case> cases = {
      // Ordinary and control keys.
      {"a", {Char('a')}},
      {"Z~ ", {Char('Z'), Char('~'), Char(' ')}},
      {"\r", {Char(13)}},
      {"\n", {Char(13)}},
      {"\t", {Char(9)}},
      {"\x7f", {Char(8)}},
      {"\b", {Char(8)}},
      {"\x03", {Char(3)}},
      {std::string(1, '\0'), {}},
      // Cursor and editing keys, CSI and SS3, with and without modifiers.
      {"\x1b[A\x1b[B\x1b[C\x1b[D",
       {Key(scan::kUp), Key(scan::kDown), Key(scan::kRight), Key(scan::kLeft)}},
      {"\x1bOA\x1bOB\x1bOC\x1bOD",
       {Key(scan::kUp), Key(scan::kDown), Key(scan::kRight), Key(scan::kLeft)}},
      {"\x1b[1;5A\x1b[1;2D", {Key(scan::kUp), Key(scan::kLeft)}},
      {"\x1b[H\x1b[F\x1bOH\x1bOF",
       {Key(scan::kHome), Key(scan::kEnd), Key(scan::kHome), Key(scan::kEnd)}},
      {"\x1b[1~\x1b[4~\x1b[7~\x1b[8~",
       {Key(scan::kHome), Key(scan::kEnd), Key(scan::kHome), Key(scan::kEnd)}},
      {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {Key(scan::kInsert), Key(scan::kDelete), Key(scan::kPageUp), Key(scan::kPageDown)}},
      {"\x1b[3;5~\x1b[5;2~", {Key(scan::kDelete), Key(scan::kPageUp)}},
      {"\x1b[Z", {Key(scan::kShiftTab)}},
      // Function keys.
      {"\x1bOP\x1bOQ\x1bOR\x1bOS", {Key(59), Key(60), Key(61), Key(62)}},
      {"\x1b[11~\x1b[12~\x1b[13~\x1b[14~\x1b[15~", {Key(59), Key(60), Key(61), Key(62), Key(63)}},
      {"\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~", {Key(64), Key(65), Key(66), Key(67), Key(68)}},
      {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E", {Key(59), Key(60), Key(61), Key(62), Key(63)}},
      {"\x1b[1;5P\x1b[15;5~", {Key(scan::kF1), Key(63)}},
      // Shift+F1..F10: xterm, old xterm SS3 form, VT220 F13-F20.
      {"\x1b[1;2P\x1b[1;2Q\x1b[1;2R\x1b[1;2S", {Key(84), Key(85), Key(86), Key(87)}},
      {"\x1b[15;2~\x1b[17;2~\x1b[21;2~", {Key(88), Key(89), Key(93)}},
      {"\x1bO2P\x1b[1;6Q", {Key(84), Key(85)}},
      {"\x1b[25~\x1b[26~\x1b[28~\x1b[29~", {Key(86), Key(87), Key(88), Key(89)}},
      {"\x1b[31~\x1b[32~\x1b[33~\x1b[34~", {Key(90), Key(91), Key(92), Key(93)}},
      // Keypad in application mode.
      {"\x1bOM\x1bOp\x1bOy\x1bOk\x1bOn", {Char(13), Char('0'), Char('9'), Char('+'), Char('.')}},
      // Keys around sequences.
      {"a\x1b[Ab", {Char('a'), Key(scan::kUp), Char('b')}},
      // Alt+x, Esc Esc.
      {"\x1bx", {Char(27), Char('x')}},
      {"\x1b\x1b", {Char(27), Char(27)}},
      {"\x1b\x1b[A", {Char(27), Key(scan::kUp)}},
      {"\x1b\r", {Char(27), Char(13)}},
      // Not keys: dropped whole.
      {"\x1b[200~x\x1b[201~", {Char('x')}},
      {"\x1b[12;40R", {}},
      {"\x1b[?1;2c\x1b[>0;276;0c", {}},
      {"\x1b[I\x1b[O\x1b[E\x1b[G\x1bOZ\x1b[99~\x1b[1$", {}},
      {"\x1b[1:2A", {}},
      {"\x1b[" + std::string(40, '1') + ";2P" + "x", {Char('x')}},
      {"\x1b[[Z\x1b[[1x", {Char('x')}},
      {"\x1b[1\rq", {Char(13), Char('q')}},
      {"\x1b[", {}},
      {"\x1bO", {}},
      // UTF-8 to CP437.
      {"\xc3\xa9\xc3\xbc", {Char(130), Char(129)}},
      {"\xc3\x9f\xc2\xbd\xc2\xb0", {Char(225), Char(171), Char(248)}},
      {"\xe2\x96\x88\xe2\x95\x94", {Char(219), Char(201)}},
      {"\x1b\xc3\xa9", {Char(27), Char(130)}},
      {"\xe2\x82\xac", {}},          // euro sign: no CP437 code
      {"\xe2\x98\xba", {}},          // smiley: CP437 has it, but as control code 1
      {"\xf0\x9f\x98\x80", {}},      // emoji
      {"\xc0\xaf\xe0\x80\xaf", {}},  // overlong forms
      {"\xed\xa0\x80", {}},          // surrogate
      {"\x80\xbf\xfe\xff\xf5", {}},  // bytes that never start a character
      {"\xc3z\xe2\x96q", {Char('z'), Char('q')}},
  };
  return cases;
}

TEST(KeyDecoder, XtermSequences) {
  ExpectAll(CommonCases(), Flavour::kXterm);
  // F11 and F12 are kept out of the common table because 23~ and 24~ mean other keys on the Linux
  // console. Shift leaves F11 as it is.
  ExpectAll(
      {{"\x1b[23~\x1b[24~", {Key(scan::kF11), Key(scan::kF12)}}, {"\x1b[23;2~", {Key(scan::kF11)}}},
      Flavour::kXterm);
}

TEST(KeyDecoder, LinuxConsoleSequences) {
  ExpectAll(CommonCases(), Flavour::kLinuxConsole);
  // Here 23~ and 24~ are Shift+F1 and Shift+F2 (84 and 85). The codes from 25~ on give the same
  // keys as in the common table.
  ExpectAll(
      {{"\x1b[23~\x1b[24~\x1b[25~\x1b[26~\x1b[28~", {Key(84), Key(85), Key(86), Key(87), Key(88)}},
       {"\x1b[29~\x1b[31~\x1b[32~\x1b[33~\x1b[34~", {Key(89), Key(90), Key(91), Key(92), Key(93)}}},
      Flavour::kLinuxConsole);
}

TEST(KeyDecoder, Mouse) {
  // Builds an old-style report: three bytes, each 32 above its value. Button 0 at column 40, row
  // 12 becomes the bytes 32, 72 and 44.
  const auto x10 = [](int report, int column, int row) {
    return std::string("\x1b[M") + static_cast<char>(report + 32) + static_cast<char>(column + 32) +
           static_cast<char>(row + 32);
  };
  // In the old form report 3 is a release that does not name its button, so the decoder gives the
  // one last pressed; the "<" form names it and ends in m. Bits 4 and 16 are modifier keys and are
  // taken off, so 20 is button 0. Positions are held within 25 rows and 80 columns: column 200,
  // row 100 becomes 80 and 25, and zero or less becomes 1.
  ExpectAll(
      {
          {x10(0, 40, 12), {Press(12, 40)}},
          {x10(2, 1, 1) + x10(3, 1, 1), {Press(1, 1, 2), Release(1, 1, 2)}},
          {x10(1, 5, 6) + x10(3, 7, 8), {Press(6, 5, 1), Release(8, 7, 1)}},
          {x10(4 + 16, 3, 2), {Press(2, 3)}},  // Shift+Ctrl click
          {x10(0, 200, 100) + x10(0, 0, -32), {Press(25, 80), Press(1, 1)}},
          {x10(64, 3, 3) + x10(65, 3, 3) + x10(32, 3, 3), {}},  // wheel, motion
          {x10(0, 2, 2) + "x", {Press(2, 2), Char('x')}},
          {"\x1b[<0;40;12M\x1b[<0;40;12m", {Press(12, 40), Release(12, 40)}},
          {"\x1b[<2;1;1M\x1b[<1;2;3m", {Press(1, 1, 2), Release(3, 2, 1)}},
          {"\x1b[<0;300;100M\x1b[<0;0;0M", {Press(25, 80), Press(1, 1)}},
          {"\x1b[<64;10;10M\x1b[<65;10;10M\x1b[<35;5;5M\x1b[<32;5;5M", {}},
          {"\x1b[<0;40M\x1b[<0;1;2;3M\x1b[<0;1;2~\x1b[<0;1:2;3M", {}},
      },
      Flavour::kXterm);
}

// Bytes arriving at given times; an empty text is a Timeout call at that time.
struct Arrival {
  // Times within a case only go up, and Feed and Timeout share this clock.
  std::int64_t ms;
  std::string bytes;
};

TEST(KeyDecoder, EscapeCutOffAndSplitSequences) {
  struct TimedCase {
    std::vector<Arrival> arrivals;
    Events want;
  };
  // The limit counts from the last byte: at 24 ms "[A" still completes the Esc to an Up key, at 25
  // ms the Esc stands alone and "[" and "A" are plain characters. Feed applies the limit by
  // itself, without a Timeout call. A longer sequence cut off is dropped, so "A" at 30 ms after
  // Esc [1;5 is just an A. No final Timeout is added, so what is pending at the end gives no
  // event.
  const std::vector<TimedCase> cases = {
      {{{0, "\x1b"}, {10, "["}, {20, "A"}}, {Key(scan::kUp)}},
      {{{0, "\x1b"}, {24, ""}}, {}},
      {{{0, "\x1b"}, {24, ""}, {25, ""}}, {Char(27)}},
      {{{0, "\x1b"}, {24, "[A"}}, {Key(scan::kUp)}},
      {{{0, "\x1b"}, {25, "[A"}}, {Char(27), Char('['), Char('A')}},
      {{{0, "\x1b"}, {30, "x"}}, {Char(27), Char('x')}},
      {{{0, "\x1b"}, {30, "\x1b"}, {40, ""}}, {Char(27)}},
      {{{0, "\x1b[1;5"}, {25, ""}}, {}},
      {{{0, "\x1b[1;5"}, {30, "A"}}, {Char('A')}},
      {{{0, "\x1b[1"}, {5, ";2"}, {10, "P"}}, {Key(scan::kShiftF1)}},
      {{{0, "\x1b[M"}, {1, " "}, {2, "!"}, {3, "\""}}, {Press(2, 1)}},
      {{{0, "\x1b[<0;1"}, {1, "0;5M"}}, {Press(5, 10)}},
      {{{0, "\xc3"}, {1, "\xa9"}}, {Char(130)}},
      {{{0, "\xc3"}, {30, "\xa9"}}, {}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    KeyDecoder d;
    for (const Arrival& a : cases[i].arrivals) {
      if (a.bytes.empty()) d.Timeout(a.ms);
      for (char c : a.bytes) d.Feed(static_cast<std::uint8_t>(c), a.ms);
    }
    EXPECT_EQ(Drain(d), cases[i].want) << "case " << i;
  }
}

// The deadline is the time of the last byte plus 25, so 7 gives 32 and 10 gives 35, and -1 means
// that nothing is pending. Events waiting to be fetched do not count: after the "A" the Up key is
// still queued and the deadline is -1.
TEST(KeyDecoder, DeadlineFollowsTheLastByteOfAPendingSequence) {
  KeyDecoder d;
  EXPECT_EQ(d.Deadline(), -1);
  d.Feed(0x1b, 7);
  EXPECT_EQ(d.Deadline(), 32);
  d.Feed('[', 10);
  EXPECT_EQ(d.Deadline(), 35);
  d.Feed('A', 11);
  EXPECT_EQ(d.Deadline(), -1);
  d.Feed(0x1b, 100);
  // Exactly at the deadline, 100 + 25, the time already counts as up.
  d.Timeout(125);
  EXPECT_EQ(d.Deadline(), -1);
  // The extra parentheses keep the preprocessor from splitting the list at its comma.
  EXPECT_EQ(Drain(d), (Events{Key(scan::kUp), Char(27)}));
}

}  // namespace
}  // namespace gmecm::keys
