// The reply reader on its own: good replies per ECM type, broken ones, and real bus
// captures fed where a reply is expected.
#include "link/reply_reader.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "decode/ecm_profile.hpp"
#include "link/frame.hpp"
#include "support/data_packs.hpp"

namespace gmecm::link {
namespace {

using test::Bytes;
using test::TestPack;
using Phase = ReplyReader::Phase;
using State = ReplyReader::State;

constexpr int kData = 63;
const std::filesystem::path kCaptures = std::filesystem::path(GMECM_SOURCE_DIR) / "tests" / "data";

const decode::EcmProfile& Profile(float ecm_type) {
  const decode::EcmProfile* ecm = decode::FindEcmProfile(ecm_type);
  if (ecm == nullptr) throw std::invalid_argument("no profile for that ECM type");
  return *ecm;
}

ReplyReader ReaderFor(float ecm_type, bool link_test_rule) {
  const decode::EcmProfile& ecm = Profile(ecm_type);
  return ReplyReader(ecm.DataRequest, ecm.EchoCount, kData, link_test_rule);
}

// What the wire brings back for `pack`: the echo of the request, the ECM's header (ID,
// length 0x95, mode 1), the pack and the checksum of header and pack.
Bytes GoodReply(float ecm_type, const Bytes& pack) {
  const decode::EcmProfile& ecm = Profile(ecm_type);
  Bytes reply(ecm.DataRequest.begin(), ecm.DataRequest.end());
  const Bytes header = {ecm.MessageId, 0x95, 0x01};
  reply.insert(reply.end(), header.begin(), header.end());
  reply.insert(reply.end(), pack.begin(), pack.end());
  long sum = 0;
  for (std::size_t i = reply.size() - pack.size() - 3; i < reply.size(); ++i) sum += reply[i];
  reply.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
  return reply;
}

Bytes Joined(const std::vector<Bytes>& parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// `reply` with `noise` between its echo and the ECM's header.
Bytes AfterEcho(const Bytes& reply, const Bytes& noise) {
  const std::size_t echo = reply.size() - 3 - kData - 1;
  Bytes noisy(reply.begin(), reply.begin() + static_cast<long>(echo));
  noisy.insert(noisy.end(), noise.begin(), noise.end());
  noisy.insert(noisy.end(), reply.begin() + static_cast<long>(echo), reply.end());
  return noisy;
}

Bytes First(const Bytes& bytes, std::size_t n) {
  return Bytes(bytes.begin(), bytes.begin() + static_cast<long>(n));
}

// The frames of a capture file, one a line; '#' lines say where it came from. A line is
// hexadecimal bytes apart ("F0 56 F4 C6"), or a time stamp and "0x24,0x1e,..." after it.
std::vector<Bytes> CaptureFrames(const std::string& name) {
  std::ifstream in(kCaptures / name);
  if (!in) throw std::runtime_error("cannot read " + (kCaptures / name).string());
  std::vector<Bytes> frames;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const std::size_t prefixed = line.find("0x");
    if (prefixed != std::string::npos) line = line.substr(prefixed);
    for (char& ch : line)
      if (ch == ',') ch = ' ';
    std::istringstream words(line);
    Bytes frame;
    for (std::string word; words >> word;)
      frame.push_back(static_cast<std::uint8_t>(std::stoi(word, nullptr, 16)));
    frames.push_back(frame);
  }
  return frames;
}

std::string Text(State s) {
  const char* names[] = {"header",       "data",       "good checksum",
                         "bad checksum", "bad header", "abandoned"};
  return std::string(names[static_cast<int>(s.phase)]) + " " + std::to_string(s.byte);
}

TEST(ReplyReader, RepliesAndCapturesEndTheWayTheTableSays) {
  const std::vector<Bytes> chatter = CaptureFrames("lt1_bus_chatter_diyefi.hex");
  const std::vector<Bytes> slow = CaptureFrames("ecm165_160baud_frames_excerpt.txt");
  ASSERT_EQ(chatter.size(), 4u);
  ASSERT_EQ(slow.size(), 3u);
  for (const Bytes& frame : slow) ASSERT_EQ(frame.size(), 25u);

  const Bytes pack = TestPack(4);
  const Bytes good_165 = GoodReply(1, pack);
  const Bytes good_730 = GoodReply(2, pack);
  const Bytes good_lt1 = GoodReply(3, pack);
  const Bytes late_reply = Joined({chatter[0], good_lt1});
  const Bytes bad_checksum = Joined({Bytes(good_730.begin(), good_730.end() - 1),
                                     {static_cast<std::uint8_t>(good_730.back() ^ 0x01)}});
  const Bytes wrong_echo = Joined({{0x00}, Bytes(good_730.begin() + 1, good_730.end())});
  const State good = {Phase::kGoodChecksum, 0};
  Bytes wrong_id = good_730, wrong_length = good_165, wrong_mode = good_lt1;
  wrong_id[5] = 0x80;      // the ECM 165's ID
  wrong_length[5] = 0x96;  // one byte more than the reply
  wrong_mode[7] = 0x03;    // a memory reply

  struct Case {
    const char* what;
    float ecm_type;
    bool link_test_rule;
    Bytes bytes;
    State want;
    std::size_t taken;  // bytes the reader kept
    int stray = 0;      // of them, passed over before the header
  };
  const Case cases[] = {
      {"good ECM 165 reply", 1, false, good_165, {Phase::kGoodChecksum, 0}, 71},
      {"good ECM 730 reply", 2, false, good_730, {Phase::kGoodChecksum, 0}, 72},
      {"good '93 LT1 reply, link test", 3, true, good_lt1, {Phase::kGoodChecksum, 0}, 72},
      {"good ECM 165 reply, link test", 1, true, good_165, {Phase::kGoodChecksum, 0}, 71},
      {"bad checksum", 2, false, bad_checksum, {Phase::kBadChecksum, 0}, 72},
      {"bad checksum, link test", 2, true, bad_checksum, {Phase::kBadChecksum, 0}, 72},
      {"wrong first echo, link test", 2, true, wrong_echo, {Phase::kAbandoned, 0}, 1},
      // A reply whose header is not the one asked for is passed over as noise: the header
      // is still awaited after it.
      {"wrong message ID", 2, false, wrong_id, {Phase::kHeader, 6}, 72, 67},
      {"wrong length byte", 1, false, wrong_length, {Phase::kHeader, 5}, 71, 67},
      {"wrong mode", 3, true, wrong_mode, {Phase::kHeader, 6}, 72, 67},
      // Noise between echo and reply is passed over, up to a reply's length of it.
      {"a stray byte, then the reply", 2, false, AfterEcho(good_730, {0x00}), good, 73, 1},
      {"a stray byte, then the reply, link test", 3, true, AfterEcho(good_lt1, {0xAA}), good, 73,
       1},
      {"ECM 165: stray bytes, then the reply", 1, false, AfterEcho(good_165, {0xFF, 0x7E}), good,
       73, 2},
      {"a broken header, then the reply", 3, false,
       AfterEcho(good_lt1, {0xF4, 0x95, 0xAA, 0xF4, 0xF4}), good, 77, 5},
      {"a reply's length of noise, then the reply", 2, false, AfterEcho(good_730, Bytes(67, 0)),
       good, 139, 67},
      {"more noise than a reply",
       2,
       false,
       AfterEcho(good_730, Bytes(68, 0)),
       {Phase::kBadHeader, 0},
       73,
       68},
      // The checksum does not cover the echo.
      {"wrong first echo, normal", 2, false, wrong_echo, {Phase::kGoodChecksum, 0}, 72},
      {"more after the reply", 2, false, Joined({good_730, {1, 2}}), {Phase::kGoodChecksum, 0}, 72},
      {"reply ends in the echo", 2, false, First(good_730, 3), {Phase::kHeader, 4}, 3},
      {"reply ends after its header", 1, false, First(good_165, 7), {Phase::kData, 1}, 7},
      {"reply ends before its checksum", 2, false, First(good_730, 71), {Phase::kData, 64}, 71},
      {"nothing yet", 2, false, {}, {Phase::kHeader, 1}, 0},
      // '93 LT1 chatter where the reply should be, as the reader takes it: the link test
      // gives up at its first byte, a normal exchange reads it as echo, header and data and
      // waits for more (its frames are not told apart from a reply).
      {"LT1 chatter frame 1, link test", 3, true, chatter[0], {Phase::kAbandoned, 0}, 1},
      {"LT1 chatter frame 2, link test", 3, true, chatter[1], {Phase::kAbandoned, 0}, 1},
      {"LT1 chatter frame 3, link test", 3, true, chatter[2], {Phase::kAbandoned, 0}, 1},
      {"LT1 chatter frame 4, link test", 3, true, chatter[3], {Phase::kAbandoned, 0}, 1},
      {"LT1 chatter frame 1", 3, false, chatter[0], {Phase::kHeader, 5}, 4},
      {"LT1 chatter frame 2", 3, false, chatter[1], {Phase::kHeader, 6}, 8, 3},
      {"LT1 chatter frame 3", 3, false, chatter[2], {Phase::kHeader, 6}, 6, 1},
      {"LT1 chatter frame 4", 3, false, chatter[3], {Phase::kHeader, 6}, 8, 3},
      {"LT1 chatter, all four", 3, false, Joined(chatter), {Phase::kHeader, 6}, 26, 21},
      // Chatter in front of the real reply: read as echo and noise, and the reply is found.
      {"LT1 chatter, then the reply", 3, false, late_reply, good, 76, 4},
      {"LT1 chatter, then the reply, link test", 3, true, late_reply, {Phase::kAbandoned, 0}, 1},
      // 160-baud ECM 165 frames are noise to a mode-1 reader.
      {"160-baud frame, link test", 1, true, slow[0], {Phase::kAbandoned, 0}, 1},
      {"160-baud frame", 1, false, slow[0], {Phase::kHeader, 5}, 25, 21},
      {"160-baud frames, all three", 1, false, Joined(slow), {Phase::kBadHeader, 0}, 72, 68},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReplyReader reader = ReaderFor(c.ecm_type, c.link_test_rule);
    const auto h = static_cast<std::size_t>(Profile(c.ecm_type).EchoCount);
    for (std::uint8_t b : c.bytes) reader.Feed(b);
    EXPECT_EQ(Text(reader.Current()), Text(c.want));
    ASSERT_EQ(reader.Received().size(), c.taken);
    EXPECT_EQ(reader.StrayCount(), c.stray);
    EXPECT_EQ(Bytes(reader.Received().begin(), reader.Received().end()), First(c.bytes, c.taken));
    if (c.want.phase == Phase::kAbandoned) {
      EXPECT_EQ(reader.ExpectedChecksum(), 0);
      EXPECT_EQ(reader.ReceivedChecksum(), ReplyReader::kAbandonedChecksum);
      EXPECT_EQ(Bytes(reader.Pack().begin(), reader.Pack().end()), Bytes(kData, 0));
    } else if (c.want.phase == Phase::kBadHeader) {
      EXPECT_EQ(Bytes(reader.Pack().begin(), reader.Pack().end()), Bytes(kData, 0));
      EXPECT_EQ(reader.ReceivedChecksum(), 0);
    } else if (c.want.Finished()) {
      // The reply as it came, without the stray bytes.
      Bytes reply = First(c.bytes, h - 3);
      reply.insert(reply.end(), c.bytes.begin() + static_cast<long>(h - 3) + c.stray,
                   c.bytes.end());
      EXPECT_EQ(Bytes(reader.Header().begin(), reader.Header().end()), First(reply, h));
      EXPECT_EQ(Bytes(reader.Pack().begin(), reader.Pack().end()),
                Bytes(reply.begin() + static_cast<long>(h),
                      reply.begin() + static_cast<long>(h) + kData));
      EXPECT_EQ(reader.ReceivedChecksum(), reply[h + kData]);
      EXPECT_EQ(reader.ExpectedChecksum() == reader.ReceivedChecksum(),
                c.want.phase == Phase::kGoodChecksum);
    }
  }
}

// Noise between the echo and the reply shifts it: read by position, one stray byte, the ID
// and the length byte would be the header, the mode the first data byte and the last data
// byte the checksum. With a pack whose last byte makes that sum come out, the shifted
// reading passes the checksum; only the header tells it from the reply, and the reader
// reads the reply from its header on.
TEST(ReplyReader, AShiftedReplyIsNeverTakenForAGoodOne) {
  for (const float ecm_type : {1.0f, 2.0f, 3.0f}) {
    SCOPED_TRACE(ecm_type);
    const decode::EcmProfile& ecm = Profile(ecm_type);
    for (const std::uint8_t stray : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x7E},
                                     std::uint8_t{0x01}, std::uint8_t{0xAA}}) {
      SCOPED_TRACE(static_cast<int>(stray));
      Bytes pack = TestPack(6);
      long shifted_sum = stray + ecm.MessageId + 0x95 + 0x01;
      for (std::size_t i = 0; i + 1 < pack.size(); ++i) shifted_sum += pack[i];
      pack.back() = static_cast<std::uint8_t>(ChecksumOfSum(shifted_sum));
      const Bytes good = GoodReply(ecm_type, pack);
      const auto echo = static_cast<long>(ecm.DataRequest.size());
      Bytes noisy(good.begin(), good.begin() + echo);
      noisy.push_back(stray);
      noisy.insert(noisy.end(), good.begin() + echo, good.end());

      ReplyReader reader = ReaderFor(ecm_type, false);
      for (std::uint8_t b : noisy) reader.Feed(b);
      // The reply is read from its own header on, and its own checksum agrees.
      EXPECT_EQ(reader.Current().phase, Phase::kGoodChecksum);
      EXPECT_EQ(reader.StrayCount(), 1);
      EXPECT_EQ(Bytes(reader.Header().begin(), reader.Header().end()),
                First(good, static_cast<std::size_t>(ecm.EchoCount)));
      EXPECT_EQ(Bytes(reader.Pack().begin(), reader.Pack().end()), pack);
    }
  }
}

TEST(ReplyReader, TheStateNamesEachByteAsItIsAwaited) {
  for (const float ecm_type : {1.0f, 2.0f}) {
    SCOPED_TRACE(ecm_type);
    const int h = Profile(ecm_type).EchoCount;
    const Bytes reply = GoodReply(ecm_type, TestPack(9));
    ReplyReader reader = ReaderFor(ecm_type, true);
    for (int i = 0; i < static_cast<int>(reply.size()); ++i) {
      const State want = i < h ? State{Phase::kHeader, i + 1} : State{Phase::kData, i - h + 1};
      ASSERT_EQ(Text(reader.Current()), Text(want)) << "before byte " << i;
      reader.Feed(reply[static_cast<std::size_t>(i)]);
    }
    EXPECT_EQ(Text(reader.Current()), Text({Phase::kGoodChecksum, 0}));
  }
}

TEST(ReplyReader, TheChecksumCoversTheLastThreeHeaderBytesAndTheData) {
  for (const float ecm_type : {1.0f, 2.0f}) {
    const int h = Profile(ecm_type).EchoCount;
    const Bytes reply = GoodReply(ecm_type, TestPack(2));
    // Any one byte changed: only the echo is outside the sum, and a changed header byte
    // is no header at all (the reader is still looking for it).
    for (int i = 0; i < static_cast<int>(reply.size()); ++i) {
      SCOPED_TRACE("ECM type " + std::to_string(ecm_type) + ", byte " + std::to_string(i + 1));
      Bytes changed = reply;
      changed[static_cast<std::size_t>(i)] += 0x10;
      ReplyReader reader = ReaderFor(ecm_type, false);
      for (std::uint8_t b : changed) reader.Feed(b);
      const Phase want = i < h - 3 ? Phase::kGoodChecksum
                         : i < h   ? Phase::kHeader
                                   : Phase::kBadChecksum;
      EXPECT_EQ(reader.Current().phase, want);
    }
  }
  // Header and data adding up to 0x1234 call for 0xCC.
  Bytes pack(kData, 0);
  long left = 0x1234 - (0xF4 + 0x95 + 0x01);
  for (std::uint8_t& b : pack) {
    b = static_cast<std::uint8_t>(left > 255 ? 255 : left);
    left -= b;
  }
  ReplyReader reader = ReaderFor(2, false);
  for (std::uint8_t b : GoodReply(2, pack)) reader.Feed(b);
  EXPECT_EQ(reader.ExpectedChecksum(), 0xCC);
  EXPECT_EQ(reader.Current().phase, Phase::kGoodChecksum);
}

TEST(ReplyReader, RefusesAShapeWithoutAHeaderToSum) {
  const std::span<const std::uint8_t> frame = Profile(2).DataRequest;
  EXPECT_THROW(ReplyReader(Frame{}, 8, kData, false), std::invalid_argument);
  EXPECT_THROW(ReplyReader(Frame{0xF4, 0x56}, 8, kData, false), std::invalid_argument);
  EXPECT_THROW(ReplyReader(frame, 3, kData, false), std::invalid_argument);
  EXPECT_THROW(ReplyReader(frame, 8, -1, false), std::invalid_argument);
  // No data at all: the checksum follows the header.
  ReplyReader bare(frame, 4, 0, true);
  for (const int b : {0xF4, 0xF4, 0x56, 0x01}) bare.Feed(static_cast<std::uint8_t>(b));
  EXPECT_EQ(Text(bare.Current()), Text({Phase::kData, 1}));
  bare.Feed(static_cast<std::uint8_t>(ChecksumOfSum(0xF4 + 0x56 + 0x01)));
  EXPECT_EQ(Text(bare.Current()), Text({Phase::kGoodChecksum, 0}));
}

}  // namespace
}  // namespace gmecm::link
