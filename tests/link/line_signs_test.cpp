// What the bytes the link throws away show: a 160-baud stream, other modules' frames.
#include "link/line_signs.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/case_name.hpp"

namespace gmecm::link {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The real 160-baud frames of the capture excerpt, one per line ("time:0x24,0x1e,...").
std::vector<Bytes> CapturedFrames() {
  std::ifstream in(std::filesystem::path(GMECM_SOURCE_DIR) /
                   "tests/data/ecm165_160baud_frames_excerpt.txt");
  std::vector<Bytes> frames;
  for (std::string line; std::getline(in, line);) {
    // The excerpt's notes and blank lines carry no frame. If the file cannot be opened, the loop
    // never runs and the list comes back empty.
    if (line.empty() || line[0] == '#') continue;
    Bytes frame;
    // Each search resumes just past the last "0x", so the time before the colon is passed over and
    // "0x24,0x1e" gives the bytes 24 and 1E.
    for (std::size_t at = line.find("0x"); at != std::string::npos; at = line.find("0x", at + 2))
      frame.push_back(static_cast<std::uint8_t>(std::stoi(line.substr(at + 2, 2), nullptr, 16)));
    frames.push_back(frame);
  }
  return frames;
}

// A 160-baud frame as an 8192-baud port reads it: the sync's nine ones, then per word a 0
// and its bits, each bit one byte (a 1 a long pulse, 0x00; a 0 a short one).
Bytes AsPulses(const Bytes& frame, std::uint8_t short_pulse) {
  Bytes pulses(9, 0x00);
  for (std::uint8_t word : frame) {
    pulses.push_back(short_pulse);
    // The highest bit goes first: 0x24 is 00100100, so only its third and sixth bits become 0x00.
    // A frame of n words gives 9 + 9n bytes.
    for (int bit = 7; bit >= 0; --bit)
      pulses.push_back(((word >> bit) & 1) != 0 ? 0x00 : short_pulse);
  }
  return pulses;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(LineSigns, TellA160BaudStreamAndWhoseChatter) {
  const std::vector<Bytes> frames = CapturedFrames();
  // An assertion that ends the test here, because the cases below index frames 0 to 2.
  ASSERT_EQ(frames.size(), 3u);
  // Three whole frames, each adding up to zero modulo 256: F0 + 56 + F4 + C6 is 0x300. The first
  // of them is also the "a poll alone" case, which gives kOther, so the frames after it decide for
  // kFBody.
  const Bytes lt1_chatter = {0xF0, 0x56, 0xF4, 0xC6, 0x90, 0x5A, 0x25, 0x00, 0x40,
                             0x5C, 0xFF, 0x56, 0x0A, 0x58, 0x95, 0x03, 0xA5, 0x61};
  const Bytes ccm_chatter = {0xF0, 0x56, 0xF1, 0xC9, 0xF1, 0x7A, 0x01, 0x08, 0x08, 0x00};
  Bytes first_pulses = AsPulses(frames[0], 0xF0);
  // Thirty bytes are the nine of the sync, two whole words of nine, and the first three bytes of a
  // third word.
  first_pulses.resize(30);
  Bytes zeros_pack(63, 0x00);
  zeros_pack[0] = 0x12;
  struct Case {
    const char* name;
    Bytes bytes;
    bool slow;
    ChatterKind chatter;
  };
  const Case cases[] = {
      {"a captured frame, short pulses F0", AsPulses(frames[0], 0xF0), true, ChatterKind::kNone},
      {"another, short pulses F8", AsPulses(frames[1], 0xF8), true, ChatterKind::kNone},
      {"after an echo", Concat({{0x80, 0x56, 0x01, 0x29}, AsPulses(frames[2], 0xFC)}), true,
       ChatterKind::kNone},
      {"the start of a frame is not enough", first_pulses, false, ChatterKind::kNone},
      {"breaks alone: a line held low", Bytes(100, 0x00), false, ChatterKind::kNone},
      {"a pack of zeros", zeros_pack, false, ChatterKind::kNone},
      {"the LT1's body modules", lt1_chatter, false, ChatterKind::kFBody},
      {"the Corvette's CCM", ccm_chatter, false, ChatterKind::kCcm},
      {"a poll alone", {0xF0, 0x56, 0xF4, 0xC6}, false, ChatterKind::kOther},
      {"the CCM outranks the others", Concat({lt1_chatter, ccm_chatter, lt1_chatter}), false,
       ChatterKind::kCcm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new object for each case, since what one has seen outlasts even a good reply.
    LineSigns signs;
    for (std::uint8_t b : c.bytes) signs.Feed(b);
    EXPECT_EQ(signs.SlowStream(), c.slow);
    EXPECT_EQ(signs.Chatter(), c.chatter);
  }
}

TEST(LineSigns, AGoodReplyEndsARunButNotWhatWasSeen) {
  const Bytes pulses = AsPulses(CapturedFrames()[0], 0xF0);
  LineSigns signs;
  // Both halves are 30 bytes long, the length the table above shows to be too short; the good
  // reply between them keeps them from adding up.
  for (std::size_t i = 0; i < 30; ++i) signs.Feed(pulses[i]);
  signs.GoodReply();
  for (std::size_t i = 30; i < 60; ++i) signs.Feed(pulses[i]);
  EXPECT_FALSE(signs.SlowStream()) << "a run broken by a good reply starts again";
  // These three bytes are enough for kCcm, without the poll's checksum.
  for (std::uint8_t b : Bytes{0xF0, 0x56, 0xF1}) signs.Feed(b);
  signs.GoodReply();
  for (std::uint8_t b : pulses) signs.Feed(b);
  EXPECT_TRUE(signs.SlowStream());
  EXPECT_EQ(signs.Chatter(), ChatterKind::kCcm) << "what was seen stays";
}

}  // namespace
}  // namespace gmecm::link
