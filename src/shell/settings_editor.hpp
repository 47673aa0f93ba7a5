#pragma once
// The "DEFAULT SETTINGS:" page, where the seventeen settings are stepped with the arrow
// keys, and the small menu behind main-menu choice 8. Row 22, under the COM port, says
// which device and adapter that port stands for (ComDeviceText), looked up afresh whenever
// the field is drawn.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/exchange.hpp"
#include "shell/program.hpp"

namespace gmecm::shell {

// The settings page. Starts from the defaults when no settings are stored (EcmType 0,
// decode::NoEcmTypeStored).
// Esc or F1 (or a click on the Esc label) saves: DEFAULT.DAT is written, logging is off,
// the forms and the data log name follow the new settings, and "Defaults Updated!" is
// shown once the file was written (a failed save gets the file error handler's box instead). The
// one way out without saving is a click on an "F1" button while the delete question waits.
void EditSettings(Program& program);

// F2 in the first field: asks "Delete all existing data files ?", and on Y deletes every
// GM*.csv of the work directory (nothing else) and makes the day's first data log name
// again; while another instance logs in the folder (it holds the folder's lock) it deletes
// nothing and says who logs. Returns false when the page is to be left at once, without
// saving.
bool DeleteDataFiles(Program& program);

// "1  =  Change default settings.", "2  =  Change colors.", "3  =  Back to main menu.".
void SettingsMenu(Program& program);

// UpdateTime's steps keep it on the ladder 0.05, 0.10, ... 0.95, 1, 2, ... 30: one step
// left (direction -1) or right (+1) from `value`, in single precision, then put on the
// nearest rung so that the value stored is the one shown.
float StepUpdateTime(float value, int direction);

// The help F3 shows for field `field` (1-17, in the order of the cursor); empty for any
// other number.
std::string_view FieldHelp(int field);

inline constexpr int kSettingsFieldCount = 17;

// Puts every setting a file can hold where this page can put it: a number outside its
// field's limits, an infinity or a NaN becomes the nearest value the page allows; two-way
// fields, which read every value but one as the other way, and the ECM type, whose unknown
// values have their own message, stay. Settings with no ECM type stored are left alone (the page
// starts them from the defaults). Returns the names of the fields changed, in page order.
std::vector<std::string> KeepSettingsInLimits(config::Settings& settings);

// Which device and adapter COM `com_port` (rounded) is: "COM1: /dev/ttyUSB0, FTDI FT232R
// USB UART", "COM2: no serial device found", "COM5 does not exist".
std::string ComDeviceText(float com_port, link::LinkState& link);

// The limits this page keeps a number setting within (UpdateTime: 0.05 to 30 seconds);
// nothing for a setting it does not keep between limits (the two-way ones, the ECM type).
struct SettingLimits {
  float lower = 0;
  float upper = 0;
};
std::optional<SettingLimits> LimitsOf(float config::Settings::*setting);

// The words that say which settings KeepSettingsInLimits changed; empty for none.
std::string SettingsLimitsText(const std::vector<std::string>& names);

}  // namespace gmecm::shell
