// The settings page on the headless screen, with its files in a temporary directory.
#include "shell/settings_editor.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "keys/key_decoder.hpp"
#include "os/folder_lock.hpp"
#include "support/program_fixture.hpp"
#include "support/serial_system.hpp"
#include "support/settings_rows.hpp"
#include "uikit/hotkeys.hpp"

namespace gmecm::shell {
namespace {

using keys::scan::kDown;
using keys::scan::kF1;
using keys::scan::kLeft;
using keys::scan::kRight;
using keys::scan::kUp;
using test::kProgramStart;
using test::ProgramFixture;
using test::ScreenDump;
using test::TextAt;

// The function keys have consecutive scan codes, so F2 to F4 are counted up from F1.
constexpr int kF2 = kF1 + 1;
constexpr int kF3 = kF1 + 2;
constexpr int kF4 = kF1 + 3;

// Only trailing blanks go: a value drawn as " 1" keeps its leading space and has to be compared
// with it. For a text of blanks alone find_last_not_of gives npos, npos + 1 wraps to 0, and the
// erase leaves an empty string.
std::string Trimmed(std::string s) {
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The label and value of a settings row, from column 20.
std::string RowFrom20(const video::TextScreen& screen, int row) {
  // Columns count from 1, so 61 of them from column 20 reach the right edge, column 80.
  return Trimmed(TextAt(screen, row, 20, 61));
}

// Steps the cursor from field 1 down to `field` (any key moves on).
void GoToField(ProgramFixture& b, int field) {
  // Each Down is one event, so these keys take screens Seen(0) to Seen(field - 2), and Seen(field
  // - 1) is the page as the first key pressed in the field finds it. The tests below compute their
  // screen indexes from this. Field 1 needs no key.
  b.Extended(kDown, field - 1);
}

// Esc saves; the key after it closes "Defaults Updated!".
void SaveAndClose(ProgramFixture& b) {
  // Keys are only queued here. EditSettings runs afterwards and takes them in order, so this must
  // be the last input queued before that call, or the page has no key to end on.
  b.Key("\x1b");
  b.Key(" ");
}

// Builds by hand the bytes that a save of the defaults must give, so the check does not rest on
// the program's own writer. Records are 128 bytes apart; the last one, 17, starts at 16 * 128 =
// 2048 and its four bytes end the file at 2052.
std::vector<std::uint8_t> ExampleFileFor21December() {
  std::vector<std::uint8_t> file(2052, 0);
  // The name is month, day and a running number: 12, 21, 01. Its 12 characters start at offset 2,
  // and the first byte holds that count.
  const std::string name = "GM122101.csv";
  file[0] = 12;
  for (std::size_t i = 0; i < name.size(); ++i) file[2 + i] = static_cast<std::uint8_t>(name[i]);
  // The values are 32-bit floats, low byte first: 00 00 80 3F is 0x3F800000, which is 1.0. Records
  // 2, 9, 10, 11 and 16 are not listed because their expected value is 0, which the zero-filled
  // buffer already holds.
  const std::vector<std::pair<int, std::vector<std::uint8_t>>> records = {
      {3, {0x00, 0x00, 0x80, 0x3F}},   // EcmMode 1
      {4, {0x00, 0x00, 0x00, 0x46}},   // BaudRate 8192
      {5, {0x00, 0x00, 0x80, 0x3E}},   // UpdateTime 0.25
      {6, {0x00, 0x00, 0x80, 0x3F}},   // VssFactor 1
      {7, {0x00, 0x00, 0xA0, 0x40}},   // PassTrigger 5
      {8, {0x00, 0x00, 0x80, 0x3F}},   // EcmType 1
      {12, {0x71, 0x3D, 0x0A, 0x3F}},  // TpsZeroVolts 0.54
      {13, {0x00, 0x00, 0x90, 0x40}},  // TpsWotVolts 4.5
      {14, {0x00, 0x00, 0x80, 0x3F}},  // DiskBufferSize 1
      {15, {0x00, 0xC0, 0x5A, 0x45}},  // VehicleWeight 3500
      {17, {0x00, 0x00, 0x80, 0x3F}},  // ComPort 1
  };
  // Records count from 1, so record 3 lands at offset 256. Only four bytes of each record are
  // written and the rest stays zero, which matters because the whole file is compared.
  for (const auto& [record, bytes] : records)
    for (std::size_t i = 0; i < 4; ++i)
      file[static_cast<std::size_t>(record - 1) * 128 + i] = bytes[i];
  return file;
}

TEST(SettingsEditor, WithoutStoredSettingsShowsTheDefaultsAndEscStoresThem) {
  ProgramFixture b(kProgramStart);
  // An empty DEFAULT.DAT holds no settings to read, so what the page shows and later stores can
  // only be the defaults.
  test::WriteBytes(b.dir / "DEFAULT.DAT", {});
  b.Ready();
  SaveAndClose(b);
  EditSettings(b.program);

  // Seen(i) is the screen as the key number i, from 0, was taken. Seen(0) is therefore the first
  // drawing, before Esc had any effect.
  const video::TextScreen& page = b.Seen(0);
  const std::vector<std::pair<int, std::string>> rows =
      test::DefaultSettingsRows("Data-Log Filename             : GM122101.csv");
  EXPECT_EQ(TextAt(page, 5, 1, 19), " DEFAULT SETTINGS: ");
  for (const auto& [row, text] : rows) EXPECT_EQ(RowFrom20(page, row), text) << ScreenDump(page);
  EXPECT_EQ(Trimmed(test::RowUtf8(page, 24)), " ESC=Save settings▄    F2=Delete files▄  F3=Help▄");
  // Field n stands in row n + 4 and its value starts at column 52, so the cursor begins on the
  // value of field 1.
  EXPECT_EQ(page.CurrentRow(), 5);
  EXPECT_EQ(page.CurrentColumn(), 52);
  EXPECT_TRUE(page.CursorVisible());

  // The last key taken is the one that closes the box, so the last screen seen still shows it.
  EXPECT_TRUE(test::Shows(b.LastSeen(), "Defaults Updated!")) << ScreenDump(b.LastSeen());
  EXPECT_EQ(test::ReadBytes(b.dir / "DEFAULT.DAT"), ExampleFileFor21December());
  EXPECT_EQ(b.program.settings, b.Defaults());
}

TEST(SettingsEditor, EscF1AndAClickOnTheEscLabelAllSave) {
  struct Case {
    const char* name;
    void (*press)(ProgramFixture&);
  };
  // The lambdas capture nothing and so convert to the plain function pointer in Case. The click at
  // row 24, column 10 falls inside the Esc label, which covers columns 2 to 18.
  const Case cases[] = {
      {"Esc", [](ProgramFixture& b) { b.Key("\x1b"); }},
      {"F1", [](ProgramFixture& b) { b.Extended(kF1); }},
      {"click", [](ProgramFixture& b) { b.Click(24, 10); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture b(kProgramStart);
    b.Ready();
    b.InstallMouse();
    GoToField(b, 2);
    // A changed value is needed to tell a real save from a file that still holds the default,
    // Abbreviated.
    b.Extended(kRight);  // LogSize becomes Full
    c.press(b);
    b.Key(" ");
    EditSettings(b.program);
    EXPECT_TRUE(test::Shows(b.LastSeen(), "Defaults Updated!")) << ScreenDump(b.LastSeen());
    // Read back from the disk into a fresh object, so that a change held only in the program's
    // memory cannot pass.
    config::Settings stored;
    ASSERT_TRUE(config::LoadSettings(stored, b.dir.path()).ok());
    EXPECT_EQ(stored.LogSize, 1);
  }
}

TEST(SettingsEditor, AFailedSaveDoesNotSayTheDefaultsWereUpdated) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  // DEFAULT.DAT turns into a folder while the page is open: the save cannot write it.
  std::filesystem::remove(b.dir / "DEFAULT.DAT");
  // This has to follow Ready, so that the program starts with a normal file and only the save
  // meets the folder. The changed LogSize gives that save something to write.
  std::filesystem::create_directory(b.dir / "DEFAULT.DAT");
  GoToField(b, 2);
  b.Extended(kRight);
  b.Key("\x1b");
  for (int i = 0; i < 4; ++i) b.Key(" ");  // the boxes that say why
  EditSettings(b.program);
  EXPECT_FALSE(b.ScreensWith("File error !").empty());
  EXPECT_TRUE(b.ScreensWith("Defaults Updated!").empty());
  for (std::size_t i = 0; i < b.input.seen.size(); ++i)
    EXPECT_FALSE(test::Shows(b.Seen(i), "Defaults Updated!")) << ScreenDump(b.Seen(i));
}

// A flip draws over the old text in place. If the longer text were not blanked first, "Full" over
// "Abbreviated" would read "Fulleviated"; comparing the whole trimmed rest of the row catches such
// leftovers.
TEST(SettingsEditor, TwoWayRedrawsCoverTheLongerText) {
  using S = config::Settings;
  struct Case {
    int field;
    // A pointer to member lets one table set a different float setting in each case, through
    // s.*c.member below.
    float S::*member;
    float value;
    std::vector<std::string> shown;  // first drawing, after one flip, after two
  };
  // In the last case 7 is drawn as Abbreviated, the first flip makes it 0, which is also
  // Abbreviated, and only the second flip gives 1, Full. A flip computed as 1 - value would give
  // -6 instead.
  const Case cases[] = {
      {2, &S::LogSize, 1, {"Full", "Abbreviated", "Full"}},
      {3, &S::EcmMode, 1, {"Offline mode", "Diagnostic ECM mode", "Offline mode"}},
      {9, &S::TempUnit, 1, {"Celsius", "Fahrenheit", "Celsius"}},
      {10, &S::SpeedUnit, 1, {"Km/hr", "Mi/hr", "Km/hr"}},
      {11, &S::DatalogMode, 0, {"New file each log", "Append single file", "New file each log"}},
      {16, &S::TriggerMethod, 1, {"Minimum TPS %", "Minimum Speed", "Minimum TPS %"}},
      {2, &S::LogSize, 7, {"Abbreviated", "Abbreviated", "Full"}},  // not 0 or 1: flips to 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ProgramFixture b(kProgramStart);
    config::Settings s = b.Defaults();
    s.*c.member = c.value;
    b.StoreSettings(s);
    b.Ready();
    GoToField(b, c.field);
    // Right and F4 must both flip a two-way field and stay in it. If either moved on, the next key
    // would act on another field and the row check below would fail.
    b.Extended(kRight);
    b.Extended(kF4);
    SaveAndClose(b);
    EditSettings(b.program);
    const int row = c.field + 4;
    const std::size_t at = static_cast<std::size_t>(c.field - 1);
    // The three screens are those found by Right, F4 and Esc. For field 9 they are Seen(8),
    // Seen(9) and Seen(10).
    for (std::size_t i = 0; i < 3; ++i) {
      const video::TextScreen& seen = b.Seen(at + i);
      EXPECT_EQ(Trimmed(TextAt(seen, row, 52, 29)), c.shown[i]) << ScreenDump(seen);
      EXPECT_EQ(seen.CurrentRow(), row) << "a flip keeps the cursor in the field";
    }
  }
}

// The ladder has 49 values: 0.05 to 1.00 in steps of 0.05, then whole numbers from 2 to 30. It is
// built as text in integer arithmetic, k = 7 giving 35 and so "0.35", to keep rounding errors out
// of the expected values.
TEST(StepUpdateTime, RunsTheLadderUpAndDownOnTheValuesShown) {
  std::vector<std::string> ladder;
  for (int k = 1; k <= 20; ++k) {
    char text[8];
    std::snprintf(text, sizeof text, "%d.%02d", k * 5 / 100, k * 5 % 100);
    ladder.push_back(text);
  }
  for (int s = 2; s <= 30; ++s) ladder.push_back(std::to_string(s));

  float value = 0.05f;
  for (std::size_t i = 1; i < ladder.size(); ++i) {
    // Each result is the input of the next step and is compared exactly with the float its text
    // parses to. Plain repeated adding of 0.05 could drift away from those floats, and the stored
    // value would no longer be the one shown.
    value = StepUpdateTime(value, +1);
    ASSERT_EQ(value, std::stof(ladder[i])) << "up to " << ladder[i];
  }
  // At the top a further step stays at 30; the matching check after the way down does the same for
  // 0.05.
  EXPECT_EQ(StepUpdateTime(value, +1), 30.0f);
  // The index is unsigned, so it is tested before it is lowered: the body runs from size - 2 down
  // to 0 and never wraps.
  for (std::size_t i = ladder.size() - 1; i-- > 0;) {
    value = StepUpdateTime(value, -1);
    ASSERT_EQ(value, std::stof(ladder[i])) << "down to " << ladder[i];
  }
  EXPECT_EQ(StepUpdateTime(value, -1), 0.05f);
}

TEST(SettingsEditor, UpdateTimeStepsShowTheValueStored) {
  struct Case {
    float start;
    std::vector<int> keys;
    std::string shown;
    float stored;
  };
  // Fifteen steps of 0.05 from 0.25 end exactly at 1.00, the point where the step size changes.
  // The cases then go one step further up, to 2, and one back, to 0.95.
  const std::vector<int> fifteen_right(15, kRight);
  // The vector is taken by value, so fifteen_right itself stays at fifteen keys for every case
  // that extends it.
  auto plus = [](std::vector<int> keys, std::initializer_list<int> more) {
    keys.insert(keys.end(), more);
    return keys;
  };
  const Case cases[] = {
      {0.25f, fifteen_right, " 1.00", 1.0f},
      {0.25f, plus(fifteen_right, {kRight}), " 2.00", 2.0f},
      {0.25f, plus(fifteen_right, {kLeft}), " 0.95", 0.95f},
      {2, {kLeft}, " 1.00", 1.0f},
      {0.05f, {kLeft}, " 0.05", 0.05f},
      {29, {kRight, kRight}, "30.00", 30.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ProgramFixture b(kProgramStart);
    config::Settings s = b.Defaults();
    s.UpdateTime = c.start;
    b.StoreSettings(s);
    b.Ready();
    GoToField(b, 7);
    for (int key : c.keys) b.Extended(key);
    SaveAndClose(b);
    EditSettings(b.program);
    // Six Downs lead to field 7, then come the case's own keys, so this is the screen Esc found:
    // Seen(21) after fifteen steps. The text is compared untrimmed because values are
    // right-aligned in five columns.
    const video::TextScreen& at_esc = b.Seen(6 + c.keys.size());
    EXPECT_EQ(TextAt(at_esc, 11, 52, 5), c.shown) << ScreenDump(at_esc);
    EXPECT_EQ(at_esc.CurrentRow(), 11);
    EXPECT_EQ(b.program.settings.UpdateTime, c.stored);
  }
}

TEST(SettingsEditor, StepsLimitsAndWhereTheCursorGoes) {
  struct Case {
    const char* name;
    void (*tweak)(config::Settings&);
    int field;
    std::vector<std::string> keys;
    int row_after;      // where the cursor waits for the next key
    int value_row;      // the row whose value is checked
    std::string value;  // at column 52, trimmed
  };
  // Turns a scan code into the string form that Key takes, so that arrows and plain keys such as
  // Enter fit in the same list.
  auto key = [](int scan) { return keys::ExtendedKey(scan); };
  // The cases show three kinds of edge. EcmType wraps from 1 to 3 and from 3 to 1; BaudRate, which
  // steps by 8, stops at 6784 and 9600, and ComPort stops at 4. The cursor stays put at field 1
  // going up and at field 17 going down. F4 on a number moves on like any other key, except on
  // DiskBufferSize, where it stays.
  const Case cases[] = {
      {"EcmType 1 left", [](config::Settings&) {}, 8, {key(kLeft)}, 12, 12, "'93 LT1"},
      {"EcmType 3 right",
       [](config::Settings& s) { s.EcmType = 3; },
       8,
       {key(kRight)},
       12,
       12,
       "ECM 165"},
      {"F4 on EcmType moves on", [](config::Settings&) {}, 8, {key(kF4)}, 13, 12, "ECM 165"},
      {"EcmType 1.4 right names the type 2.4 rounds to",
       [](config::Settings& s) { s.EcmType = 1.4f; },
       8,
       {key(kRight)},
       12,
       12,
       "ECM 730"},
      {"BaudRate 9600 right",
       [](config::Settings& s) { s.BaudRate = 9600; },
       6,
       {key(kRight)},
       10,
       10,
       "9600"},
      {"BaudRate 6784 left",
       [](config::Settings& s) { s.BaudRate = 6784; },
       6,
       {key(kLeft)},
       10,
       10,
       "6784"},
      {"BaudRate 8192 left", [](config::Settings&) {}, 6, {key(kLeft)}, 10, 10, "8184"},
      {"F4 on DiskBufferSize stays", [](config::Settings&) {}, 14, {key(kF4)}, 18, 18, " 1"},
      {"F4 on VehicleWeight moves on", [](config::Settings&) {}, 15, {key(kF4)}, 20, 19, "3500"},
      {"Enter in field 17", [](config::Settings&) {}, 17, {"\r"}, 21, 21, "1"},
      {"Down in field 17", [](config::Settings&) {}, 17, {key(kDown)}, 21, 21, "1"},
      {"ComPort 4 right",
       [](config::Settings& s) { s.ComPort = 4; },
       17,
       {key(kRight)},
       21,
       21,
       "4"},
      {"Up in field 1", [](config::Settings&) {}, 1, {key(kUp)}, 5, 5, "GM122101.csv"},
      {"Up in field 2", [](config::Settings&) {}, 2, {key(kUp)}, 5, 5, "GM122101.csv"},
      {"Left in field 1 moves on", [](config::Settings&) {}, 1, {key(kLeft)}, 6, 5, "GM122101.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture b(kProgramStart);
    config::Settings s = b.Defaults();
    c.tweak(s);
    b.StoreSettings(s);
    b.Ready();
    GoToField(b, c.field);
    for (const std::string& k : c.keys) b.Key(k);
    SaveAndClose(b);
    EditSettings(b.program);
    // The screen Esc found, after the Downs and the case's keys: for field 8 with one key that is
    // Seen(8).
    const video::TextScreen& at_esc = b.Seen(static_cast<std::size_t>(c.field - 1) + c.keys.size());
    EXPECT_EQ(at_esc.CurrentRow(), c.row_after) << ScreenDump(at_esc);
    EXPECT_EQ(Trimmed(TextAt(at_esc, c.value_row, 52, 29)), c.value) << ScreenDump(at_esc);
  }
}

TEST(SettingsEditor, UnderTheComPortStandsTheDeviceAndAdapterItIs) {
  // The fake system has two devices, and the expected rows number the USB adapter as COM1 and the
  // built-in port as COM2. COM3 and COM4 have none and must say so.
  test::FakeSerialSystem system;
  system.Usb("ttyUSB0", "FTDI", "FT232R USB UART");
  system.ById("usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0", "ttyUSB0");
  system.Uart("ttyS0", 4);
  const std::string dev = system.roots.dev.string();
  ProgramFixture b(kProgramStart);
  b.Ready();
  // The link has to point at the fake system's folders before EditSettings runs, because the
  // device is already looked up for the drawings made while the page is open.
  b.program.link.DeviceRoots = system.roots;
  GoToField(b, 17);
  auto right = keys::ExtendedKey(kRight);
  auto left = keys::ExtendedKey(kLeft);
  b.Keys({right, right, right, left, left, left});
  SaveAndClose(b);
  EditSettings(b.program);
  // The screen as each key after the way down found it: COM1 to COM4 and back.
  const std::string rows[] = {
      "COM1: " + dev + "/ttyUSB0, FTDI FT232R USB UART",
      "COM2: " + dev + "/ttyS0, UART 16550A",
      "COM3: no serial device found",
      "COM4: no serial device found",
      "COM3: no serial device found",
      "COM2: " + dev + "/ttyS0, UART 16550A",
      "COM1: " + dev + "/ttyUSB0, FTDI FT232R USB UART",
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    // Sixteen Downs lead to field 17, so Seen(16) is COM1 before the first Right, Seen(19) is
    // COM4, and Seen(22) is COM1 again as Esc finds it.
    const video::TextScreen& seen = b.Seen(16 + i);
    // Under the labels, or further left where the test's long paths need it.
    const std::string row = Trimmed(seen.RowText(22));
    // A text of up to 60 characters starts at column 20. A longer one moves left so that it ends
    // at column 79: 70 characters start at column 10. The blanks expected before it also show that
    // nothing of the previous row is left there.
    const int column = std::min(20, 80 - static_cast<int>(rows[i].size()));
    EXPECT_EQ(row, std::string(static_cast<std::size_t>(column - 1), ' ') + rows[i])
        << ScreenDump(seen);
  }
  // With no serial device at all (the fixture's own empty system), from the first drawing on.
  ProgramFixture none(kProgramStart);
  none.Ready();
  SaveAndClose(none);
  EditSettings(none.program);
  EXPECT_EQ(Trimmed(TextAt(none.Seen(0), 22, 20, 61)), "COM1: no serial device found");
  // Asked directly, because the page stops at 4 and cannot reach port 5.
  EXPECT_EQ(ComDeviceText(5, none.program.link), "COM5 does not exist");
}

TEST(SettingsEditor, TheFirstFieldOffersDeletingTheOthersChangingValues) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  GoToField(b, 3);
  SaveAndClose(b);
  EditSettings(b.program);
  // The 22 blanks are as wide as the F2 label with the gaps around it, so F3=Help stays at column
  // 42 whether F2 is offered or not.
  const std::string blanks(22, ' ');
  EXPECT_EQ(TextAt(b.Seen(0), 24, 2, 78),
            "ESC=Save settings▄    F2=Delete files▄  F3=Help▄" + std::string(30, ' '))
      << ScreenDump(b.Seen(0));
  EXPECT_EQ(TextAt(b.Seen(1), 24, 2, 78),
            "ESC=Save settings▄" + blanks + "F3=Help▄  Change value using ←/→ keys▄")
      << ScreenDump(b.Seen(1));
  // The box-drawing characters take several bytes in UTF-8, so std::string(n, c) cannot repeat
  // them.
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  // Row 25 holds the buttons' shadows: each run of half blocks is as wide as the label above it
  // and starts one column further right, 3 for Esc, 43 for F3 and 53 for the change label.
  EXPECT_EQ(TextAt(b.Seen(1), 25, 2, 78),
            "─" + times("▀", 17) + times("─", 23) + times("▀", 7) + times("─", 3) + times("▀", 27));
}

TEST(SettingsEditor, ClicksOnTheKeyFooterActAsItsKeys) {
  struct Case {
    const char* name;
    int field;
    int column;           // clicked on row 24
    int row_after;        // where the cursor waits next; 0 while a box is up
    std::string showing;  // on the screen when the next key is taken
  };
  // The columns are chosen against the labels in row 24: F3 covers 42 to 48 and the change label
  // 52 to 78. Column 37 still lies on the last letters of the F2 label but counts as any other
  // key, so the cursor moves on to row 6, as it does for the gap at column 40 from field 2.
  const Case cases[] = {
      {"change label flips a two-way field", 2, 60, 6, "Log file size                 : Full"},
      {"change label on a number is another key", 6, 60, 11,
       "Baud Rate                     : 8192"},
      {"change label keeps the disk buffer", 14, 77, 18, "Size of disk buffer (data pts):  1"},
      {"F3 label shows the help", 6, 45, 0, "Values of 7900-8300 are reasonable to try"},
      {"F2 label asks to delete", 1, 30, 0, "Delete all existing data files ?"},
      {"past the F2 click area", 1, 37, 6, "Data-Log Filename"},
      {"between the buttons", 2, 40, 7, "Log file size                 : Abbreviated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFixture b(kProgramStart);
    b.Ready();
    b.InstallMouse();
    GoToField(b, c.field);
    b.Click(24, c.column);
    // Three keys cover both courses: with a box up, the first Esc closes it, the second saves and
    // the space ends the notice; without one, the first Esc already saves.
    b.Key("\x1b");  // closes a box, or saves
    b.Key("\x1b");
    b.Key(" ");
    EditSettings(b.program);
    // Field moves take one event each; the click is a press and a release.
    const video::TextScreen& next = b.Seen(static_cast<std::size_t>(c.field - 1) + 2);
    EXPECT_TRUE(test::Shows(next, c.showing)) << ScreenDump(next);
    if (c.row_after != 0) {
      EXPECT_EQ(next.CurrentRow(), c.row_after) << ScreenDump(next);
    }
  }
}

TEST(SettingsEditor, AHotKeyUtilityMovesTheCursorOn) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  // The utility keys work only once installed, so this comes before EditSettings.
  uikit::InstallHotKeys(b.program.kit);
  b.Extended(keys::scan::kShiftF1 + 9);  // Shift+F10: the memory report
  b.Key(" ");                            // closes it
  SaveAndClose(b);
  EditSettings(b.program);
  EXPECT_TRUE(test::Shows(b.Seen(1), "Heap      :")) << ScreenDump(b.Seen(1));
  // The report's key counts as any other key for the page: once the report is closed, the cursor
  // waits in field 2, row 6, not in field 1.
  EXPECT_EQ(b.Seen(2).CurrentRow(), 6) << ScreenDump(b.Seen(2));
}

TEST(SettingsEditor, ABlankLogFileNameIsTheDaysFirstNameBeforeAnyKey) {
  ProgramFixture b(kProgramStart);
  config::Settings s = b.Defaults();
  s.LogFileName = "   ";
  b.StoreSettings(s);
  b.Ready();
  // The name is blanked again in memory after Ready, so that the page itself has to replace it.
  // Seen(0) is checked because the day's name must stand there before any key is taken.
  b.program.settings.LogFileName = "   ";  // as a file written elsewhere might hold it
  SaveAndClose(b);
  EditSettings(b.program);
  EXPECT_EQ(TextAt(b.Seen(0), 5, 52, 12), "GM122101.csv") << ScreenDump(b.Seen(0));
}

TEST(SettingsEditor, F3ShowsTheFieldsHelpAndWaitsInTheField) {
  ProgramFixture b(kProgramStart);
  b.Ready();
  GoToField(b, 6);
  b.Extended(kF3);
  b.Key(" ");  // closes the help
  SaveAndClose(b);
  EditSettings(b.program);
  // Five Downs and F3 are events 0 to 5, so Seen(6) shows the help as the space finds it, and
  // Seen(7) is the page after it closed, with the cursor still in row 10.
  const video::TextScreen& help = b.Seen(6);
  EXPECT_TRUE(
      test::Shows(help, "Insert the baud rate, may need adjustment for good communications."))
      << ScreenDump(help);
  EXPECT_TRUE(test::Shows(help, "< Press any key >"));
  EXPECT_EQ(b.Seen(7).CurrentRow(), 10) << ScreenDump(b.Seen(7));
  EXPECT_FALSE(test::Shows(b.Seen(7), "Insert the baud rate"));
}

TEST(DeleteDataFiles, YesDeletesEveryDataLogAndNothingElseOtherAnswersNothing) {
  struct Case {
    std::string answer;
    bool deletes;
  };
  const Case cases[] = {{"Y", true},  {"y", true},   {"N", false},
                        {"n", false}, {"\r", false}, {"\x1b", false}};
  // A data log is any file whose name starts with GM and ends in .csv; GMnotes.csv has no date in
  // it and is still deleted.
  const std::vector<std::string> logs = {"GM010101.csv", "GM122101.csv", "GM122102.csv",
                                         "GMnotes.csv"};
  // Each name misses the pattern in one way, by letter case, ending or beginning. The names that
  // differ only in case need a file system that tells case apart, or they would be the same file
  // as a log.
  const std::vector<std::string> others = {"passes.csv",       "gm010101.csv", "GM010101.CSV",
                                           "GM010101.csv.bak", "notGM.csv",    "GM.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer == "\r" ? "Enter" : c.answer == "\x1b" ? "Esc" : c.answer);
    ProgramFixture b(kProgramStart);
    config::Settings s = b.Defaults();
    s.LogFileName = "GM010101.csv";
    b.StoreSettings(s);
    for (const std::string& name : logs)
      test::WriteBytes(b.dir / name, std::vector<std::uint8_t>(700, 'x'));
    for (const std::string& name : others) test::WriteBytes(b.dir / name, {'k'});
    // A folder whose name fits the pattern must stay, and so must a log inside a subfolder: only
    // plain files directly in the program's folder are deleted.
    std::filesystem::create_directory(b.dir / "GMfolder.csv");
    std::filesystem::create_directory(b.dir / "sub");
    test::WriteBytes(b.dir / "sub" / "GM010101.csv", {'k'});
    b.Ready();
    // F2 is taken in field 1, the only field that offers deleting. The answer then finds Seen(1),
    // the space Seen(2) with the notice or the page, and Esc Seen(3).
    b.Extended(kF2);
    b.Key(c.answer);
    b.Key(" ");  // the next key in field 1 (it also ends the notice's pause)
    SaveAndClose(b);
    EditSettings(b.program);

    EXPECT_TRUE(test::Shows(b.Seen(1), "Delete all existing data files ?    [Y/N]"))
        << ScreenDump(b.Seen(1));
    EXPECT_EQ(test::Shows(b.Seen(2), "Files are deleted."), c.deletes) << ScreenDump(b.Seen(2));
    for (const std::string& name : others)
      EXPECT_TRUE(std::filesystem::exists(b.dir / name)) << name;
    EXPECT_TRUE(std::filesystem::is_directory(b.dir / "GMfolder.csv"));
    EXPECT_TRUE(std::filesystem::exists(b.dir / "sub" / "GM010101.csv"));
    for (const std::string& name : logs)
      EXPECT_EQ(std::filesystem::exists(b.dir / name), !c.deletes) << name;
    // Either way the name starts again at the day's first file; after Y it is free.
    EXPECT_EQ(TextAt(b.Seen(3), 5, 52, 12), "GM122101.csv") << ScreenDump(b.Seen(3));
    // The page shows the day's first name in both cases, but the name kept after the save must be
    // free. After N the files 01 and 02 of 21 December still exist, so it becomes GM122103.csv.
    EXPECT_EQ(b.program.settings.LogFileName, c.deletes ? "GM122101.csv" : "GM122103.csv");
  }
}

// Another instance logs in this folder: Y deletes none of its files (its open log above
// all), and the box says who holds the folder.
TEST(DeleteDataFiles, WhileAnotherInstanceLogsHereNothingIsDeleted) {
  ProgramFixture b(kProgramStart);
  config::Settings s = b.Defaults();
  s.LogFileName = "GM010101.csv";
  b.StoreSettings(s);
  const std::vector<std::string> logs = {"GM010101.csv", "GM122101.csv"};
  for (const std::string& name : logs)
    test::WriteBytes(b.dir / name, std::vector<std::uint8_t>(700, 'x'));
  // The lock lasts as long as this object, so it has to stay in scope until EditSettings has
  // returned.
  os::FolderLock other;  // another open of the lock file: another instance
  ASSERT_EQ(other.Take(b.dir.path()).state, os::FolderLockState::kHeld);
  b.Ready();
  b.Extended(kF2);
  b.Key("Y");
  b.Key(" ");  // ends the box
  b.Key(" ");
  SaveAndClose(b);
  EditSettings(b.program);

  for (const std::string& name : logs) {
    EXPECT_TRUE(std::filesystem::exists(b.dir / name)) << name;
    // The size is checked as well, since a log that was emptied but not removed would still exist.
    EXPECT_EQ(std::filesystem::file_size(b.dir / name), 700u) << name;
  }
  // Every screen is searched, not one fixed index, so the check does not depend on which key finds
  // the box.
  bool said = false, deleted = false;
  for (const video::TextScreen& seen : b.input.seen) {
    said = said || test::Shows(seen, "data file is deleted while it does.");
    deleted = deleted || test::Shows(seen, "Files are deleted.");
  }
  EXPECT_TRUE(said) << ScreenDump(b.Seen(2));
  EXPECT_FALSE(deleted);
}

}  // namespace
}  // namespace gmecm::shell
