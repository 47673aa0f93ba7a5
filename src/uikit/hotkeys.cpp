/*
 * Fills the hooks in kit.hot_keys with lambdas that forward to the calendar, print and memory
 * utilities.
 */
#include "uikit/hotkeys.hpp"

namespace gmecm::uikit {

void InstallHotKeys(Kit& kit) {
  kit.hot_keys.ShowCalendar = [](Kit& k) { ShowCalendar(k); };
  kit.hot_keys.ScreenPrint = [](Kit& k, std::string_view port) { ScreenPrint(k, port); };
  kit.hot_keys.ShowMemory = [](Kit& k) { ShowMemory(k); };
}

}  // namespace gmecm::uikit
