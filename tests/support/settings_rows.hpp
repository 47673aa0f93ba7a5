#pragma once
// The settings editor's page as it shows the defaults (a first start's DEFAULT.DAT), for the
// screen test of the editor and the end-to-end test of the first start.

#include <string>
#include <utility>
#include <vector>

namespace gmecm::test {

// {row, text} for rows 5 to 21: `row5` (the data log name, as the test reads that row),
// then every other field from column 20 on.
inline std::vector<std::pair<int, std::string>> DefaultSettingsRows(const std::string& row5) {
  return {
      {5, row5},
      {6, "Log file size                 : Abbreviated"},
      {7, "ECM mode                      : Offline mode"},
      {8, "VSS correction factor         : 1.000"},
      {9, "Pass calc trigger (mph or s)  :  5"},
      {10, "Baud Rate                     : 8192"},
      {11, "Update time                   :  0.25"},
      {12, "ECM type                      : ECM 165"},
      {13, "Temperature in F or C         : Fahrenheit"},
      {14, "Speed in Mph or Kph           : Mi/hr"},
      {15, "Datalogging mode              : New file each log"},
      {16, "Throttle sensor zero voltage  : 0.54"},
      {17, "WOT TPS voltage               : 4.50"},
      {18, "Size of disk buffer (data pts):  1"},
      {19, "Vehicle combined weight, lbs  : 3500"},
      {20, "Method to trigger pass        : Minimum Speed"},
      {21, "Com port number               : 1"},
  };
}

}  // namespace gmecm::test
