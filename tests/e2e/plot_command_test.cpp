// The real binary's `gmecm plot` on a log the program's logging code wrote, in its folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "logging/log_reader.hpp"
#include "plotter/log_picture.hpp"
#include "plotter/plot_layout.hpp"
#include "plotter/plot_picture.hpp"
#include "support/program_fixture.hpp"
#include "support/temp_dir.hpp"
#include "support/test_label.hpp"
#include "support/test_picture.hpp"
#include "util/one_based.hpp"

namespace gmecm::shell {
namespace {

// The command's stdout and, on the last line, its exit status.
std::string Output(const std::string& command) {
  test::RequireLabel("runs a program", {"e2e"});
  std::string output;
  // The echo follows a semicolon, so it runs whether the command succeeds or fails, and the status
  // arrives as text: a run that prints nothing and fails with 1 gives "status 1". If popen fails
  // the result is empty, which matches none of the exact texts expected below.
  if (FILE* pipe = popen((command + "; echo \"status $?\"").c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
    pclose(pipe);
  }
  return output;
}

TEST(PlotBinary, WritesThePictureOfALogAndTellsItsName) {
  test::ProgramFixture f;
  config::Settings s = test::FixtureSettings(2, "GM122101.csv");
  s.LogSize = 1;
  s.DatalogMode = 1;
  f.Prepare(s, test::FormFile::kShipped);
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");
  ASSERT_EQ(f.StartLogging(), "");
  const std::string name = f.program.settings.LogFileName;
  for (int r = 1; r <= 150; ++r) {
    // A sawtooth in value 64, the one the layout below plots: 820 at r = 1, up by 20 a record to
    // 1380 at r = 29, back to 800 at r = 30, five times in all.
    util::At(f.program.decode.ValueTable, 64) = static_cast<float>(800 + 20 * (r % 30));
    ASSERT_EQ(f.LogCycle(), "");
  }
  ASSERT_EQ(f.StopLogging(), "");
  const std::string layout = " 1 \r\n 64 \r\n";
  test::WriteBytes(f.dir / "DEFAULT.PLT", std::vector<std::uint8_t>(layout.begin(), layout.end()));

  const std::string in_dir = "cd '" + f.dir.path().string() + "' && " GMECM_BINARY;
  const std::string stem = plotter::PictureStem(name);
  // These runs depend on their order. The first makes picture 1, the second finds it there and
  // takes number 2, and the third, told to write to picture 1's name, is refused with status 1.
  // Folding stderr into the first run's output also shows that it gave no warning.
  EXPECT_EQ(Output(in_dir + " plot " + name + " 2>&1"), stem + "-1.png\nstatus 0\n");
  EXPECT_EQ(Output(in_dir + " plot " + name + " 2>/dev/null"), stem + "-2.png\nstatus 0\n");
  EXPECT_EQ(Output(in_dir + " plot --png " + stem + "-1.png " + name + " 2>/dev/null"),
            "status 1\n");
  EXPECT_EQ(Output(in_dir + " plot 2>/dev/null"), "status 2\n");
  EXPECT_NE(Output(in_dir + " --help").find("gmecm plot LOG.csv"), std::string::npos);

  // The expected picture is drawn in this process from the same log and layout text, then turned
  // from palette numbers into colours to compare with the decoded PNG.
  std::vector<std::string> problems;
  plotter::LogPictureOptions options;
  options.layout = plotter::ParsePlotLayout(layout, problems);
  options.log_name = name;
  const std::string log_text = test::ReadText(f.dir / name);
  logging::TextSource source(log_text);
  const plotter::LogPicture drawn = plotter::DrawLogPicture(source, options);
  EXPECT_EQ(drawn.records, 151);  // and the closing record
  test::RgbPicture expected{drawn.width, drawn.height, {}};
  for (const std::uint8_t c : drawn.pixels) expected.pixels.push_back(video::kPcPalette[c]);
  std::string error;
  // Picture 1 is read after the refused run, so a match also shows that its contents are still
  // right.
  const test::RgbPicture back = test::DecodePng(test::ReadBytes(f.dir / (stem + "-1.png")), error);
  ASSERT_EQ(error, "");
  EXPECT_EQ(test::DifferentPixels(back, expected), 0U);
}

}  // namespace
}  // namespace gmecm::shell
