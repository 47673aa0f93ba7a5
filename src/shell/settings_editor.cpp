/*
 * Runs the settings page from one table, kFields, whose rows tie a screen row and label to a
 * member of Settings, the way it changes, its limits and its help. EditSettings turns a key into
 * an Action, ApplyChange writes the new value through the member pointer, PutValue redraws it, and
 * EnterField prepares the field the cursor lands on. Edits go straight into program.settings, so
 * they are in force before anything is saved and leaving without saving does not undo them. The
 * same table gives KeepSettingsInLimits, LimitsOf and FieldHelp their answers, so page and file
 * checks share its limits.
 */
#include "shell/settings_editor.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/settings.hpp"
#include "decode/ecm_profile.hpp"
#include "keys/key_decoder.hpp"
#include "link/exchange.hpp"
#include "logging/data_log.hpp"
#include "logging/log_name.hpp"
#include "os/files.hpp"
#include "serial/serial_devices.hpp"
#include "shell/box_texts.hpp"
#include "shell/load_forms.hpp"
#include "uikit/colour_editor.hpp"
#include "uikit/colours.hpp"
#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/frame.hpp"
#include "uikit/func2.hpp"
#include "uikit/menu.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"
#include "uikit/window.hpp"
#include "util/one_based.hpp"

namespace gmecm::shell {
namespace {

using config::Settings;

constexpr int kLabelColumn = 20;
// Labels fill columns 20 to 51, so this must stay kLabelColumn plus the label length; LabelsFit
// checks it at compile time.
constexpr int kValueColumn = 52;
constexpr int kFooterRow = 24;
constexpr int kFirstField = 1;
constexpr int kLastField = kSettingsFieldCount;
// The table entry on row 18 (field number plus 4). ApplyChange compares against this number, so it
// has to follow when fields are inserted or reordered.
constexpr int kDiskBufferField = 14;
constexpr int kDeleteAnswerLeave = 119;  // PromptBox: a click on an "F1" button
constexpr int kComDeviceRow = 22;        // below the COM port, above the info bar

// Selects the branch in ValueText, ApplyChange and WithinLimits. Their default branches treat a
// kind without a case of its own as a stepped number, so a new kind must fit that or get its own
// case.
enum class Kind {
  kShown,       // the data log name: not changed here
  kTwoWay,      // flips between 0 and 1
  kNumber,      // steps between limits
  kUpdateTime,  // steps on its ladder
  kEcmType,     // cycles through the ECM types
};

// The texts of a two-way field: `first` (first drawing) or `redraw` (after a key) when the
// value equals `when`, `otherwise` in both drawings.
struct TwoWayTexts {
  // Compared exactly: the datalogging mode has 0 here, so 0 reads "New file each log" and any
  // other value reads "Append single file".
  float when = 1;
  std::string_view first, redraw, otherwise;
};

// Which members count depends on `kind`: two-way fields use `texts`, numbers use `picture`, `step`
// and the limits, and the rest stay zero or empty.
struct Field {
  int row = 0;
  std::string_view label;
  // Null for the data log name, which is a string and not a float, and for the filler at index 0.
  // Code that goes through this pointer must rule those out first.
  float Settings::*value = nullptr;
  Kind kind = Kind::kShown;
  TwoWayTexts texts{};
  std::string_view picture;
  // The step is 0 for the update time, because StepUpdateTime holds its own increments.
  float step = 0, lower = 0, upper = 0;
  std::string_view help;
};

constexpr Field Shown(int row, std::string_view label, std::string_view help) {
  return {row, label, nullptr, Kind::kShown, {}, {}, 0, 0, 0, help};
}
constexpr Field TwoWay(int row, std::string_view label, float Settings::*value, TwoWayTexts texts,
                       std::string_view help) {
  return {row, label, value, Kind::kTwoWay, texts, {}, 0, 0, 0, help};
}
// Also builds the update time and ECM type entries, which keep limits but pass another `kind`.
constexpr Field Number(int row, std::string_view label, float Settings::*value,
                       std::string_view picture, float step, float lower, float upper,
                       std::string_view help, Kind kind = Kind::kNumber) {
  return {row, label, value, kind, {}, picture, step, lower, upper, help};
}

// In the order of the cursor; index = field number.
constexpr std::array<Field, kLastField + 1> kFields = {{
    {},
    Shown(5, "Data-Log Filename             : ",
          "File name is build up as GM+month+day+file#\r"
          "GM|D123106|d.csv will tell you that the file has\r"
          "been created in month 12 at day 31, and it was\r"
          "file # 06 that day.\r"
          "\r"
          "F2 will delete all existing data files."),
    TwoWay(6, "Log file size                 : ", &Settings::LogSize,
           {1, "Full", "Full        ", "Abbreviated"},
           "'Full' will log all variables to the file,\r"
           "'Abbreviated' will log only critical parameters (smaller files).\r"),
    TwoWay(7, "ECM mode                      : ", &Settings::EcmMode,
           {1, "Offline mode", "Offline mode          ", "Diagnostic ECM mode"},
           "Offline mode will show you the whole program.\r"
           "When in ECM diagnostic mode a connection with\r"
           "the car is necessary."),
    Number(8, "VSS correction factor         : ", &Settings::VssFactor, "#.###", 0.002f, 0.5f, 1.5f,
           "Multiplier for VSS signal to yield corrected speed."),
    Number(9, "Pass calc trigger (mph or s)  : ", &Settings::PassTrigger, "##", 2, 1, 89,
           "Select the trigger speed or time for speed and time calculator."),
    Number(10, "Baud Rate                     : ", &Settings::BaudRate, "####", 8, 6784, 9600,
           "Insert the baud rate, may need adjustment for good communications.\r"
           "Values of 7900-8300 are reasonable to try, center efforts around 8192."),
    Number(11, "Update time                   : ", &Settings::UpdateTime, "##.##", 0, 0.05f, 30,
           "Insert the update interval time.", Kind::kUpdateTime),
    Number(12, "ECM type                      : ", &Settings::EcmType, "", 1, 1,
           config::EcmTypeCount, "Choose your GMECM type.", Kind::kEcmType),
    TwoWay(13, "Temperature in F or C         : ", &Settings::TempUnit,
           {1, "Celsius   ", "Celsius   ", "Fahrenheit "}, "Choose units of temperature to use."),
    TwoWay(14, "Speed in Mph or Kph           : ", &Settings::SpeedUnit,
           {1, "Km/hr   ", "Km/hr   ", "Mi/hr "}, "Choose units of speed to use."),
    TwoWay(15, "Datalogging mode              : ", &Settings::DatalogMode,
           {0, "New file each log  ", "New file each log  ", "Append single file  "},
           "Decide how you want to log your data, one file or several."),
    Number(16, "Throttle sensor zero voltage  : ", &Settings::TpsZeroVolts, "#.##", 0.01f, 0.2f, 1,
           "Enter the voltage you zeroed your TPS at."),
    Number(17, "WOT TPS voltage               : ", &Settings::TpsWotVolts, "#.##", 0.02f, 3.5f, 5,
           "Enter the voltage your TPS gives at WOT."),
    Number(18, "Size of disk buffer (data pts): ", &Settings::DiskBufferSize, "##", 1, 1, 50,
           "Disk buffer size - If you have problems with dataskip try value of 1 or 2."),
    Number(19, "Vehicle combined weight, lbs  : ", &Settings::VehicleWeight, "####", 25, 1000, 8000,
           "Enter the vehicle's rolling weight with you in it and all."),
    TwoWay(20, "Method to trigger pass        : ", &Settings::TriggerMethod,
           {1, "Minimum TPS %", "Minimum TPS %", "Minimum Speed"},
           "Choose method for triggering start of pass calculations."),
    Number(21, "Com port number               : ", &Settings::ComPort, "#", 1, 1, 4,
           "Select com port to use for ALDL interface hardware."),
}};

// Field f must stand on row f + 4, so field 1 is on row 5 and field 17 on row 21. A label of the
// wrong length or a row out of order stops the build.
constexpr bool LabelsFit() {
  for (int f = kFirstField; f <= kLastField; ++f) {
    const Field& field = util::At(kFields, f);
    if (field.label.size() != kValueColumn - kLabelColumn || field.row != f + 4) return false;
  }
  return true;
}
static_assert(LabelsFit(), "every label is 32 characters and every field has its own row");

// Field numbers start at 1, which is why the table opens with an empty entry.
const Field& FieldAt(int field) {
  return util::At(kFields, field);
}

// What a key does on this page.
enum class Action { kSave, kUp, kF2, kF3, kF4, kLeft, kRight, kOther };

// Maps a key string to its action. Whatever is not recognised becomes kOther, which the page takes
// as "go to the next field", so Enter and unknown keys move the cursor down.
Action ActionOf(std::string key) {
  // A lone Esc byte is put into the two-byte form so that one switch handles both. The explicit
  // length 2 is needed because the text starts with a NUL.
  if (key == "\x1b") key = std::string("\0\x1b", 2);
  if (key.size() == 2) {
    // Without the cast, a code above 127 would be negative where char is signed and would match no
    // case.
    switch (static_cast<unsigned char>(key[1])) {
      case 27:
      case keys::scan::kF1:
        return Action::kSave;
      case keys::scan::kF1 + 1:
        return Action::kF2;
      case keys::scan::kF1 + 2:
        return Action::kF3;
      case keys::scan::kF1 + 3:
        return Action::kF4;
      case keys::scan::kUp:
        return Action::kUp;
      case keys::scan::kLeft:
        return Action::kLeft;
      case keys::scan::kRight:
        return Action::kRight;
      default:
        return Action::kOther;
    }
  }
  int row = 0;
  int column = 0;
  // `row` and `column` are read only after ReadMouseClick has accepted the key, so the order of
  // these tests matters.
  if (key.size() == 6 && uikit::ReadMouseClick(key, row, column) && row == kFooterRow) {
    // The buttons of the key footer.
    if (column >= 1 && column <= 21) return Action::kSave;
    // Clicks in the gaps between buttons, such as columns 22 and 23, match no range and end as
    // kOther.
    if (column >= 24 && column <= 36) return Action::kF2;
    if (column >= 42 && column <= 48) return Action::kF3;
    if (column >= 52 && column <= 77) return Action::kF4;
  }
  return Action::kOther;
}

// `redraw` picks the text for a two-way field after a key. Some of those texts are padded to cover
// the longer alternative: "Full" gets trailing blanks to wipe out "Abbreviated".
std::string ValueText(const Settings& settings, const Field& field, bool redraw) {
  // Has to come first: this kind has a null member pointer, which the next statement would follow.
  if (field.kind == Kind::kShown) return settings.LogFileName;
  const float value = settings.*field.value;
  switch (field.kind) {
    case Kind::kTwoWay:
      if (value != field.texts.when) return std::string(field.texts.otherwise);
      return std::string(redraw ? field.texts.redraw : field.texts.first);
    case Kind::kEcmType: {
      const decode::EcmProfile* ecm = decode::FindEcmProfile(value);
      // An ECM type with no profile is shown as an empty text.
      return ecm != nullptr ? std::string(ecm->Name) : std::string();
    }
    default:
      return uikit::Picture(field.picture, {value});
  }
}

// The row under the COM port says which device and adapter that port is now: under the
// labels, or as far left as a long text needs.
void ShowComDevice(Program& program) {
  video::TextScreen& screen = program.kit.screen;
  const std::string text = ComDeviceText(program.settings.ComPort, program.link);
  const int width = video::kColumns - 1;
  // With 80 columns the usable width is 79: a text of 60 characters or fewer starts at column 20,
  // one of 70 starts at column 10 and ends at 79, and a longer one than 79 starts at column 1.
  const int column = std::max(1, std::min(kLabelColumn, width + 1 - static_cast<int>(text.size())));
  std::string row(static_cast<std::size_t>(column - 1), ' ');
  row += text;
  // Pads a short row with blanks, so that a longer text from the previous port is wiped out, and
  // cuts one that is too long.
  row.resize(static_cast<std::size_t>(width), ' ');
  screen.MoveCursor(kComDeviceRow, 1);
  screen.PutText(row, false);
}

void PutValue(Program& program, int field, bool redraw) {
  video::TextScreen& screen = program.kit.screen;
  screen.MoveCursor(FieldAt(field).row, kValueColumn);
  screen.PutText(ValueText(program.settings, FieldAt(field), redraw), true);
  // Ties the device row to the COM port value, so stepping the port also updates the row beneath
  // it.
  if (FieldAt(field).value == &Settings::ComPort) ShowComDevice(program);
}

void DrawPage(Program& program) {
  video::TextScreen& screen = program.kit.screen;
  // Shares row 5 with the first field; the title is 18 characters and ends before the labels begin
  // at column 20.
  screen.MoveCursor(5, 1);
  screen.PutText(" DEFAULT SETTINGS:", false);
  for (int f = kFirstField; f <= kLastField; ++f) {
    screen.MoveCursor(FieldAt(f).row, kLabelColumn);
    screen.PutText(FieldAt(f).label, false);
    PutValue(program, f, false);
  }
}

// The info bar with "ESC=Save settings", "F3=Help" and the third button.
void DrawFooter(uikit::Kit& kit, uikit::FooterKind third_button) {
  uikit::DrawInfoBar(kit);
  uikit::ShowKeyFooter(kit, uikit::FooterKind::kSaveSettings);
  uikit::ShowKeyFooter(kit, uikit::FooterKind::kHelp);
  uikit::ShowKeyFooter(kit, third_button);
}

// What is drawn when the cursor comes into a field.
void EnterField(Program& program, int field) {
  uikit::Kit& kit = program.kit;
  // Runs again after almost every key, also when the cursor stayed. The footer is touched only in
  // fields 1, 2 and 8; the fields between keep what is already there.
  if (field == 1) {
    DrawFooter(kit, uikit::FooterKind::kDeleteFiles);
    for (int key = 1; key <= 4; ++key) kit.keyboard.AssignSoftKey(key, "");
    // A name of blanks counts as missing and is replaced by the day's name with number 1; an
    // existing name is kept.
    if (uikit::LTrim(program.settings.LogFileName).empty())
      program.settings.LogFileName = logging::LogFileNameOf(logging::LogDayPrefix(kit.clock), 1);
    PutValue(program, 1, false);
  } else if (field == 2) {
    DrawFooter(kit, uikit::FooterKind::kChangeValue);
  } else if (field == 8) {
    uikit::ShowKeyFooter(kit, uikit::FooterKind::kChangeValue);
  }
}

// A stray value such as 5 becomes 0 on the first flip, and from then on the value alternates
// between 0 and 1.
float Flipped(float value) {
  return value == 0 ? 1.0f : 0.0f;
}

// Applies a change key to the field's value. True when the key is one of the field's change
// keys (the cursor then stays), also when a limit kept the value as it was.
bool ApplyChange(Settings& settings, const Field& field, int field_number, Action action) {
  const bool arrow = action == Action::kLeft || action == Action::kRight;
  // Is 1 for every action but kLeft, so it means something only once `arrow` has been tested.
  const int direction = action == Action::kLeft ? -1 : 1;
  if (field.kind == Kind::kShown) return false;
  float& value = settings.*field.value;
  switch (field.kind) {
    case Kind::kTwoWay:
      // F4 and both arrows do the same here, since with two values the direction makes no
      // difference.
      if (!arrow && action != Action::kF4) return false;
      value = Flipped(value);
      return true;
    case Kind::kEcmType:
      if (!arrow) return false;
      value = value + static_cast<float>(direction);
      // The type wraps round: left from 1 gives 0 and lands on the last type, right from the last
      // type lands on 1.
      if (value == 0) value = field.upper;
      if (value == field.upper + 1) value = field.lower;
      return true;
    case Kind::kUpdateTime:
      if (!arrow) return false;
      value = StepUpdateTime(value, direction);
      return true;
    default:
      // F4 changes no number. In the disk buffer field it still counts as a change key, so the
      // cursor stays there; in the other number fields it moves on.
      if (action == Action::kF4) return field_number == kDiskBufferField;
      if (!arrow) return false;
      value = value + (direction < 0 ? -field.step : field.step);
      // Steps stop at the limits and do not wrap: for the pass trigger, 88 + 2 gives 90 and is
      // held at 89, and 2 - 2 gives 0 and is held at 1.
      if (value > field.upper) value = field.upper;
      if (!(value >= field.lower)) value = field.lower;  // a NaN from the file, too
      return true;
  }
}

void ShowHelp(Program& program, int field) {
  // ShowMessage takes its text from the kit, so MessageText must be set before the call.
  program.kit.MessageText = std::string(FieldAt(field).help);
  uikit::ShowMessage(program.kit, uikit::MessageKind::kInfo);
}

// Puts a carriage return between two texts only when both have content, so a step without a
// problem leaves no blank line in the box.
std::string Joined(std::string a, const std::string& b) {
  if (b.empty()) return a;
  if (!a.empty()) a += '\r';
  return a + b;
}

// Writes the settings first, then closes the log and reloads the forms. The later steps run even
// when the write failed, so the session follows the edited settings either way.
void SaveAndLeave(Program& program) {
  uikit::Kit& kit = program.kit;
  uikit::CursorOff(kit);
  // Declared outside the lambda because the file operation gets only `file`, while the flag for
  // the log file name is needed afterwards.
  config::SettingsFileResult saved;
  uikit::RunFileOperation(kit, [&] {
    // (during a replay, with the file's own ECM type, mode and size)
    config::Settings to_save = SettingsToSave(program);
    // A replay works with settings taken from the replayed file; SettingsToSave keeps those out of
    // what is written.
    saved = config::SaveSettings(program.replay ? to_save : program.settings, program.work_dir());
    return saved.file;
  });
  std::string problems = saved.log_file_name_not_written ? saved.Message() : "";
  problems = Joined(problems, logging::CloseDataLog(program.log));
  // The log state is reset after the close and before LoadFormsAndOpenLog, so the next log starts
  // as off and without a header.
  program.log.HeaderWritten = 0;
  program.log.LogState = std::string(logging::kLogOff);
  problems = Joined(problems, LoadFormsAndOpenLog(program));
  // Problems from the save, the close and the reload are collected and shown together.
  ShowProblems(program, problems);
  // The file error handler has said why a save failed.
  if (!saved.file.ok) return;
  kit.MessageText = std::string(kDefaultsUpdatedText);
  uikit::ShowMessage(kit, uikit::MessageKind::kFault);
}

// `value` as one the page can reach: a number outside its limits (or not a number at all)
// reads as the nearest limit, or the lower one for a NaN, as the arrow keys leave it. A
// two-way field is left as it is (whatever is not its one way is read as the other
// everywhere), and so is an ECM type the program does not know, which it says so about and
// leaves unused.
float WithinLimits(const Field& field, float value) {
  switch (field.kind) {
    case Kind::kShown:
    case Kind::kTwoWay:
    case Kind::kEcmType:
      return value;
    default:
      // Positive infinity ends at the upper limit here. The negated test below catches values that
      // are too low as well as a NaN, for which every comparison is false.
      if (value > field.upper) return field.upper;
      if (!(value >= field.lower)) return field.lower;
      return value;
  }
}

// The label without its padding and colon.
std::string_view LabelName(const Field& field) {
  // Returns a view into the label's literal, so it stays valid: "Baud Rate" followed by blanks and
  // a colon becomes just "Baud Rate".
  std::string_view label = field.label;
  while (!label.empty() && (label.back() == ' ' || label.back() == ':')) label.remove_suffix(1);
  return label;
}

}  // namespace

std::string ComDeviceText(float com_port, link::LinkState& link) {
  const int port = uikit::RoundToInt(com_port);
  const std::string name = "COM" + std::to_string(port);
  // The same range as the COM port field in the table; extending one means extending the other.
  if (port < 1 || port > 4) return name + " does not exist";
  const std::string device = link::DeviceForComPort(link, port);
  if (device.empty()) return name + ": no serial device found";
  const serial::SerialDeviceInfo info = serial::DescribeSerialDevice(device, link.DeviceRoots);
  const std::string adapter = serial::AdapterText(info);
  // The adapter part is added only when there is a text for it, so no loose comma is left behind.
  return name + ": " + serial::ShownDevice(device, info) + (adapter.empty() ? "" : ", " + adapter);
}

std::vector<std::string> KeepSettingsInLimits(Settings& settings) {
  std::vector<std::string> changed;
  // Must be tested before the loop, which would otherwise raise zeros to lower limits and report
  // them as changes.
  if (decode::NoEcmTypeStored(settings.EcmType)) return changed;
  for (int f = kFirstField; f <= kLastField; ++f) {
    const Field& field = FieldAt(f);
    if (field.value == nullptr) continue;
    float& value = settings.*field.value;
    const float kept = WithinLimits(field, value);
    // Only real changes are reported: a stored baud rate of 12000 becomes 9600 and adds "Baud
    // Rate" to the list, while 8192 passes untouched.
    if (kept == value) continue;  // a NaN never is
    value = kept;
    changed.emplace_back(LabelName(field));
  }
  return changed;
}

// Finds the field by comparing member pointers. A null pointer matches the data log name first and
// gets no limits, because its kind is not a number.
std::optional<SettingLimits> LimitsOf(float Settings::*setting) {
  for (int f = kFirstField; f <= kLastField; ++f) {
    const Field& field = FieldAt(f);
    if (field.value != setting) continue;
    if (field.kind != Kind::kNumber && field.kind != Kind::kUpdateTime) return std::nullopt;
    return SettingLimits{field.lower, field.upper};
  }
  return std::nullopt;
}

std::string SettingsLimitsText(const std::vector<std::string>& names) {
  if (names.empty()) return {};
  std::string text = std::string(config::kSettingsFileName) +
                     " holds settings the settings page cannot set;\r"
                     "the nearest values it allows are used for:";
  std::string line;
  for (const std::string& name : names) {
    // The 2 stands for the comma and blank before the name: a line of 50 characters and a name of
    // 9 make 61, so the name starts a new line. Names themselves are not split.
    if (!line.empty() && line.size() + 2 + name.size() > 60) {
      text += "\r" + line + ",";
      line.clear();
    }
    line += (line.empty() ? "" : ", ") + name;
  }
  return text + "\r" + line + ".";
}

std::string_view FieldHelp(int field) {
  // The range test comes before the table access, so any number may be passed in.
  return field >= kFirstField && field <= kLastField ? FieldAt(field).help : std::string_view();
}

// Below 1 the step is 0.05 and above it is 1; at exactly 1 the direction decides, giving 0.95 to
// the left and 2 to the right.
float StepUpdateTime(float value, int direction) {
  const bool left = direction < 0;
  bool changed = false;
  if (left && value <= 1) {
    value = value - 0.05f;
    changed = true;
  }
  if (!left && value < 1) {
    value = value + 0.05f;
    // Going right from 0.95 reaches about 1, which would also satisfy the whole-second step below;
    // this flag prevents a second step to 2.
    changed = true;
  }
  if (left && value > 1) {
    value = value - 1;
    changed = true;
  }
  if (!left && value >= 1 && !changed) value = value + 1;
  // The nearest rung: twentieths of a second up to 1 s, whole seconds above.
  if (value > 1) {
    value = static_cast<float>(uikit::RoundToInt(value));
  } else {
    // Removes the rounding error that repeated single-precision steps build up: 0.35 + 0.05 times
    // 20 is about 8, and 8 / 20 is stored as 0.4.
    value = static_cast<float>(uikit::RoundToInt(static_cast<double>(value) * 20)) / 20.0f;
  }
  // Holds the ends: 30 + 1 returns to 30, and 0.05 - 0.05 returns to 0.05. These numbers repeat
  // the update time's limits in kFields and must change with them.
  if (value > 30) value = 30;
  if (value < 0.05f) value = 0.05f;
  return value;
}

bool DeleteDataFiles(Program& program) {
  uikit::Kit& kit = program.kit;
  const uikit::ColourPair box = uikit::ColoursOf(program.ColourTable, uikit::pair::kInfoBox);
  kit.MessageText = std::string(kDeleteFilesQuestion);
  const int answer =
      uikit::PromptBox(kit, kit.MessageText, box.foreground, box.background, "yYnN\r");
  // Leaves before the log is closed, a lock is taken or the name is changed.
  if (answer == kDeleteAnswerLeave) return false;
  // The answer is a position in "yYnN\r", so 1 and 2 are the two forms of yes; Enter counts as no.
  bool yes = answer == 1 || answer == 2;
  if (yes) {
    // The program's own log is closed before its file can be among those deleted. It stays closed
    // when the folder turns out to be held by another instance.
    ShowProblems(program, logging::CloseDataLog(program.log));
    // Another instance logging here would lose its open log: the folder's lock says.
    const os::FolderLockResult lock = program.log.FolderLock.Take(program.work_dir());
    if (lock.state == os::FolderLockState::kHeldElsewhere) {
      ShowProblems(program, logging::LockHolderText(lock.holder) + " is logging in this folder (" +
                                program.work_dir().string() +
                                "): no data file is deleted while it does.");
      // Turns the answer into a no, so the rest runs as if the user had declined: the name is made
      // again, but nothing is deleted or created.
      yes = false;
    }
  }
  // Tested again because the lock check above may have withdrawn the yes.
  if (yes) {
    uikit::RunFileOperation(
        kit, [&] { return os::DeleteMatchingFiles(program.work_dir(), "GM", ".csv").result; });
    uikit::OpenTextWindow(kit, kFilesDeletedText, box.foreground, box.background);
    uikit::Pause(kit, 4);
    uikit::CloseWindow(kit);
  }
  // Happens after a no as well, so the name goes back to the day's number 1 whatever was answered.
  program.settings.LogFileName = logging::LogFileNameOf(logging::LogDayPrefix(kit.clock), 1);
  if (yes) {
    // Numbering starts again at 01: the empty file stands for it until the settings are
    // saved, when it is closed and the naming step takes its place.
    uikit::RunFileOperation(kit, [&] {
      return program.log.File.Create(program.work_dir() / program.settings.LogFileName);
    });
  }
  // Reached after yes, no and a refusal alike, so a lock taken above is not kept without an open
  // log.
  logging::UnlockFolderUnlessLogOpen(program.log);
  return true;
}

void EditSettings(Program& program) {
  uikit::Kit& kit = program.kit;
  kit.screen.ClearScreen();
  // Has to precede DrawPage, which shows whatever is in the settings at that moment.
  if (decode::NoEcmTypeStored(program.settings.EcmType))
    config::LoadDefaultSettings(program.settings, kit.clock);
  DrawPage(program);
  int field = kFirstField;
  EnterField(program, field);
  for (;;) {
    uikit::CursorOn(kit);
    // The cursor is put back for each key, since drawing values, footers or boxes has moved it.
    kit.screen.MoveCursor(FieldAt(field).row, kValueColumn);
    const Action action = ActionOf(uikit::GetKey(kit));

    if (action == Action::kSave) {
      SaveAndLeave(program);
      return;
    }
    if (action == Action::kUp) {
      // Going up from the ECM type redraws the whole footer, because EnterField draws none for
      // field 7.
      if (field == 8) DrawFooter(kit, uikit::FooterKind::kChangeValue);
      // Up in the first field stays there; the page does not wrap round to the last.
      field = std::max(kFirstField, field - 1);
      EnterField(program, field);
      continue;
    }
    // F2 has a meaning only in the first field; in the others it is no change key and moves the
    // cursor on.
    if (field == 1 && action == Action::kF2) {
      if (!DeleteDataFiles(program)) {
        uikit::CursorOff(kit);
        return;
      }
      EnterField(program, field);
      continue;
    }
    if (action == Action::kF3) {
      ShowHelp(program, field);
      EnterField(program, field);
      continue;
    }
    // The data log name cannot be edited, so any key left at this point, arrows included, goes to
    // field 2.
    if (field == 1) {
      field = 2;
      EnterField(program, field);
      continue;
    }
    const bool stay = ApplyChange(program.settings, FieldAt(field), field, action);
    // Drawn before the field number moves on, so the new value appears in the field it belongs to,
    // and with the padded texts.
    PutValue(program, field, true);
    // In the last field the cursor stays whatever the key was; the page is not left by moving past
    // the end.
    if (!stay && field < kLastField) ++field;
    EnterField(program, field);
  }
}

void SettingsMenu(Program& program) {
  uikit::Kit& kit = program.kit;
  static const std::array<std::string, 6> kItems = {
      "",
      "1  =  Change default settings.",
      "2  =  Change colors.          ",
      std::string(1, uikit::kMenuSeparator),
      "3  =  Back to main menu.      ",
      "",
  };
  for (;;) {
    auto [foreground, background] = uikit::ColoursOf(program.ColourTable, uikit::pair::kMenu);
    const int answer = uikit::MenuSelect(
        kit, kItems, "12 3\x1b", "Make your choice and press ENTER ...", foreground, background);
    // Choice 1 comes back to this menu after the settings page. Choice 2 and every other answer
    // end the menu.
    if (answer == 1) {
      EditSettings(program);
      kit.screen.ClearScreen();
      continue;
    }
    if (answer == 2) {
      uikit::EditColours(kit);
      // The edited colours are loaded before the title bar is drawn, so that the bar appears in
      // them.
      uikit::LoadKitColours(kit);
      uikit::DrawTitleBar(kit, program.constants.VersionNumber);
    }
    return;
  }
}

}  // namespace gmecm::shell
