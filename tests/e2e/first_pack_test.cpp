// The real binary on a pseudo-terminal against a virtual ECM that answers at once, with
// the keys typed as fast as a user who knows the way: what the pages, the plot and the
// data log show before and right after the first good data pack.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "support/app_session.hpp"
#include "support/emulator.hpp"
#include "support/steady_time.hpp"
#include "support/temp_dir.hpp"
#include "uikit/colours.hpp"
#include "uikit/number_text.hpp"

namespace gmecm {
namespace {

// ECM 730 settings in ECM mode, a disk buffer of one record, and the colours, so that the
// start goes from the splash screen to the main menu.
void PrepareDirectory(const test::TempDir& dir) {
  os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  settings.EcmType = 2;
  settings.EcmMode = 0;
  settings.DiskBufferSize = 1;
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  const std::vector<std::uint8_t> colours = uikit::EncodeColourFile(uikit::kDefaultColours);
  std::ofstream(dir / "KLEUR.TAB", std::ios::binary)
      .write(reinterpret_cast<const char*>(colours.data()),
             static_cast<std::streamsize>(colours.size()));
}

// An ECM 730 that answers at once, all of a reply in one write.
std::vector<std::string> QuickEcm(std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"--ecm", "730", "--no-timing", "--turnaround-ms", "0"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// The ECM 730's idle pack (800 rpm, coolant 0xAA) rolling at a steady 61 mph.
std::string SteadyPack() {
  std::vector<int> pack(63, 0);
  auto at = [&](int byte) -> int& { return pack[static_cast<std::size_t>(byte - 1)]; };
  at(1) = 0x12;
  at(2) = 0x34;
  at(8) = 0xAA;
  at(10) = 0x1F;
  at(11) = 0x20;  // 800 rpm
  at(14) = 61;    // mph
  at(17) = 0x64;
  at(20) = 0x80;
  at(22) = 0x80;
  at(26) = 0x33;
  at(34) = 0x8D;
  at(46) = 0xC8;
  at(47) = 0x01;
  at(48) = 0xDF;
  at(63) = 0x80;
  std::string hex;
  for (const int b : pack) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b);
    hex += text;
  }
  return hex;
}

void Pause(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Keys as a quick hand types them: each after its pause (ms), whatever the screen shows.
void TypeQuickly(test::AppSession& s, std::initializer_list<std::pair<int, const char*>> keys) {
  for (const auto& [pause, key] : keys) {
    Pause(pause);
    s.Type(key);
  }
}

// The records of the data logs in the folder, split into their columns.
std::vector<std::vector<std::string>> Records(const test::TempDir& dir) {
  std::vector<std::vector<std::string>> records;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().extension() != ".csv") continue;
    std::ifstream in(entry.path());
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (++number <= 2 || line.empty()) continue;
      std::vector<std::string> columns;
      std::size_t from = 0;
      for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
        columns.push_back(line.substr(from, comma - from));
      columns.push_back(line.substr(from));
      records.push_back(columns);
    }
  }
  return records;
}

// The numbers on the screen's row that begins with `label`: its digits, points and minus
// signs between other characters (the braille of a legend line among them).
std::vector<std::string> NumbersOnRow(const test::VtermScreen& vt, std::string_view label) {
  for (int row = 1; row <= vt.Rows(); ++row) {
    const std::string text = vt.Row(row);
    if (!text.starts_with(label)) continue;
    std::vector<std::string> numbers;
    std::string number;
    for (const char c : text.substr(label.size()) + " ") {
      if ((c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':') {
        number += c;
      } else if (!number.empty()) {
        numbers.push_back(number);
        number.clear();
      }
    }
    return numbers;
  }
  return {};
}

// A plot's time of day, "hh:mm:ss.s" with blanks for leading zeros, in seconds.
double Seconds(const std::string& time) {
  return std::stod(time.substr(0, 2)) * 3600 + std::stod(time.substr(3, 2)) * 60 +
         std::stod(time.substr(6));
}

// An abbreviated record: Elapsed, then values 64-88.
constexpr std::size_t kHorsepowerColumn = 1 + (85 - 64);

TEST(FirstPackEndToEnd, ASteadySpeedLogsNoHorsepowerWhenTheLogStartsAtOnce) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir);
  test::Emulator ecm(QuickEcm({"--pack", SteadyPack()}));
  ASSERT_FALSE(ecm.path().empty());
  test::AppSession s(dir, {"--com1", ecm.path()});
  ASSERT_TRUE(s.WaitFor("Hit any key")) << s.Vt().Text();
  // The splash, page 1 from the menu, 1 in the link test and L before half a second is out.
  TypeQuickly(s, {{0, " "}, {100, "1"}, {50, "1"}, {300, "L"}});
  ASSERT_TRUE(s.WaitFor("saving to file : GM", 10000)) << s.Vt().Text();
  Pause(3000);
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();

  const std::vector<std::vector<std::string>> records = Records(dir);
  ASSERT_GE(records.size(), 8u);
  for (const std::vector<std::string>& record : records) {
    ASSERT_GT(record.size(), kHorsepowerColumn);
    EXPECT_EQ(uikit::TextNumber(record[kHorsepowerColumn]), 0)
        << "Elapsed " << record[0] << ": " << record[kHorsepowerColumn] << " hp at 61 mph";
  }
}

// Page 4 from the menu and 1 in the link test at once: the minimum engine speed is the
// idle's 800 from the first pack on, never the 0 of a table no pack filled.
TEST(FirstPackEndToEnd, TheSummaryEnteredAtOnceTracksTheIdleFromItsFirstPack) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir);
  test::Emulator ecm(QuickEcm());
  ASSERT_FALSE(ecm.path().empty());
  test::AppSession s(dir, {"--com1", ecm.path()});
  ASSERT_TRUE(s.WaitFor("Hit any key")) << s.Vt().Text();
  TypeQuickly(s, {{0, " "}, {100, "4"}, {50, "1"}});
  ASSERT_TRUE(s.WaitFor("800 = Engine speed RPM", 10000)) << s.Vt().Text();
  EXPECT_TRUE(s.WaitFor("RPM   Minimum/Maximum    :      800 /    800", 3000)) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

// The live plot started at once from page 4: Min and Max are those of the points packs
// filled (the idle's 800 rpm and 189.5 F coolant), not the 0 of the empty window, and the
// left time is the first real point's, not " 0: 0: 0.0".
TEST(FirstPackEndToEnd, TheLivePlotCountsOnlyThePointsPacksFilled) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir);
  std::ofstream(dir / "DEFAULT.PLT", std::ios::binary) << " 2 \r\n 64 \r\n 70 \r\n";
  test::Emulator ecm(QuickEcm());
  ASSERT_FALSE(ecm.path().empty());
  test::AppSession s(dir, {"--com1", ecm.path(), "--graphics", "text"});
  ASSERT_TRUE(s.WaitFor("Hit any key")) << s.Vt().Text();
  TypeQuickly(s, {{0, " "}, {100, "4"}, {50, "1"}});
  ASSERT_TRUE(s.WaitFor("RPM   Minimum/Maximum", 10000)) << s.Vt().Text();
  ASSERT_TRUE(s.Press("P", "Filename for Plot Layout")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "CSV Filename")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "H=Help")) << s.Vt().Text();
  const std::vector<std::string> rpm = {"800", "800", "800"};
  const std::vector<std::string> coolant = {"189.5", "189.5", "189.5"};
  ASSERT_TRUE(s.WaitUntil([&](const test::VtermScreen& vt) {
    return NumbersOnRow(vt, "Engine speed RPM") == rpm &&
           NumbersOnRow(vt, "Coolant temp deg F") == coolant;
  })) << s.Vt().Text();
  // The last row: the first point's time, the log line, the newest point's time.
  const std::string times = s.Vt().Row(s.Vt().Rows());
  EXPECT_FALSE(times.starts_with(" 0: 0: 0.0")) << s.Vt().Text();
  const double span = Seconds(times.substr(69, 10)) - Seconds(times.substr(0, 10));
  EXPECT_GE(span, 0) << times;
  EXPECT_LT(span, 30) << "the first point came with the plot\n" << times;
  ASSERT_TRUE(s.Press("\x1b", "RPM   Minimum/Maximum")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

// A point for each good pack: once the adapter is gone, the failed exchanges add none,
// so the newest point's time (the last row's right end) stands still.
TEST(FirstPackEndToEnd, TheLivePlotAddsNoPointForAFailedExchange) {
  NEED_EMULATOR();
  test::TempDir dir;
  PrepareDirectory(dir);
  std::ofstream(dir / "DEFAULT.PLT", std::ios::binary) << " 1 \r\n 64 \r\n";
  // The program reopens the port by its name: the link in the test's folder goes with the
  // virtual ECM, where the pseudo-terminal's own name would soon be another one's.
  const std::string link = (dir / "ttyECM").string();
  test::Emulator ecm(QuickEcm({"--hangup-after", "16", "--verbose", "--link", link}));
  ASSERT_FALSE(ecm.path().empty());
  test::AppSession s(dir, {"--com1", link, "--graphics", "text"});
  ASSERT_TRUE(s.Press(" ", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("4", "Keep pressing 1 until the program beeps")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("1", "RPM   Minimum/Maximum", 10000)) << s.Vt().Text();
  ASSERT_TRUE(s.Press("P", "Filename for Plot Layout")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "CSV Filename")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\r", "H=Help")) << s.Vt().Text();
  auto newest = [](const test::VtermScreen& vt) { return vt.Row(vt.Rows()).substr(69, 10); };
  // Once the adapter is gone (the virtual ECM says so) and the last point is on the screen.
  ASSERT_TRUE(s.WaitUntil(
      [&](const test::VtermScreen&) {
        return ecm.ErrorOutput().find("hang-up") != std::string::npos;
      },
      15000))
      << s.Vt().Text();
  // The newest time stops (a point for each failed exchange would move it on at least
  // once a second): it stands for two seconds, and then for two more. (The last good pack's
  // point shows a pass after it came, after the first failed exchange's time-out.)
  std::string stopped = newest(s.Vt());
  std::int64_t since = test::SteadyMs();
  EXPECT_TRUE(s.WaitUntil(
      [&](const test::VtermScreen& vt) {
        if (newest(vt) != stopped) {
          stopped = newest(vt);
          since = test::SteadyMs();
        }
        return test::SteadyMs() - since >= 2000;
      },
      10000))
      << "the newest point's time keeps moving\n"
      << s.Vt().Text();
  EXPECT_FALSE(stopped.starts_with(" 0: 0: 0.0")) << s.Vt().Text();
  s.WaitUntil([](const test::VtermScreen&) { return false; }, 2000);
  EXPECT_EQ(newest(s.Vt()), stopped) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "RPM   Minimum/Maximum")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("\x1b", "Make your choice ...")) << s.Vt().Text();
  ASSERT_TRUE(s.Press("9", "Thanks for using the program.")) << s.Vt().Text();
  s.Type(" ");
  s.ExpectEndsWellAndGivesTheTerminalBack();
}

}  // namespace
}  // namespace gmecm
