// `gmecm --replay`: a data log standing for the ECM in the whole program, on the program
// fixture's manual clock. A drive is logged offline, then replayed in a program of its own.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "link/replay_source.hpp"
#include "shell/load_forms.hpp"
#include "shell/settings_editor.hpp"
#include "support/case_name.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::shell {
namespace {

struct Drive {
  std::string name;
  float ecm_type;
  bool full;
};

// A log of the offline simulator: `seconds` of packs every 0.1 s.
std::string LogADrive(const Drive& d, double seconds) {
  test::ProgramFixture f;
  config::Settings s = test::PageSettings(d.ecm_type, 0.1f);
  s.LogSize = d.full ? 1 : 0;
  f.Start(s, test::FormFile::kShipped);
  EXPECT_EQ(f.StartLogging(), "");
  f.Turns(0.02f, static_cast<float>(seconds));
  EXPECT_EQ(f.StopLogging(), "");
  std::ifstream in(f.dir.path() / s.LogFileName, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

// Opens `log` in `f` as the program's replay, before anything reads the settings.
void ReplayIn(test::ProgramFixture& f, const std::string& log, const Drive& d) {
  const std::filesystem::path path = f.dir.path() / "drive.csv";
  std::ofstream(path, std::ios::binary) << log;
  std::string error;
  f.program.replay = link::ReplaySource::Open(path, 1, f.clock, error);
  ASSERT_NE(f.program.replay, nullptr) << error;
  // DEFAULT.DAT names another ECM type, offline, Brief: the log's own stand while it replays.
  config::Settings s = test::PageSettings(d.ecm_type == 1 ? 3 : 1, 0.25f);
  s.LogSize = d.full ? 0 : 1;
  f.Prepare(s, test::FormFile::kShipped);
  f.StoreForms(d.ecm_type, test::FormFile::kShipped);
  f.Start();
}

class ReplayOfADrive : public testing::TestWithParam<Drive> {};

TEST_P(ReplayOfADrive, TheLogWrittenDuringTheReplayHoldsTheSameRecords) {
  const Drive& d = GetParam();
  const std::string source = LogADrive(d, 5);
  const std::vector<std::string> source_lines = Lines(source);
  ASSERT_GT(source_lines.size(), 40u);

  test::ProgramFixture f;
  ReplayIn(f, source, d);
  EXPECT_EQ(f.program.settings.EcmType, d.ecm_type);
  EXPECT_EQ(f.program.settings.EcmMode, 0);
  EXPECT_EQ(f.program.settings.LogSize, d.full ? 1 : 0);
  const std::string name = f.program.settings.LogFileName;
  ASSERT_EQ(f.StartLogging(), "");
  for (int turn = 0; turn < 2000 && !f.program.replay->Ended(); ++turn) f.Turn(0.02f);
  ASSERT_TRUE(f.program.replay->Ended());
  // L at the end stops the log at once: no pack is to come.
  f.script.Key("L");
  f.Turn(0.02f);
  EXPECT_EQ(f.program.log.LogState, logging::kLogOff);

  const std::vector<std::string> lines = f.LogLines(name);
  ASSERT_EQ(lines.size(), source_lines.size());
  EXPECT_EQ(lines[0].substr(lines[0].find(',')), source_lines[0].substr(source_lines[0].find(',')));
  EXPECT_EQ(lines[1], source_lines[1]);
  double source_start = 0, start = 0;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const std::size_t cut = lines[i].find(',');
    ASSERT_EQ(lines[i].substr(cut == std::string::npos ? lines[i].size() : cut),
              source_lines[i].substr(cut == std::string::npos ? source_lines[i].size() : cut));
    if (lines[i].empty()) continue;
    // Elapsed on the replay's own clock: the recorded pace, to the clock's tick.
    const double elapsed = std::stod(lines[i]), source_elapsed = std::stod(source_lines[i]);
    if (i == 2) {
      start = elapsed;
      source_start = source_elapsed;
    }
    EXPECT_NEAR(elapsed - start, source_elapsed - source_start, 0.08);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ReplayOfADrive,
                         testing::Values(Drive{"FullEcm165", 1, true}, Drive{"FullEcm730", 2, true},
                                         Drive{"FullLt1", 3, true}, Drive{"BriefEcm730", 2, false}),
                         test::CaseName());

TEST(Replay, ABriefLogsRawAndBitPagesSayTheirsAreNotInTheLog) {
  const Drive d{"Brief", 2, false};
  const std::string source = LogADrive(d, 2);
  test::ProgramFixture f;
  ReplayIn(f, source, d);
  f.input.keep_shown = true;
  f.script.Key("2", 600);
  f.script.Key("6", 600);
  f.script.Key("\x1B", 600);
  EXPECT_EQ(f.RunPages(1), (std::vector<int>{1, 2, 6}));
  const auto shows = [&](const std::string& text) { return !f.ScreensWith(text).empty(); };
  EXPECT_TRUE(shows("The raw bytes are not in this log: a Brief log holds only the values."));
  EXPECT_TRUE(shows("The status bits are not in this log: a Brief log holds only the values."));
  EXPECT_TRUE(shows("The codes are not in this log: a Brief log holds only the values."));
  EXPECT_TRUE(shows("GM 730 REPLAY: Page 1/5"));
  EXPECT_TRUE(shows("REPLAY drive.csv x1, "));
  // Settings read again convert the pack again from its bytes: values without bytes stay
  // as they were logged.
  const decode::ValueSlots before = f.program.decode.ValueTable;
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  EXPECT_EQ(f.program.decode.ValueTable, before);
  EXPECT_TRUE(decode::HoldsGoodPack(f.program.decode));
}

TEST(Replay, NoEcmIsThereForTheMemoryDumpOrClearingTheCodes) {
  const Drive d{"Full", 2, true};
  const std::string source = LogADrive(d, 1);
  test::ProgramFixture f;
  ReplayIn(f, source, d);
  f.input.keep_shown = true;
  f.script.Key("D", 300);
  f.script.Key("\r", 300);
  f.script.Key("C", 300);
  f.script.Key("Y", 300);
  f.script.Key("\r", 300);
  f.script.Key("\x1B", 600);
  f.RunPages(6);
  EXPECT_FALSE(f.ScreensWith("no ECM is connected.").empty());
  EXPECT_FALSE(f.ScreensWith("Nothing was sent: a replay has no ECM to clear.").empty());
  EXPECT_FALSE(f.program.link.port.IsOpen());
}

TEST(Replay, SettingsSavedDuringTheReplayKeepTheFilesEcmTypeModeAndSize) {
  // The log's ECM type, mode and size stand only while it replays: DEFAULT.DAT keeps its own.
  const Drive d{"Full", 2, true};
  const std::string source = LogADrive(d, 1);
  test::ProgramFixture f;
  ReplayIn(f, source, d);  // DEFAULT.DAT: ECM 165, offline, Brief
  f.program.settings.VehicleWeight = 3000;
  f.script.Key("\x1B");  // Esc saves
  f.script.Key("\r");
  EditSettings(f.program);
  config::Settings stored;
  ASSERT_TRUE(config::LoadSettings(stored, f.dir.path()).ok());
  EXPECT_EQ(stored.EcmType, 1);
  EXPECT_EQ(stored.EcmMode, 1);
  EXPECT_EQ(stored.LogSize, 0);
  EXPECT_EQ(stored.VehicleWeight, 3000);     // what the editor changed is saved
  EXPECT_EQ(f.program.settings.EcmType, 2);  // and the replay goes on with the log's
}

}  // namespace
}  // namespace gmecm::shell
