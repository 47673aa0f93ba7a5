// A logging program that is killed keeps every record that reached a write-out.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <csignal>
#include <functional>
#include <string>

#include "support/program_fixture.hpp"
#include "support/qemu_user.hpp"
#include "util/one_based.hpp"

namespace gmecm::logging {
namespace {

constexpr int kMaxRecords = 5000;

// The child: logs records numbered 1, 2, ... (value 64 holds the number) with a buffer of
// three, and after each write-out reports through `report` how many records were written.
// After kMaxRecords it waits to be killed.
[[noreturn]] void LogUntilKilled(test::ProgramFixture& f, int report) {
  if (!f.StartLogging().empty()) ::_exit(2);
  for (int record = 1; record <= kMaxRecords; ++record) {
    for (int slot = 1; slot <= 63; ++slot)
      util::At(f.program.decode.ValueTable, slot) = static_cast<float>((record + slot) % 256);
    f.program.decode.ValueTable[64] = static_cast<float>(record);
    if (!f.LogCycle().empty()) ::_exit(3);
    if (f.program.log.BufferedCount == 0 &&
        ::write(report, &record, sizeof record) != sizeof record)
      ::_exit(4);
  }
  for (;;) ::pause();
}

// Runs `child` in a forked process with the write end of a pipe, reads the numbers it
// reports until one reaches `wanted`, then kills it with SIGKILL. Returns the last number
// reported, and in `status` how the child ended.
int KillOnceReported(const std::function<void(int)>& child, int wanted, int& status) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return 0;
  const pid_t pid = ::fork();
  if (pid < 0) return 0;
  if (pid == 0) {
    ::close(pipe_fds[0]);
    child(pipe_fds[1]);
    ::_exit(5);
  }
  ::close(pipe_fds[1]);
  int reported = 0;
  for (int got; reported < wanted && ::read(pipe_fds[0], &got, sizeof got) == sizeof got;)
    reported = got;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ::close(pipe_fds[0]);
  return reported;
}

TEST(DataLogKill, EveryWrittenOutRecordSurvivesSigkill) {
  SKIP_UNDER_QEMU_USER(
      "a forked child of the emulated test does not come back from its run (not looked into "
      "further)");
  config::Settings s = test::FixtureSettings(1, "GM122101.csv");
  s.LogSize = 1;
  s.DiskBufferSize = 3;
  test::ProgramFixture f;
  f.Prepare(s);
  ASSERT_EQ(f.LoadFormsAndOpenLog(), "");

  int status = 0;
  const int reported =
      KillOnceReported([&](int report) { LogUntilKilled(f, report); }, 300, status);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child gave up: " << status;
  ASSERT_GE(reported, 300);

  const std::string text = test::ReadText(f.dir / "GM122101.csv");
  std::vector<std::string> lines = test::Lines(text);
  ASSERT_GE(lines.size(), 2u);
  // At most the last line may be cut short.
  if (!text.ends_with("\r\n")) lines.pop_back();
  ASSERT_GE(lines.size(), 2u + static_cast<std::size_t>(reported));
  // Every whole line is an intact record, in order: the reported ones and any that were
  // written out after the last report.
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const int record = static_cast<int>(i) - 1;
    const std::vector<std::string> columns = test::CsvColumns(lines[i]);
    ASSERT_EQ(columns.size(), 217u) << "record " << record;
    EXPECT_EQ(std::stoi(columns[1]), (record + 1) % 256) << "record " << record;
    EXPECT_EQ(std::stoi(columns[63]), (record + 63) % 256) << "record " << record;
    EXPECT_EQ(std::stoi(columns[64 + 8 * 16]), record) << "record " << record;
  }
}

// The child for the second test: logs a record every `turn` seconds of the manual clock and
// reports each record's number once LogRecord has returned.
[[noreturn]] void LogEveryTurnUntilKilled(test::ProgramFixture& f, float turn, int report) {
  if (!f.StartLogging().empty()) ::_exit(2);
  for (int record = 1; record <= kMaxRecords; ++record) {
    f.program.decode.ValueTable[64] = static_cast<float>(record);
    if (!f.LogCycle(turn).empty()) ::_exit(3);
    if (::write(report, &record, sizeof record) != sizeof record) ::_exit(4);
  }
  for (;;) ::pause();
}

TEST(DataLogKill, NoRecordTakenASecondBeforeTheKillIsLostWhateverTheBuffer) {
  SKIP_UNDER_QEMU_USER(
      "a forked child of the emulated test does not come back from its run (not looked into "
      "further)");
  struct Case {
    float buffer, update_time;
  };
  const Case cases[] = {{50, 0.25f}, {50, 0.05f}, {10, 0.1f}, {20, 2}, {1, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "DiskBufferSize " << c.buffer << ", UpdateTime " << c.update_time);
    config::Settings s = test::FixtureSettings(1, "GM122101.csv");
    s.LogSize = 1;
    s.DiskBufferSize = c.buffer;
    s.UpdateTime = c.update_time;
    test::ProgramFixture f;
    f.Prepare(s);
    ASSERT_EQ(f.LoadFormsAndOpenLog(), "");

    int status = 0;
    const int taken = KillOnceReported(
        [&](int report) { LogEveryTurnUntilKilled(f, c.update_time, report); }, 120, status);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child gave up: " << status;
    ASSERT_GE(taken, 120);

    const std::string text = test::ReadText(f.dir / "GM122101.csv");
    std::vector<std::string> lines = test::Lines(text);
    if (!text.ends_with("\r\n")) lines.pop_back();
    // Records taken a second or more before the newest one the child had taken.
    const int old = taken - static_cast<int>(std::ceil(1.0f / c.update_time));
    ASSERT_GE(lines.size(), 2u + static_cast<std::size_t>(old));
    for (std::size_t i = 2; i < lines.size(); ++i) {
      const std::vector<std::string> columns = test::CsvColumns(lines[i]);
      ASSERT_EQ(columns.size(), 217u) << lines[i];
      EXPECT_EQ(std::stoi(columns[64 + 8 * 16]), static_cast<int>(i) - 1);
    }
  }
}

}  // namespace
}  // namespace gmecm::logging
