// What the virtual ECM serves besides plain data packs: memory, scripts, the drive.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "link/frame.hpp"
#include "serial/serial_port.hpp"
#include "support/data_packs.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::test {
namespace {

// Sends `request` and reads `count` bytes back through the port.
Bytes Transact(serial::SerialPort& port, const Bytes& request, std::size_t count) {
  for (std::uint8_t b : request) port.WriteByte(b);
  Bytes got;
  // Each pass either takes one byte or waits once, so a silent line ends the loop after 1000
  // passes instead of hanging. The limit counts bytes read as well as waits; the largest count
  // asked for here is 72.
  for (int polls = 0; got.size() < count && polls < 1000; ++polls) {
    if (port.BytesWaiting() > 0) {
      got.push_back(static_cast<std::uint8_t>(port.ReadByte()));
    } else {
      port.WaitReadable(1);
    }
  }
  // On a time-out this is shorter than `count`, so callers that index into the result check its
  // size first.
  return got;
}

TEST(Emulator, AnswersMemoryRequestsFromItsImage) {
  NEED_EMULATOR();
  test::TempDir dir;
  // 16384 is 0x4000 bytes, so an image based at 0xC000 runs up to 0xFFFF.
  Bytes image(16384);
  // The factor 13 is odd, so 256 neighbouring bytes all differ and a reply read from a slightly
  // wrong offset shows. image[0] is 5, image[8] is 109.
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
  test::WriteBytes(dir / "eprom.bin", image);
  const std::string eprom = (dir / "eprom.bin").string();
  // Low byte plus high byte, modulo 256: 0x80FF gives 0x7F and 0x8100 gives 0x81. The jump over
  // 0x80 shows that the high byte counts.
  auto pattern = [](unsigned a) { return static_cast<std::uint8_t>((a + (a >> 8)) & 0xFF); };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    float ecm_type;
    long base;
    std::vector<std::uint8_t> expected;
  };
  // 0xC008 lies 8 bytes into the image. 0xBFFC starts 4 bytes below it, so half the reply is FF
  // filler and half the image's start. 0x80FC makes the 8 bytes cross from page 0x80 into 0x81.
  const Case cases[] = {
      {"image at C000",
       {"--ecm", "165", "--memory", eprom, "--memory-base", "0xC000"},
       1,
       0xC008,
       Bytes(image.begin() + 8, image.begin() + 16)},
      {"outside the image",
       {"--ecm", "165", "--memory", eprom, "--memory-base", "0xC000"},
       1,
       0xBFFC,
       {0xFF, 0xFF, 0xFF, 0xFF, image[0], image[1], image[2], image[3]}},
      {"default pattern",
       {"--ecm", "730"},
       2,
       0x80FC,
       {pattern(0x80FC), pattern(0x80FD), pattern(0x80FE), pattern(0x80FF), pattern(0x8100),
        pattern(0x8101), pattern(0x8102), pattern(0x8103)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Emulator ecm(c.args);
    serial::SerialPort port;
    ASSERT_TRUE(port.Open(ecm.path(), 8192)) << port.ErrorMessage();
    const link::Frame request =
        link::MemoryRequestFrame(*decode::FindEcmProfile(c.ecm_type), c.base);
    // 32 bytes are the 20-byte request echoed, then a 12-byte reply: 3 of header, 8 of memory, 1
    // checksum.
    const Bytes got = Transact(port, request, 32);
    ASSERT_EQ(got.size(), 32u) << ecm.ErrorOutput();
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 20), request) << "the echo";
    EXPECT_EQ(got[20], request[0]);
    // The second byte of these frames is 0x52 plus the frame's whole length: 0x52 + 12 = 0x5E.
    EXPECT_EQ(got[21], 0x5E);
    EXPECT_EQ(got[22], 0x03);
    EXPECT_EQ(Bytes(got.begin() + 23, got.begin() + 31), c.expected);
    // Summed with its own checksum byte, a whole frame comes to 0 modulo 256.
    EXPECT_EQ(link::Checksum(std::span(got).subspan(20)), 0);
  }
}

// A device that goes away keeps its number: the next pseudo-terminals made on the machine
// (another test's terminal) never get its old path, which the program opens again and
// again to see whether the device is back.
TEST(Emulator, ADeviceThatWentAwayLeavesItsPathToNoOtherPseudoTerminal) {
  NEED_EMULATOR();
  // One reply brings the hang-up, and the long reopen delay keeps the device away while its old
  // path is being looked at.
  Emulator ecm({"--ecm", "730", "--hangup-after", "1", "--reopen-after", "60000", "--verbose"});
  const std::string old_path = ecm.path();
  {
    // The port's scope ends before new terminals are made: a number still held by the test's own
    // end would prove nothing.
    serial::SerialPort port;
    ASSERT_TRUE(port.Open(old_path, 8192)) << port.ErrorMessage();
    const Bytes request = {0xF4, 0x57, 0x01, 0x00, 0xB4};
    // The 5-byte echo, then a reply of 3 header bytes, 63 data bytes and a checksum.
    ASSERT_EQ(Transact(port, request, 5 + 67).size(), 72u) << ecm.ErrorOutput();
    ASSERT_TRUE(ecm.WaitForLogLine("hang-up", 5000)) << ecm.ErrorOutput();
  }
  ASSERT_TRUE(test::WaitUntil([&] { return !std::filesystem::exists(old_path); }, 5000, 10))
      << old_path << " is still there";
  std::vector<int> masters;
  // The masters stay open until the end, so each round must get another number. Closing them at
  // once could hand out the same one eight times.
  for (int i = 0; i < 8; ++i) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    EXPECT_NE(ttyname(slave), old_path) << "a new pseudo-terminal got the old device's path";
    close(slave);
    masters.push_back(master);
  }
  for (const int master : masters) close(master);
}

TEST(Emulator, ScriptedPacksComeInTurn) {
  NEED_EMULATOR();
  test::TempDir dir;
  const Bytes first = TestPack(1), second = TestPack(2);
  {
    // The inner block closes the file, and so flushes it, before the emulator starts and reads it.
    std::ofstream script(dir / "drive.txt");
    script << "# two packs\n" << Hex(first) << "\n\n" << Hex(second) << "\n";
  }
  Emulator ecm({"--ecm", "lt1", "--script", (dir / "drive.txt").string()});
  test::ProgramFixture b(test::FixtureClock::kReal);
  b.PrepareLink(ecm.path(), 3);
  ASSERT_TRUE(link::OpenPort(b.Exchange()));
  // The third exchange expects the first pack again: the script starts over at its end, and its
  // comment and blank line count as no pack.
  for (const Bytes* expected : {&first, &second, &first}) {
    link::RunExchange(b.Exchange());
    ASSERT_EQ(b.program.link.LinkStatus, link::kLinkGood);
    EXPECT_EQ(test::RawBytes(b.program.decode.ValueTable), *expected);
  }
}

TEST(Emulator, TheDriveStartsAtIdleWithAColdEngine) {
  NEED_EMULATOR();
  struct Case {
    const char* ecm;
    float ecm_type;
    int rpm_byte, coolant_byte, speed_byte;
  };
  // The slots are those of the value table, where data byte n of the reply stands at index n; the
  // LT1 keeps the three values elsewhere than the other two.
  const Case cases[] = {{"165", 1, 11, 8, 14}, {"730", 2, 11, 8, 14}, {"lt1", 3, 46, 22, 52}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ecm);
    Emulator ecm({"--ecm", c.ecm, "--drive"});
    test::ProgramFixture b(test::FixtureClock::kReal);
    b.PrepareLink(ecm.path(), c.ecm_type);
    ASSERT_TRUE(link::OpenPort(b.Exchange()));
    link::RunExchange(b.Exchange());
    ASSERT_EQ(b.program.link.LinkStatus, link::kLinkGood);
    // One count is 25 rpm: 30 * 25 = 750.
    EXPECT_EQ(b.program.decode.ValueTable[static_cast<std::size_t>(c.rpm_byte)], 30) << "750 rpm";
    EXPECT_EQ(b.program.decode.ValueTable[static_cast<std::size_t>(c.speed_byte)], 0);
    // 70 F is (70 + 40) / 1.35 = 81.5 counts.
    EXPECT_NEAR(b.program.decode.ValueTable[static_cast<std::size_t>(c.coolant_byte)], 81.5, 1);
  }
}

// Reads what comes on `port` for `ms` milliseconds.
Bytes ReadFor(serial::SerialPort& port, int ms) {
  Bytes got;
  // The full time is always spent, even when bytes have come, so an empty result means the line
  // was silent throughout.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    while (port.BytesWaiting() > 0) got.push_back(static_cast<std::uint8_t>(port.ReadByte()));
    // The short wait lets the deadline be checked again on a silent line.
    port.WaitReadable(5);
  }
  return got;
}

bool Contains(const Bytes& bytes, const Bytes& part) {
  // A frame is found at whatever offset it starts, since listening may begin in the middle of
  // another one.
  return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}

TEST(Emulator, TheCorvettesCcmTalksOnA730LineUntilItsOwnMode8) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730", "--chatter", "10", "--verbose"});
  serial::SerialPort port;
  ASSERT_TRUE(port.Open(ecm.path(), 8192)) << port.ErrorMessage();
  const Bytes heard = ReadFor(port, 300);
  EXPECT_TRUE(Contains(heard, {0xF0, 0x56, 0xF1, 0xC9})) << ecm.ErrorOutput();
  // Only the start of the CCM's long message is looked for: 0x7A is 0x52 + 40, a frame of 40
  // bytes.
  EXPECT_TRUE(Contains(heard, {0xF1, 0x7A, 0x01})) << ecm.ErrorOutput();
  // Mode 8 to the ECM means nothing to a 730; the CCM's own quiets it.
  EXPECT_FALSE(Transact(port, {0xF4, 0x56, 0x08, 0xAE}, 4).empty());
  EXPECT_TRUE(Contains(ReadFor(port, 200), {0xF0, 0x56, 0xF1, 0xC9}));
  // What comes back is ignored, because chatter may be mixed with the echo.
  Transact(port, {0xF1, 0x56, 0x08, 0xB1}, 4);
  ReadFor(port, 100);  // the end of a frame under way
  EXPECT_EQ(ReadFor(port, 200), Bytes{});
  // Mode 9 undoes mode 8, so the CCM's poll must be heard again.
  Transact(port, {0xF1, 0x56, 0x09, 0xB0}, 4);
  EXPECT_TRUE(Contains(ReadFor(port, 300), {0xF0, 0x56, 0xF1, 0xC9}));
}

TEST(Emulator, A160BaudEcmSendsItsPulsesAndNeverAnswers) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "165", "--160-baud"});
  serial::SerialPort port;
  ASSERT_TRUE(port.Open(ecm.path(), 8192)) << port.ErrorMessage();
  // About 160 bytes a second, each a pulse: F0 for a 0, 00 for a 1.
  const Bytes heard = ReadFor(port, 500);
  // Half a second at that pace is about 80 bytes; the bounds leave 30 either way for a machine
  // that runs unevenly.
  EXPECT_GE(heard.size(), 50u);
  EXPECT_LE(heard.size(), 110u);
  for (std::uint8_t b : heard) EXPECT_TRUE(b == 0x00 || b == 0xF0) << static_cast<int>(b);
  // The sync: nine ones in a row.
  EXPECT_TRUE(Contains(heard, Bytes(9, 0x00)));
  // A request gets its echo (the adapter's) and no reply among the pulses.
  const Bytes got = Transact(port, {0x80, 0x56, 0x01, 0x29}, 4);
  // 80 95 01 is how a 165's data reply at 8192 baud would begin.
  EXPECT_FALSE(Contains(ReadFor(port, 300), {0x80, 0x95, 0x01}));
  EXPECT_FALSE(got.empty());
}

}  // namespace
}  // namespace gmecm::test
