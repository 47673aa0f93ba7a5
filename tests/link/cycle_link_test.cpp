// The acquisition cycle on the real serial path: the emulator on a pseudo-terminal, the
// real clock, and a page loop that sleeps between turns.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "decode/convert.hpp"
#include "link/acquisition_cycle.hpp"
#include "support/cycle_rig.hpp"
#include "support/link_bench.hpp"

namespace gmecm::link {
namespace {

struct FailureCase {
  const char* what;
  std::vector<std::string> fault;  // on every second reply
  float status;
};

TEST(CycleOnTheLink, AFailedExchangeIsCountedAndNeitherConvertedNorLogged) {
  NEED_EMULATOR();
  const FailureCase cases[] = {
      {"the reply stops in the header", {"--truncate", "2/2"}, 1},
      {"the reply stops in the data", {"--truncate", "10/2"}, 2},
      {"a wrong checksum", {"--bad-checksum", "2"}, 3},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"--ecm", "730", "--drive"};
    args.insert(args.end(), c.fault.begin(), c.fault.end());
    test::Emulator ecm(args);
    config::Settings s = test::FixtureSettings(2, "GM122101.csv");
    s.EcmMode = 0;
    test::CycleRig rig(s, test::RigClock::kReal);
    rig.Start();
    rig.Connect(ecm.path());
    rig.page.CurrentPage = 4;
    // Reply 1 is good and starts the log.
    rig.real_input.Key("L");
    rig.LoopUntil([&] { return logging::IsLogging(rig.log); });
    ASSERT_TRUE(logging::IsLogging(rig.log)) << rig.Dump();
    ASSERT_EQ(rig.state.GoodPackCount, 1);
    const std::string name = rig.settings.LogFileName;
    const decode::ValueSlots good = rig.decode.ValueTable;
    const int records = rig.LogRecords(name);

    rig.LoopUntil([&] { return rig.state.ExchangeCount == 2; });
    EXPECT_EQ(rig.state.ErrorCount, 1);
    EXPECT_EQ(rig.state.LastLinkError, c.status);
    EXPECT_EQ(rig.state.GoodPackCount, 1);
    for (int slot = 64; slot <= 88; ++slot)
      EXPECT_EQ(rig.decode.ValueTable[static_cast<unsigned>(slot)],
                good[static_cast<unsigned>(slot)])
          << slot;
    EXPECT_EQ(rig.LogRecords(name), records);

    // The next paced cycle simply tries again.
    rig.LoopUntil([&] { return rig.state.ExchangeCount == 3; });
    EXPECT_EQ(rig.state.GoodPackCount, 2);
    EXPECT_EQ(rig.LogRecords(name), records + 1);
  }
}

TEST(CycleOnTheLink, WithOneReplyInTenDamagedEveryGoodPackAndNoBadOneIsLogged) {
  NEED_EMULATOR();
  test::Emulator ecm(
      {"--ecm", "730", "--drive", "--no-timing", "--turnaround-ms", "0", "--bad-checksum", "10"});
  config::Settings s = test::FixtureSettings(2, "GM122101.csv");
  s.EcmMode = 0;
  s.UpdateTime = 0.001f;  // below the settings' range: every turn exchanges
  s.DiskBufferSize = 10;
  s.LogSize = 1;
  test::CycleRig rig(s, test::RigClock::kReal);
  rig.Start();
  rig.Connect(ecm.path());
  rig.page.CurrentPage = 1;
  rig.real_input.Key("L");
  rig.LoopUntil([&] { return logging::IsLogging(rig.log); });
  ASSERT_TRUE(logging::IsLogging(rig.log));
  ASSERT_EQ(rig.state.GoodPackCount, 1);
  const std::string name = rig.settings.LogFileName;
  rig.LoopUntil([&] { return rig.state.ExchangeCount >= 2000; }, 5000);
  rig.real_input.Key("L", [&] { return rig.state.ExchangeCount >= 2000; });
  rig.LoopUntil([&] { return !logging::IsLogging(rig.log); });
  ASSERT_FALSE(logging::IsLogging(rig.log));
  EXPECT_EQ(rig.state.ErrorCount, std::floor(rig.state.ExchangeCount / 10));
  EXPECT_EQ(rig.state.LastLinkError, 3);
  // The start's pack, every good one after it, and the stop's in the closing record.
  EXPECT_EQ(rig.LogRecords(name), rig.state.GoodPackCount);
}

// The setting is a real: 2.4 is the ECM 730 for the request, the form file, the formulas and
// the banner alike.
TEST(CycleOnTheLink, AnEcmTypeOf2Point4IsTheEcm730Throughout) {
  NEED_EMULATOR();
  const test::Bytes pack = test::TestPack(3);
  test::Emulator ecm({"--ecm", "730", "--pack", test::Hex(pack), "--verbose"});
  config::Settings s = test::FixtureSettings(2.4f, "GM122101.csv");
  s.EcmMode = 0;
  test::CycleRig rig(s, test::RigClock::kReal);
  rig.Start();  // throws on any problem, such as a type it does not know
  EXPECT_EQ(rig.forms.StatusByteCount, 20) << "the ECM 730 form file";
  rig.Connect(ecm.path());
  rig.LoopUntil([&] { return rig.state.GoodPackCount == 1; });
  ASSERT_EQ(rig.state.GoodPackCount, 1) << rig.link.PortReport;
  EXPECT_NE(ecm.ErrorOutput().find("request: F4 57 01 00 B4"), std::string::npos)
      << ecm.ErrorOutput();

  // The computed values are the ECM 730 formulas' on the pack's bytes and bits.
  decode::ValueSlots expected = rig.decode.ValueTable;
  for (int slot = 64; slot <= 88; ++slot) expected[static_cast<unsigned>(slot)] = 0;
  decode::Convert730(expected, rig.decode.BitTable, rig.settings);
  for (int slot = 1; slot <= 63; ++slot)
    ASSERT_EQ(rig.decode.ValueTable[static_cast<unsigned>(slot)],
              pack[static_cast<unsigned>(slot - 1)]);
  for (int slot = 64; slot <= 88; ++slot) {
    if (slot == decode::kHorsepowerValue) continue;
    EXPECT_EQ(rig.decode.ValueTable[static_cast<unsigned>(slot)],
              expected[static_cast<unsigned>(slot)])
        << "value " << slot;
  }
  ShowStatusLine(rig.ctx);
  EXPECT_EQ(rig.Row(1).substr(0, 31), "   -=> Tarvel Software: GM 730 ");
}

TEST(CycleOnTheLink, TheLinkComesBackAfterTheDeviceWentAwayAndReturned) {
  NEED_EMULATOR();
  test::TempDir dir;
  const std::string device = (dir / "ecm").string();
  test::Emulator ecm({"--ecm", "165", "--drive", "--hangup-after", "5", "--reopen-after", "400",
                      "--link", device});
  config::Settings s = test::FixtureSettings(1, "GM122101.csv");
  s.EcmMode = 0;
  s.UpdateTime = 0.05f;
  test::CycleRig rig(s, test::RigClock::kReal);
  rig.Start();
  rig.Connect(device);
  rig.LoopUntil([&] { return rig.state.GoodPackCount >= 12; }, 2000);
  EXPECT_GE(rig.state.GoodPackCount, 12) << rig.link.PortReport;
  EXPECT_GE(rig.state.ErrorCount, 1) << "the exchanges failed while it was away";
  EXPECT_TRUE(rig.link.port.IsOpen());
  EXPECT_EQ(rig.link.PortReport, "");
}

TEST(CycleOnTheLink, PacesRealExchangesByUpdateTime) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "165", "--drive"});
  config::Settings s = test::FixtureSettings(1, "GM122101.csv");
  s.EcmMode = 0;
  test::CycleRig rig(s, test::RigClock::kReal);
  rig.Start();
  rig.Connect(ecm.path());
  const std::int64_t start = rig.system_clock.MonotonicMicros();
  rig.LoopUntil([&] { return rig.state.GoodPackCount == 8; });
  const double seconds = (rig.system_clock.MonotonicMicros() - start) / 1e6;
  EXPECT_EQ(rig.state.ErrorCount, 0);
  // Eight paced cycles 0.25 s apart, the first 0.25 s after the start.
  EXPECT_GT(seconds, 8 * 0.25 - 0.1);
  EXPECT_LT(seconds, 8 * 0.25 + 1.0);
}

}  // namespace
}  // namespace gmecm::link
