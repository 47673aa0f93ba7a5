/*
 * Seeds a directory with settings and colours, then runs the real binary there on a
 * pseudo-terminal. Storing must come before the session is built, because the constructor starts
 * the program at once.
 */
#include "support/app_session.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "config/settings.hpp"
#include "os/clock.hpp"
#include "uikit/colours.hpp"

namespace gmecm::test {

void StoreSettledFiles(const std::filesystem::path& dir) {
  const os::SystemClock clock;
  config::Settings settings;
  config::LoadDefaultSettings(settings, clock);
  // Throws, so that no test goes on to start the program without its settings file.
  if (!config::SaveSettings(settings, dir).ok()) throw std::runtime_error("cannot store settings");
  WriteBytes(dir / uikit::kColourFileName, uikit::EncodeColourFile(uikit::kDefaultColours));
}
namespace {

std::vector<std::string> Args(std::vector<std::string> extra) {
  // The extra arguments follow the fixed ones: {"x"} gives binary, --sound, off, x.
  std::vector<std::string> args = {GMECM_BINARY, "--sound", "off"};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

PtyOptions Options(const TempDir& dir) {
  PtyOptions options;
  options.working_directory = dir.path().string();
  return options;
}

}  // namespace

AppSession::AppSession(const TempDir& dir, std::vector<std::string> extra)
    : program_(Args(std::move(extra)), Options(dir)) {}

// The ASSERT returns early while the program still runs, so the status is read only when there is
// one.
void AppSession::ExpectEndsWellAndGivesTheTerminalBack() {
  const std::optional<int> status = program_.WaitExit();
  ASSERT_TRUE(status.has_value()) << "still running\n" << vt_.Text();
  EXPECT_EQ(StatusText(*status), "exit 0");
  EXPECT_EQ(SttyText(program_.SlaveTermios()), SttyText(program_.InitialTermios()));
  VtermScreen vt;
  vt.Sync(program_.Output());
  EXPECT_FALSE(vt.AltScreen());
  EXPECT_TRUE(vt.CursorVisible());
}

}  // namespace gmecm::test
