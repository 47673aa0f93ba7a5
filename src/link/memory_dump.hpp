#pragma once
// The ECM memory dump: reads a range of the ECM's memory (by default the whole EPROM)
// over ALDL mode 3, eight locations per request, and writes it byte for byte to a file.
// Menu choice 7, and the D key on any screen that polls keys.
//
// The dump asks for a file name and the first and last location, then requests windows of
// eight consecutive locations; the last window, when the range is not a multiple of eight,
// is moved back to end at the last location and only its new bytes are kept. A window
// whose reply fails its checksum, or does not echo the request sent, is asked for again on
// a quiet line, up to kMaxWindowRepeats times; a
// byte that does not come (the exchange's time-out) or a window that keeps failing ends
// the dump with the "Cannot make connection to the car" box. Esc, F1 or F2 ends it between
// windows, and Esc at a prompt leaves before anything is sent. The file keeps the bytes of
// every window completed. A progress line on row kDumpProgressRow counts the requests and
// estimates the time left, since the default ranges take minutes.

#include <string_view>

#include "link/acquisition_cycle.hpp"

namespace gmecm::link {

inline constexpr std::string_view kDefaultDumpFileName = "dump.bin";
// How often one window is asked for again after checksum errors before the dump gives up.
inline constexpr int kMaxWindowRepeats = 5;
inline constexpr int kDumpProgressRow = 20;
inline constexpr int kLocationsPerRequest = 8;
// The fault box of a dump that lost the ECM.
inline constexpr std::string_view kDumpTimeoutText =
    "timeout......\rCannot make connection to the car";

// The whole dump page; the first location it offers is the ECM profile's DumpStart.
// Offline, or with an ECM type that has no profile, it only says why there is no dump.
// Empties PageCommand when it ends; does nothing while a dump runs already.
void MemoryDumpPage(CycleContext& ctx);

}  // namespace gmecm::link
