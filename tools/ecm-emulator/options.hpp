#pragma once
// The emulator's command line.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sim/drive.hpp"

namespace ecm_emulator {

using gmecm::sim::EcmKind;

// A fault that hits every `every`-th reply (1 = all of them).
struct ReplyFault {
  int value = 0;  // 0 = off; the byte number, byte count, ...
  int every = 1;
  bool Hits(long reply_number) const { return value > 0 && every > 0 && reply_number % every == 0; }
};

struct Options {
  EcmKind ecm = EcmKind::k730;
  int baud = 8192;
  bool timing = true;
  double turnaround_ms = 5;

  std::string pack_hex;     // --pack
  std::string script_file;  // --script
  bool drive = false;       // --drive
  // The drive's closed loop (src/sim/engine_model.hpp): percent fuel error and knock counts per
  // second, per cell; the drive clock's pace against the wall's; --dump-drive's seconds.
  std::map<int, double> fuel_error;        // --fuel-error; the LT1's left bank
  std::map<int, double> fuel_error_right;  // the LT1's right bank (C:L/R), else as the left
  std::map<int, double> knock;             // --knock
  double time_scale = 1;                   // --time-scale
  double dump_seconds = 0;                 // --dump-drive: 0 = serve on the pseudo-terminal

  std::vector<int> codes;   // --codes: malfunction codes set in every pack
  std::vector<int> sticky;  // --sticky: codes that mode 10 does not clear
  bool no_clear = false;    // --no-clear: mode 10 is ignored

  std::string memory_file;  // --memory
  long memory_base = 0;     // --memory-base

  ReplyFault drop_byte;    // value: the reply byte left out (1 = first header byte)
  ReplyFault truncate;     // value: how many reply bytes are sent
  ReplyFault stray_bytes;  // value: how many noise bytes come before the reply
  int bad_checksum_every = 0;
  int chatter_ms = 0;  // 0 = no chatter
  int chatter_resume_ms =
      0;  // chatter quieted by mode 8 resumes after this long without a request; 0 = never
  bool silent = false;
  bool slow_stream = false;  // --160-baud
  bool echo = true;
  int drip_ms = 0;           // 0 = off; else the pause before each reply byte
  int hangup_after = 0;      // 0 = never
  int reopen_after_ms = -1;  // -1 = end at the hang-up

  std::string link_path;
  std::string path_file;
  bool verbose = false;
  bool list_codes = false;  // --list-codes
  bool help = false;
};

// Parses argv[1..]; on a mistake returns nothing and puts the words in `error`.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

std::string HelpText();

}  // namespace ecm_emulator
