/*
 * Checks that Settings survive the trip to DEFAULT.DAT and back, down to single bytes. The tests
 * overlay hand-written record values on a zeroed, junk-filled or older image and compare the
 * result with what saving wrote. A fixed clock supplies the defaults, because the default log name
 * depends on the date. The failure tests look at the result, its message, the settings in memory
 * and the files left in a temporary folder, since a refused load or save must leave the old state
 * as it was.
 */
#include "config/settings.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

#include "os/clock.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::config {
namespace {

using gmecm::test::ReadBytes;
using gmecm::test::TempDir;
using gmecm::test::WriteBytes;
using Bytes = std::vector<std::uint8_t>;

// The clock stands at a given day in 2026, so the name made from the date is the same on each run.
Settings DefaultsOn(int month, int day) {
  Settings s;
  LoadDefaultSettings(s, os::ManualClock({2026, month, day, 9, 30, 0, 0}));
  return s;
}

// strlen leaves out the closing NUL, which is not part of a stored name.
Bytes Text(const char* text) {
  return Bytes(text, text + std::strlen(text));
}

// The value bytes of the defaults written on 21 December, record by record.
std::vector<std::pair<std::size_t, Bytes>> DecemberDefaultValues() {
  // Numbers are four-byte floats, low byte first: 1.0 is 0x3F800000, stored as 00 00 80 3F.
  const Bytes zero = {0x00, 0x00, 0x00, 0x00};
  const Bytes one = {0x00, 0x00, 0x80, 0x3F};
  // A name starts with a two-byte length, low byte first; 0x000C is the 12 characters of
  // GM122101.csv.
  Bytes name = {0x0C, 0x00};
  const Bytes chars = Text("GM122101.csv");
  name.insert(name.end(), chars.begin(), chars.end());
  const Bytes records[] = {
      name,
      zero,                      // LogSize
      one,                       // EcmMode
      {0x00, 0x00, 0x00, 0x46},  // BaudRate 8192
      {0x00, 0x00, 0x80, 0x3E},  // UpdateTime 0.25
      one,                       // VssFactor
      {0x00, 0x00, 0xA0, 0x40},  // PassTrigger 5
      one,                       // EcmType
      zero,                      // TempUnit
      zero,                      // SpeedUnit
      zero,                      // DatalogMode
      {0x71, 0x3D, 0x0A, 0x3F},  // TpsZeroVolts 0.54
      {0x00, 0x00, 0x90, 0x40},  // TpsWotVolts 4.5
      one,                       // DiskBufferSize
      {0x00, 0xC0, 0x5A, 0x45},  // VehicleWeight 3500
      zero,                      // TriggerMethod
      one,                       // ComPort
  };
  std::vector<std::pair<std::size_t, Bytes>> values;
  // Record i starts at i * 128, so BaudRate (i = 3) is at 384. The last of the 17 starts at 2048
  // and takes four bytes, which gives the 2052-byte file.
  for (std::size_t i = 0; i < std::size(records); ++i) values.emplace_back(i * 128, records[i]);
  return values;
}

// Lays the values over a copy of the image, so bytes between and after them keep what they held.
Bytes WithValues(Bytes image, const std::vector<std::pair<std::size_t, Bytes>>& values) {
  for (const auto& [offset, bytes] : values) {
    // The image grows with zeros when a value ends past it, and is never shortened: a 5-byte image
    // given a 14-byte name record becomes 14 bytes long.
    if (image.size() < offset + bytes.size()) image.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return image;
}

// The bytes run 7, 38, 69 and so on, modulo 256. As 31 is odd, they repeat only after 256 steps,
// so a byte that was moved or cleared shows up in a comparison.
Bytes Pattern(std::size_t length) {
  Bytes b(length);
  for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return b;
}

// Month and day take two digits each and are followed by 01: 4 March gives 0304, then 01.
TEST(Settings, DefaultNameCarriesTodaysMonthAndDay) {
  const struct {
    int month, day;
    const char* name;
  } cases[] = {{12, 21, "GM122101.csv"}, {3, 4, "GM030401.csv"}, {1, 31, "GM013101.csv"}};
  for (const auto& c : cases) EXPECT_EQ(DefaultsOn(c.month, c.day).LogFileName, c.name);
}

TEST(Settings, DefaultsSavedOn21DecemberGiveTheKnownFile) {
  TempDir dir;
  Settings s = DefaultsOn(12, 21);
  const SettingsFileResult r = SaveSettings(s, dir.path());
  ASSERT_TRUE(r.ok()) << r.Message();
  const Bytes expected = WithValues(Bytes(2052, 0), DecemberDefaultValues());
  EXPECT_EQ(ReadBytes(dir / "DEFAULT.DAT"), expected);
  // The listing also proves that saving leaves no second file behind.
  EXPECT_EQ(dir.Entries(), std::vector<std::string>{"DEFAULT.DAT"});
}

TEST(Settings, DecodeReadsBytesTheFileDoesNotHoldAsZero) {
  const Settings defaults = DefaultsOn(12, 21);
  const Bytes full = EncodeSettings(defaults, {});
  // The gaps hold 0xEE here instead of zero, so a decoder that read a byte outside a value would
  // give other settings.
  Bytes junk_gaps = WithValues(Bytes(2052, 0xEE), DecemberDefaultValues());

  Bytes cut = full;
  // The cut falls at byte 643, and VssFactor starts at 640. Its bytes 00 00 80 remain and the
  // missing 3F reads as zero, which makes 0x00800000.
  cut.resize(5 * 128 + 3);  // record 6 (VssFactor 00 00 80 3F) loses its last byte
  Settings cut_expected = defaults;
  cut_expected.VssFactor = std::bit_cast<float>(std::uint32_t{0x00800000});
  // kNumberRecords leaves out the name, so index 4 is VssFactor and index 5 is the first number
  // wholly past the cut.
  for (std::size_t i = 5; i < std::size(kNumberRecords); ++i) cut_expected.*kNumberRecords[i] = 0;

  // The length word says 255, but a 128-byte record has room for 126 characters after it. The 202
  // bytes also reach into LogSize at 128, whose four bytes become 'x', 0x78; later records lie
  // past the end and read as zero.
  Bytes long_length = {0xFF, 0x00};
  long_length.resize(2 + 200, 'x');
  Settings long_expected;
  long_expected.LogFileName = std::string(126, 'x');
  long_expected.LogSize = std::bit_cast<float>(std::uint32_t{0x78787878});

  // A lone 0x03 has its high length byte read as zero, so it is a name of three NULs. A length of
  // 5 with only A and B present gives those two and three NULs.
  const struct {
    const char* name;
    Bytes file;
    Settings expected;
  } cases[] = {
      {"empty file", {}, Settings{}},
      {"half a length word", {0x03}, Settings{std::string(3, '\0')}},
      {"name cut short", {0x05, 0x00, 'A', 'B'}, Settings{std::string("AB\0\0\0", 5)}},
      {"record cut in the middle", cut, cut_expected},
      {"junk between values", junk_gaps, defaults},
      {"length word above 126", long_length, long_expected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeSettings(c.file), c.expected);
  }
}

// Opening a pipe that has no writer can block, and /dev/zero has no end, so neither may be read
// like a plain file.
TEST(Settings, APipeDeviceOrHugeFileNamedDefaultDatIsRefusedInWordsAndNothingChanges) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path&)> make;
    const char* words;
  };
  const Case cases[] = {
      {"a named pipe",
       [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); },
       "named pipe"},
      {"a link to /dev/zero",
       [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "device"},
      {"a large file",
       [](const std::filesystem::path& p) {
         WriteBytes(p, {});
         // One byte over the limit is the smallest size that must be refused.
         std::filesystem::resize_file(p, kMaxSettingsFileBytes + 1);
       },
       "larger than"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.make(dir / kSettingsFileName);
    Settings s;
    // A value that is not the zero default shows whether the failed load touched the settings.
    s.UpdateTime = 0.25f;
    const SettingsFileResult loaded = LoadSettings(s, dir.path());
    EXPECT_FALSE(loaded.ok());
    EXPECT_NE(loaded.Message().find((dir / kSettingsFileName).string()), std::string::npos);
    EXPECT_NE(loaded.Message().find(c.words), std::string::npos) << loaded.Message();
    EXPECT_EQ(s.UpdateTime, 0.25f);
    // Saving must refuse the same things as loading.
    EXPECT_FALSE(SaveSettings(s, dir.path()).ok());
  }
}

TEST(Settings, LoadingAMissingOrEmptyFileGivesZerosAndLeavesAnEmptyFile) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "empty file" : "no file");
    TempDir dir;
    if (exists) WriteBytes(dir / "DEFAULT.DAT", {});
    // Starting from nonzero defaults proves that the load itself writes the zeros; a missing file
    // does not bring the defaults back.
    Settings s = DefaultsOn(12, 21);
    const SettingsFileResult r = LoadSettings(s, dir.path());
    EXPECT_TRUE(r.ok()) << r.Message();
    EXPECT_EQ(r.file_was_missing, !exists);
    EXPECT_EQ(s, Settings{});
    EXPECT_EQ(ReadBytes(dir / "DEFAULT.DAT"), Bytes{});
  }
}

// A DEFAULT.DAT that is a link leading nowhere: loading does not make the file it leads to
// (outside the folder), and says why in words.
TEST(Settings, ALinkThatLeadsNowhereIsNotFollowedToMakeAFile) {
  // The target lies in a second folder, so a file made through the link would appear there.
  TempDir dir, outside;
  std::filesystem::create_symlink(outside / "made.dat", dir / kSettingsFileName);
  Settings s = DefaultsOn(12, 21);
  const SettingsFileResult r = LoadSettings(s, dir.path());
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.Message().find("it is a symbolic link"), std::string::npos) << r.Message();
  EXPECT_FALSE(std::filesystem::exists(outside / "made.dat"));
  // The link must also stay a link, not be replaced by a plain file.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / kSettingsFileName));
}

TEST(Settings, LoadFailureIsReportedAndLeavesTheSettings) {
  TempDir dir;
  // A folder under the file's name makes the load fail, which must not be reported as a missing
  // file.
  std::filesystem::create_directory(dir / "DEFAULT.DAT");
  Settings s = DefaultsOn(12, 21);
  const SettingsFileResult r = LoadSettings(s, dir.path());
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.file_was_missing);
  EXPECT_NE(r.Message().find("DEFAULT.DAT"), std::string::npos) << r.Message();
  EXPECT_EQ(s, DefaultsOn(12, 21));
}

TEST(Settings, SavingEcmTypeZeroStoresOne) {
  TempDir dir;
  Settings s;
  ASSERT_TRUE(SaveSettings(s, dir.path()).ok());
  // The save corrects the caller's settings as well as the file, so memory and disk agree
  // afterwards.
  EXPECT_EQ(s.EcmType, 1.0f);
  const Bytes file = ReadBytes(dir / "DEFAULT.DAT");
  Settings expected;
  expected.EcmType = 1;
  // EcmType is at 7 * 128 = 896; the other values are zero.
  EXPECT_EQ(file, WithValues(Bytes(2052, 0), {{7 * 128, {0x00, 0x00, 0x80, 0x3F}}}));
  EXPECT_EQ(DecodeSettings(file), expected);
}

TEST(Settings, SavingOverALongerFileChangesOnlyTheValueBytes) {
  TempDir dir;
  // At 3000 bytes the old file is longer than the 2052 that saving needs, so both the gaps and the
  // tail must survive.
  const Bytes old = Pattern(3000);
  WriteBytes(dir / "DEFAULT.DAT", old);
  Settings s = DefaultsOn(12, 21);
  ASSERT_TRUE(SaveSettings(s, dir.path()).ok());
  EXPECT_EQ(ReadBytes(dir / "DEFAULT.DAT"), WithValues(old, DecemberDefaultValues()));
}

TEST(Settings, LogFileNameRewriteChangesOnlyRecordOne) {
  const Bytes name = {0x0C, 0x00, 'G', 'M', '1', '2', '2', '1', '0', '3', '.', 'c', 's', 'v'};
  const struct {
    const char* name;
    std::optional<Bytes> old;
  } cases[] = {{"longer file", Pattern(2600)}, {"short file", Pattern(5)}, {"no file", {}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.old) WriteBytes(dir / "DEFAULT.DAT", *c.old);
    // The other fields hold nonzero defaults, which would show in the file if more than the name
    // were written.
    Settings s = DefaultsOn(1, 1);
    s.LogFileName = "GM122103.csv";
    const SettingsFileResult r = SaveLogFileName(s, dir.path());
    ASSERT_TRUE(r.ok()) << r.Message();
    EXPECT_EQ(ReadBytes(dir / "DEFAULT.DAT"), WithValues(c.old.value_or(Bytes{}), {{0, name}}));
  }
}

TEST(Settings, RoundTripKeepsEveryField) {
  Settings s;
  // The characters run 1, 3, 5 up to 251, which fills all 126 places and includes bytes above 127.
  for (std::size_t i = 0; i < 126; ++i) s.LogFileName += static_cast<char>(1 + i * 2);
  // Starting near zero, the values alternate in sign and differ from each other, so two swapped
  // records cannot pass.
  float value = -1.5e-7f;
  for (auto field : kNumberRecords) {
    s.*field = value;
    value = value * -3.75f + 0.125f;
  }
  s.EcmType = 3;
  TempDir dir;
  WriteBytes(dir / "DEFAULT.DAT", Pattern(4000));
  ASSERT_TRUE(SaveSettings(s, dir.path()).ok());
  Settings back;
  ASSERT_TRUE(LoadSettings(back, dir.path()).ok());
  EXPECT_EQ(back, s);
}

TEST(Settings, NameLongerThan126IsNotWritten) {
  TempDir dir;
  Settings s = DefaultsOn(12, 21);
  ASSERT_TRUE(SaveSettings(s, dir.path()).ok());
  const Bytes before = ReadBytes(dir / "DEFAULT.DAT");

  // One character more than a record can hold.
  s.LogFileName = std::string(127, 'n');
  s.BaudRate = 9600;
  const SettingsFileResult saved = SaveSettings(s, dir.path());
  EXPECT_FALSE(saved.ok());
  // ok() is false although the file was written, so callers must look at file.ok to tell a skipped
  // name from a failed write.
  EXPECT_TRUE(saved.file.ok) << "the other records are still written";
  EXPECT_TRUE(saved.log_file_name_not_written);
  EXPECT_FALSE(saved.Message().empty());
  const SettingsFileResult renamed = SaveLogFileName(s, dir.path());
  EXPECT_TRUE(renamed.log_file_name_not_written);

  const Bytes after = ReadBytes(dir / "DEFAULT.DAT");
  // Only BaudRate changed: 9600 is 0x46160000 at byte 384. The old name is still there after both
  // calls.
  EXPECT_EQ(after, WithValues(before, {{3 * 128, {0x00, 0x00, 0x16, 0x46}}}));
}

TEST(Settings, FailedSaveIsReportedAndLeavesTheOldFile) {
  const struct {
    const char* name;
    std::function<std::filesystem::path(const TempDir&)> setup;  // returns the folder to save in
  } cases[] = {
      {"folder is a file",
       [](const TempDir& d) {
         WriteBytes(d / "notes", Pattern(100));
         return d / "notes";
       }},
      {"disk full",
       [](const TempDir& d) {
         // Saving keeps the tail of a longer file, so the whole image is 40000 bytes and breaks
         // the 20000-byte limit, which 2052 bytes would not.
         WriteBytes(d / "DEFAULT.DAT", Pattern(40000));
         return d.path();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::filesystem::path folder = c.setup(dir);
    const std::vector<std::string> entries = dir.Entries();
    std::vector<Bytes> contents;
    for (const auto& e : entries) contents.push_back(ReadBytes(dir / e));

    Settings s = DefaultsOn(12, 21);
    SettingsFileResult r;
    {
      // The limit ends with this block, before the checks read files and print.
      gmecm::test::FileSizeLimit limit(20000);
      r = SaveSettings(s, folder);
    }
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(r.file.ok);
    EXPECT_NE(r.Message().find("DEFAULT.DAT"), std::string::npos) << r.Message();
    // The loop below pairs files by index, so the lists must match first; a leftover partial file
    // would fail here.
    ASSERT_EQ(dir.Entries(), entries);
    for (std::size_t i = 0; i < entries.size(); ++i)
      EXPECT_EQ(ReadBytes(dir / entries[i]), contents[i]) << entries[i];
  }
}

}  // namespace
}  // namespace gmecm::config
