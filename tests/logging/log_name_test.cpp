/*
 * Tests how ChooseLogFileName picks the name of the next log from the clock's date and the files
 * already in the folder. Each test prepares a temporary folder, settings and a manual clock, makes
 * the call, then checks the returned message, the name left in the settings and what the folder
 * holds. An empty message means success, and a chosen name is also saved to DEFAULT.DAT. Choosing
 * may remove a reusable file but does not create the new log, so a test that needs a number taken
 * writes the file itself.
 */
#include "logging/log_name.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/form_fixture.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::logging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A log of about `length` bytes: two header lines, then record lines.
Bytes RealLog(std::size_t length) {
  std::string text = "Date :12-21-2026 Time :10:00:00, 165, small\r\nElapsed(s),V64\r\n";
  while (text.size() < length) text += "     0.2500,   64\r\n";
  return Bytes(text.begin(), text.end());
}

// Only a header (or the start of one), padded to `length` bytes.
Bytes HeaderOnly(std::size_t length) {
  // The loop leaves two bytes for the closing line end, so 300 gives exactly 300 bytes, while an
  // odd length comes out one byte longer. However long the file gets, no record line follows the
  // column names.
  std::string text = "Date :12-21-2026 Time :10:00:00, 165, big\r\nElapsed(s),";
  while (text.size() + 2 < length) text += "R,";
  text += "\r\n";
  return Bytes(text.begin(), text.end());
}

const os::LocalTime kDecember21 = {2026, 12, 21, 10, 0, 0, 0};

TEST(LogName, FirstFreeNumberOfTheDayIsTakenAndStored) {
  struct Case {
    const char* what;
    float log_size;
    // What the folder holds before the call; a file listed here but not in `kept` must be gone
    // after it.
    std::map<std::string, Bytes> files;
    const char* chosen;
    std::vector<std::string> kept;  // files left in the folder besides DEFAULT.DAT
  };
  // Size alone does not decide: with LogSize 1 a 3000-byte header is reused, yet a log of about
  // 1000 bytes with records is kept. The mode counts too, since with LogSize 0 a header of 2000
  // bytes already stays.
  const Case cases[] = {
      {"no log yet today", 0, {}, "GM122101.csv", {}},
      {"01 and 02 hold logs, 03 only a header",
       0,
       {{"GM122101.csv", RealLog(5000)},
        {"GM122102.csv", RealLog(700)},
        {"GM122103.csv", HeaderOnly(300)}},
       "GM122103.csv",
       {"GM122101.csv", "GM122102.csv"}},
      {"an empty file is reused", 0, {{"GM122101.csv", {}}}, "GM122101.csv", {}},
      {"a Full log of 2000 bytes is kept in Abbreviated mode",
       0,
       {{"GM122101.csv", HeaderOnly(2000)}},
       "GM122102.csv",
       {"GM122101.csv"}},
      {"a Full header of 3000 bytes is reused in Full mode",
       1,
       {{"GM122101.csv", HeaderOnly(3000)}},
       "GM122101.csv",
       {}},
      {"a short log with records is kept in Full mode",
       1,
       {{"GM122101.csv", RealLog(1000)}},
       "GM122102.csv",
       {"GM122101.csv"}},
      {"yesterday's logs do not count",
       0,
       {{"GM122001.csv", RealLog(5000)}, {"GM122101.csv", RealLog(5000)}},
       "GM122102.csv",
       {"GM122001.csv", "GM122101.csv"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    for (const auto& [name, bytes] : c.files) test::WriteBytes(dir / name, bytes);
    // The starting name is from another day, so the expected one can only come from the clock and
    // the folder.
    config::Settings settings = test::FixtureSettings(1, "GM111101.csv");
    settings.LogSize = c.log_size;
    os::ManualClock clock(kDecember21);

    EXPECT_EQ(ChooseLogFileName(settings, dir.path(), clock), "");
    EXPECT_EQ(settings.LogFileName, c.chosen);
    // Loaded into fresh settings to prove the name reached the disk and not just the caller's
    // object.
    config::Settings stored;
    ASSERT_TRUE(config::LoadSettings(stored, dir.path()).ok());
    EXPECT_EQ(stored.LogFileName, c.chosen);

    std::vector<std::string> expected = c.kept;
    expected.push_back("DEFAULT.DAT");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(dir.Entries(), expected);
    for (const std::string& name : c.kept)
      EXPECT_EQ(test::ReadBytes(dir / name), c.files.at(name)) << name;
  }
}

// An empty name returns the same empty message as a success, but the save is skipped too: not even
// DEFAULT.DAT appears.
TEST(LogName, EmptyNameStaysEmptyAndNothingIsWritten) {
  test::TempDir dir;
  config::Settings settings = test::FixtureSettings(1, "");
  os::ManualClock clock(kDecember21);
  EXPECT_EQ(ChooseLogFileName(settings, dir.path(), clock), "");
  EXPECT_EQ(settings.LogFileName, "");
  EXPECT_TRUE(dir.Entries().empty());
}

TEST(LogName, NewDayStartsAtNumberOne) {
  test::TempDir dir;
  config::Settings settings = test::FixtureSettings(1, "GM122101.csv");
  // One second before midnight, so the later Advance crosses into December 22.
  os::ManualClock clock({2026, 12, 21, 23, 59, 59, 0});
  ASSERT_EQ(ChooseLogFileName(settings, dir.path(), clock), "");
  // Takes number 01; without this file the second call would find 01 still free.
  test::WriteBytes(dir / settings.LogFileName, RealLog(5000));
  ASSERT_EQ(ChooseLogFileName(settings, dir.path(), clock), "");
  EXPECT_EQ(settings.LogFileName, "GM122102.csv");
  clock.Advance(2'000'000);
  ASSERT_EQ(ChooseLogFileName(settings, dir.path(), clock), "");
  EXPECT_EQ(settings.LogFileName, "GM122201.csv");
}

TEST(LogName, FullDayDeletesNothingAndAsksForCleanUp) {
  test::TempDir dir;
  os::ManualClock clock(kDecember21);
  for (int n = 1; n <= kLogSlotsPerDay; ++n)
    test::WriteBytes(dir / LogFileNameOf("GM1221", n), RealLog(600 + static_cast<std::size_t>(n)));
  // The day is filled with logs that hold records, so no slot can be reused and the call has to
  // fail.
  config::Settings settings = test::FixtureSettings(1, "GM122198.csv");
  ASSERT_TRUE(config::SaveSettings(settings, dir.path()).ok());
  // Copied before the call, to show that a failed choice leaves the stored settings as they were,
  // byte for byte.
  const Bytes settings_file = test::ReadBytes(dir / "DEFAULT.DAT");

  EXPECT_EQ(ChooseLogFileName(settings, dir.path(), clock), kNoRoomMessage);
  EXPECT_EQ(settings.LogFileName, "GM122198.csv");
  EXPECT_EQ(test::ReadBytes(dir / "DEFAULT.DAT"), settings_file);
  std::vector<std::string> names = {"DEFAULT.DAT"};
  for (int n = 1; n <= kLogSlotsPerDay; ++n) {
    names.push_back(LogFileNameOf("GM1221", n));
    EXPECT_EQ(test::ReadBytes(dir / names.back()), RealLog(600 + static_cast<std::size_t>(n)))
        << names.back();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(dir.Entries(), names);
}

// A symbolic link under a log name is no free slot, whatever it points at: the link stays
// and the file it leads to is never looked at as the log's to take.
TEST(LogName, ALinkUnderALogNameIsLeftAlone) {
  test::TempDir dir;
  test::TempDir outside;
  // As a regular file under a log name this short header would be reused, so only the link itself
  // can make number 01 taken.
  test::WriteBytes(outside / "note.txt", HeaderOnly(100));
  std::filesystem::create_symlink(outside / "note.txt", dir / "GM122101.csv");
  // The target does not exist, so a check that follows links would report number 02 as free.
  std::filesystem::create_symlink(outside / "missing.txt", dir / "GM122102.csv");
  config::Settings settings = test::FixtureSettings(1, "GM122101.csv");
  os::ManualClock clock(kDecember21);

  ASSERT_EQ(ChooseLogFileName(settings, dir.path(), clock), "");
  EXPECT_EQ(settings.LogFileName, "GM122103.csv");
  // is_symlink looks at the link and not its target, so it holds for the dangling one as well.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "GM122101.csv"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "GM122102.csv"));
  EXPECT_EQ(test::ReadBytes(outside / "note.txt"), HeaderOnly(100));
  EXPECT_FALSE(std::filesystem::exists(outside / "missing.txt"));
}

}  // namespace

}  // namespace gmecm::logging
