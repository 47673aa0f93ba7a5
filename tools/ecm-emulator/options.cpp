/*
 * Turns the command line into an Options value, or into an error text and no value. ParseOptions
 * looks each argument up in two tables, flags and options with a value, whose handlers write
 * straight into the Options being built. The small parsers above it check syntax and range for
 * those handlers and report failure as false, which ParseOptions words into a message. Rules
 * between options are checked after the last argument, so the order on the command line does not
 * matter for them. HelpText describes the same options by hand and has to be kept in step with the
 * tables.
 */
#include "options.hpp"

#include <cstdlib>
#include <functional>
#include <map>

namespace ecm_emulator {

namespace {

// Accepts the text only if all of it is a number within min..max; `out` is untouched otherwise.
// Number text too large for a long comes back from strtol as the largest or smallest long, which
// the range test rejects as long as the limits lie inside those extremes.
bool ParseLong(const std::string& text, long min, long max, long& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  // Base 0 lets the prefix choose the base: 0xC000 is 49152, and a leading 0 means octal, so 010
  // is 8.
  const long v = std::strtol(text.c_str(), &end, 0);  // 0x... and decimal
  if (end == nullptr || *end != '\0' || v < min || v > max) return false;
  out = v;
  return true;
}

// The limits must themselves fit into an int, since the cast comes after the range test and checks
// nothing.
bool ParseInt(const std::string& text, long min, long max, int& out) {
  long v = 0;
  if (!ParseLong(text, min, max, v)) return false;
  out = static_cast<int>(v);
  return true;
}

// "23,42,...": code numbers.
bool ParseCodes(const std::string& text, std::vector<int>& codes) {
  // Every piece between commas must be a number from 1 to 99. An empty piece fails in ParseLong,
  // so "23,,42" and "23," are refused. Whether the chosen ECM has the code is left to
  // MalfunctionCodes::Configure, as --ecm may still follow.
  codes.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    int code = 0;
    // Without a further comma, npos - start is still far longer than the text, so substr takes
    // everything to the end.
    if (!ParseInt(text.substr(start, comma - start), 1, 99, code)) return false;
    codes.push_back(code);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// "N" or "N/K".
bool ParseFault(const std::string& text, ReplyFault& fault) {
  // "3/10" gives value 3 and every 10; plain "3" gives every 1, so each reply is hit. Both numbers
  // must be at least 1, which keeps 0 out of `every`.
  const std::size_t slash = text.find('/');
  if (!ParseInt(text.substr(0, slash), 1, 1'000'000, fault.value)) return false;
  fault.every = 1;
  return slash == std::string::npos || ParseInt(text.substr(slash + 1), 1, 1'000'000, fault.every);
}

// "CELL:VALUE,CELL:VALUE,...": cells 0..15 and a number each.
bool ParseCellTable(const std::string& text, double low, double high, std::map<int, double>& out) {
  // Reads pairs such as "5:2.5,9:-3" into {5: 2.5, 9: -3}. A cell given twice keeps its last
  // value. Success means at least one entry, because empty text has no colon and fails; the check
  // for --drive in ParseOptions can therefore go by whether the map is empty.
  out.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string item = text.substr(start, comma - start);
    const std::size_t colon = item.find(':');
    int cell = 0;
    // The missing colon is tested first; with npos, the substr for the cell would take the whole
    // item.
    if (colon == std::string::npos || !ParseInt(item.substr(0, colon), 0, 15, cell)) return false;
    const std::string number = item.substr(colon + 1);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // The comparison is written as a negated "within range" so that NaN, which strtod accepts as
    // text, fails it too. The empty test is needed because strtod on empty text leaves `end` at
    // the terminating zero, which looks like a full match.
    if (number.empty() || *end != '\0' || !(value >= low && value <= high)) return false;
    out[cell] = value;
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// Zero is refused, `high` itself is allowed. NaN fails out > 0 and infinity fails the upper limit.
// `out` is written even on failure, so the caller has to drop it then.
bool ParsePositive(const std::string& text, double high, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && *end == '\0' && out > 0 && out <= high;
}

}  // namespace

// Arguments are taken left to right, so a repeated option replaces its earlier value. --help and
// --list-codes just set a flag here: the rest of the line is still parsed, and a mistake in it
// gives the error instead of the help.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error) {
  // The handlers below hold a reference to this object, so they are usable just within this call.
  Options o;
  using Handler = std::function<bool(const std::string&)>;
  // Options that take a value.
  const std::map<std::string, Handler> with_value = {
      {"--ecm",
       [&](const std::string& v) {
         if (v == "165")
           o.ecm = EcmKind::k165;
         else if (v == "730")
           o.ecm = EcmKind::k730;
         else if (v == "lt1" || v == "LT1")
           o.ecm = EcmKind::kLt1;
         else
           return false;
         return true;
       }},
      {"--baud", [&](const std::string& v) { return ParseInt(v, 50, 4'000'000, o.baud); }},
      {"--turnaround-ms",
       [&](const std::string& v) {
         // Not ParsePositive, because a pause of 0 is allowed here.
         char* end = nullptr;
         o.turnaround_ms = std::strtod(v.c_str(), &end);
         return !v.empty() && *end == '\0' && o.turnaround_ms >= 0 && o.turnaround_ms <= 10'000;
       }},
      {"--pack",
       [&](const std::string& v) {
         // Stored as text; PackSource::Configure checks that it holds 63 bytes. The file options
         // likewise keep just the name, and a file that cannot be read shows up when it is opened.
         o.pack_hex = v;
         return true;
       }},
      {"--script",
       [&](const std::string& v) {
         o.script_file = v;
         return !v.empty();
       }},
      {"--memory",
       [&](const std::string& v) {
         o.memory_file = v;
         return !v.empty();
       }},
      {"--memory-base",
       [&](const std::string& v) { return ParseLong(v, 0, 0xFFFF, o.memory_base); }},
      {"--codes", [&](const std::string& v) { return ParseCodes(v, o.codes); }},
      {"--sticky", [&](const std::string& v) { return ParseCodes(v, o.sticky); }},
      {"--drop-byte", [&](const std::string& v) { return ParseFault(v, o.drop_byte); }},
      {"--truncate", [&](const std::string& v) { return ParseFault(v, o.truncate); }},
      {"--stray-bytes", [&](const std::string& v) { return ParseFault(v, o.stray_bytes); }},
      {"--bad-checksum",
       [&](const std::string& v) { return ParseInt(v, 1, 1'000'000, o.bad_checksum_every); }},
      {"--drip", [&](const std::string& v) { return ParseInt(v, 1, 60'000, o.drip_ms); }},
      {"--chatter", [&](const std::string& v) { return ParseInt(v, 1, 600'000, o.chatter_ms); }},
      {"--fuel-error",
       [&](const std::string& v) {
         // "C:P" for both banks, "C:L/R" for the LT1's left and right bank apart.
         std::string left = v, right = v;
         // Makes the left bank's table by cutting from each slash up to the next comma or the end:
         // "3:5/7,4:2" becomes "3:5,4:2". After the cut `at` points to that comma, so the search
         // goes on behind it.
         for (std::size_t at = 0; (at = left.find('/', at)) != std::string::npos;) {
           const std::size_t end = left.find(',', at);
           left.erase(at, end == std::string::npos ? std::string::npos : end - at);
         }
         // Makes the right bank's table by cutting from behind each colon through the slash:
         // "3:5/7,4:2" becomes "3:7,4:2".
         for (std::size_t colon = 0; (colon = right.find(':', colon)) != std::string::npos;) {
           const std::size_t slash = right.find('/', colon);
           const std::size_t comma = right.find(',', colon);
           // The slash counts only if it comes before the next comma; otherwise it belongs to a
           // later cell. In "4:2,3:5/7" cell 4 has none and keeps 2 for both banks.
           if (slash != std::string::npos && (comma == std::string::npos || slash < comma))
             right.erase(colon + 1, slash - colon);
           // Steps past this colon, or the search would find it again without end.
           ++colon;
         }
         // Both texts name the same cells, so the two maps are filled together. For "C:P" the
         // texts are equal and both banks get P.
         return ParseCellTable(left, -25, 25, o.fuel_error) &&
                ParseCellTable(right, -25, 25, o.fuel_error_right);
       }},
      {"--knock", [&](const std::string& v) { return ParseCellTable(v, 0, 100, o.knock); }},
      {"--time-scale", [&](const std::string& v) { return ParsePositive(v, 1000, o.time_scale); }},
      {"--dump-drive",
       [&](const std::string& v) { return ParsePositive(v, 86400, o.dump_seconds); }},
      {"--chatter-resume",
       [&](const std::string& v) { return ParseInt(v, 1, 600'000, o.chatter_resume_ms); }},
      {"--hangup-after",
       [&](const std::string& v) { return ParseInt(v, 1, 1'000'000'000, o.hangup_after); }},
      {"--reopen-after",
       [&](const std::string& v) { return ParseInt(v, 0, 600'000, o.reopen_after_ms); }},
      {"--link",
       [&](const std::string& v) {
         o.link_path = v;
         return !v.empty();
       }},
      {"--path-file",
       [&](const std::string& v) {
         o.path_file = v;
         return !v.empty();
       }},
  };
  const std::map<std::string, std::function<void()>> flags = {
      {"--no-timing", [&] { o.timing = false; }},
      {"--drive", [&] { o.drive = true; }},
      {"--no-clear", [&] { o.no_clear = true; }},
      {"--silent", [&] { o.silent = true; }},
      {"--160-baud", [&] { o.slow_stream = true; }},
      {"--no-echo", [&] { o.echo = false; }},
      {"--verbose", [&] { o.verbose = true; }},
      {"--list-codes", [&] { o.list_codes = true; }},
      {"--help", [&] { o.help = true; }},
      {"-h", [&] { o.help = true; }},
  };
  // The index also moves inside the loop when an option takes its value from the next argument.
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string name = args[i];
    std::string value;
    bool has_value = false;
    // Splits "--name=value" at the first '=', so --link=a=b gives the value "a=b". An argument
    // without the leading dashes is not split and is looked up whole.
    if (const std::size_t eq = name.find('=');
        name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      has_value = true;
    }
    // A flag written with a value, such as --drive=1, is not taken here. It is not in with_value
    // either, so it ends as an unknown option.
    if (auto f = flags.find(name); f != flags.end() && !has_value) {
      f->second();
      continue;
    }
    auto h = with_value.find(name);
    if (h == with_value.end()) {
      error = "unknown option " + args[i];
      return std::nullopt;
    }
    // The next argument is the value whatever it looks like, even if it starts with dashes. This
    // lets negative or odd values through to the handler, which decides.
    if (!has_value) {
      if (i + 1 >= args.size()) {
        error = name + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    // A handler may have stored part of a bad value by now; that does not matter, as `o` is not
    // returned on this path.
    if (!h->second(value)) {
      error = "bad value for " + name + ": " + value;
      return std::nullopt;
    }
  }
  // More than one source is refused because PackSource would otherwise quietly pick by its own
  // order: the drive, then --pack, then the script.
  const int sources =
      (o.pack_hex.empty() ? 0 : 1) + (o.script_file.empty() ? 0 : 1) + (o.drive ? 1 : 0);
  if (sources > 1) {
    error = "choose one of --pack, --script and --drive";
    return std::nullopt;
  }
  // Tested after the loop so that --160-baud may stand before --ecm 165.
  if (o.slow_stream && o.ecm != EcmKind::k165) {
    error = "--160-baud is for --ecm 165";
    return std::nullopt;
  }
  // Looking at fuel_error is enough for both banks, since the --fuel-error handler fills the right
  // bank's map with the same cells. The time scale is judged by its value, so --time-scale 1
  // passes without --drive.
  if ((!o.fuel_error.empty() || !o.knock.empty() || o.dump_seconds > 0 || o.time_scale != 1) &&
      !o.drive) {
    error = "--fuel-error, --knock, --time-scale and --dump-drive go with --drive";
    return std::nullopt;
  }
  return o;
}

// The text repeats numbers that the code fixes elsewhere, so a change there needs one here. For
// example, byte 67 as a data pack's checksum follows from 3 header bytes, 63 data bytes and 1
// checksum, and the reply's length byte 95 from 0x52 + 67.
std::string HelpText() {
  // A raw string: line breaks and blanks are printed as they stand, and a C++ comment inside would
  // be printed too. A closing parenthesis directly followed by a double quote ends the text, so
  // that pair must not occur within it.
  return R"(Usage: ecm-emulator [options]

A virtual GM engine computer on a pseudo-terminal. It prints the device path
(/dev/pts/N) as the first line on stdout; open that path as the serial port. It
echoes every byte sent to it, as the single ALDL wire does, and answers:
  mode 1 (data pack): 80 56 01 29 (ECM 165) or F4 57 01 00 B4 (ECM 730, '93 LT1)
         -> 80/F4 95 01, 63 data bytes, checksum
  mode 3 (memory):    ID 66 03, eight addresses (high, low), checksum
         -> ID 5E 03, the eight bytes, checksum
  mode 8 / mode 9:    stop / resume the bus chatter (--chatter)
  mode 10 (clear malfunction codes, ECM 730 and '93 LT1): F4 56 0A AC
         -> F4 56 0A AC, and the codes are gone from the next pack
Frames to another ID, with a wrong checksum or of other modes get no answer.

ECM and wire:
  --ecm 165|730|lt1     the ECM type (default 730)
  --baud N              wire rate: every byte takes 10 bits of time (default 8192,
                        about 1.221 ms a byte); echo and reply keep that pace
  --no-timing           send every byte at once, without the wire's pace (the
                        turnaround pause stays)
  --turnaround-ms MS    pause between the end of a request and the reply (default 5)

Data pack (mode 1), one of:
  (none)                fixed values of a warm engine at idle (see below)
  --pack HEX            the 63 data bytes in hexadecimal; blanks, commas, dashes
                        and colons between bytes are allowed
  --script FILE         one pack per line (63 hexadecimal bytes); replies walk
                        through the lines and start over; blank lines and lines
                        starting with # are skipped
  --drive               a simulated drive on top of the idle values, in a 60 s
                        loop: idle, full-throttle run to about 100 mph through
                        the gears, cruise at 60 mph, slowing down, idle; the
                        coolant warms from 70 F to 195 F over the first 2 minutes;
                        MAP (730, LT1) and airflow (165) follow throttle and speed,
                        and the ECM runs a closed loop (below)

The drive's closed loop, in 16 block learn cells: four speed bands (below 1200,
2000, 3000 RPM and above) by four MAP bands (below 40, 60, 80 kPa and above),
cell = 4 x speed band + load band. Closed loop with coolant at least 60 C and
throttle below 70 %, learning from 75 C; the integrator moves 25 counts a second
toward the mixture, the O2 sensor switching rich and lean around it, and the
block learn of the cell steps toward it every 0.2 s while learning (each bank of
the LT1 on its own error):
  --fuel-error C:P,...  cell C's fuel is P percent short (-25..25; +5 runs 5 %
                        lean, and BLM x INT settles at 128 x 128 x 1.05); C:L/R
                        gives the LT1's left and right bank apart
  --knock C:N,...       N knock counts a second while in cell C (knock retard
                        4 degrees there)
  --time-scale X        the drive's clock runs X times as fast as the wall's
  --dump-drive SECONDS  no pseudo-terminal: print the drive's packs, one line
                        every 0.1 s of drive time ("SECONDS HEX"), and end

Malfunction codes (data bytes 3-7, each code on its bit as GM's data stream
for the ECM type lists it), on top of the data packs:
  --codes N,N,...       these codes are set in every pack until mode 10 clears them
  --sticky N,N,...      these are set too, and mode 10 leaves them set, as a fault
                        that is still there sets its code again at once
  --no-clear            mode 10 gets no answer and clears nothing
  --list-codes          list the codes of the --ecm type, each with its byte, bit
                        and fault, and end

Memory (mode 3):
  --memory FILE         the memory image (up to 64 KiB); addresses it does not
                        cover read as FF. Without it, address A holds
                        (A + A / 256) mod 256.
  --memory-base ADDR    the address FILE's first byte sits at (default 0; for
                        example 0xC000 for a 16 KiB ECM 165 EPROM image)

Faults (K: every K-th reply is hit, counting replies from 1; default every one):
  --drop-byte N[/K]     leave out byte N of the reply (1 = its first header byte,
                        67 = the checksum of a data pack)
  --truncate N[/K]      send only the first N bytes of the reply
  --bad-checksum K      every K-th reply carries a wrong checksum
  --stray-bytes N[/K]   N bytes of line noise between the echo and the reply
  --chatter MS          other modules' frames: when the line has been idle for
                        MS ms, the next of them. '93 LT1 (and ECM 165): a real
                        F-body's F0 56 F4 C6, 90 5A 25 00 40 5C FF 56,
                        0A 58 95 03 A5 61, 90 5A 26 00 40 5C FF 55, quieted by
                        mode 8 to the ECM (F4 56 08 AE). ECM 730: the Corvette's
                        CCM, its poll F0 56 F1 C9 and its 40-byte message 0
                        (F1 7A 01 ...), quieted by mode 8 to the CCM
                        (F1 56 08 B1) and let talk by mode 9 (F1 56 09 B0)
  --chatter-resume MS   chatter quieted by mode 8 comes back by itself once no
                        request has come for MS ms, as on some cars
  --drip MS             send the reply one byte every MS ms, as a failing ECM may
                        (500 keeps every byte within the 0.6 s byte time-out, so
                        a data pack reply takes 33 s); the echo comes at once
  --silent              never answer (the echo stays: it is the adapter's), as an
                        adapter on a line without an ECM
  --160-baud            (ECM 165) an ECM without the 10k resistor across ALDL
                        pins A and B: it never answers, and sends a real 25-word
                        160-baud frame over and over, each bit as one byte every
                        6.25 ms (F0 for a 0, 00 for a 1), as an 8192-baud port
                        reads GM's 160-baud pulses
  --no-echo             no echo either, as with no adapter on the line
  --hangup-after N      the device goes away after N replies (the pseudo-terminal
                        is closed: the program sees a hang-up)
  --reopen-after MS     MS ms after a hang-up the device comes back, as a new
                        pseudo-terminal whose path is printed as the next line;
                        without it the emulator ends at the hang-up

Finding the device:
  --link PATH           keep a symbolic link PATH to the device, re-pointed when
                        it comes back (a stable name, like /dev/serial/by-id)
  --path-file FILE      write the device path to FILE (rewritten when it comes
                        back)
  --verbose             every request and reply on stderr
  --help                this text

Idle values (data byte = value): ECM 165: 1-2 PROM ID 12 34, 8 coolant AA,
  10 throttle 1F, 11 rpm/25 20, 17 O2 64, 20 BLM 80, 22 integrator 80, 23 IAC 1E,
  25 desired idle 40, 29 MAT 5A, 34 battery 8D, 36-37 MAF 04 00, 45-46 pulse
  00 C8, 47-48 fuel/air 01 DF, 52-53 run time 00 78, 63 mode word 80.
  ECM 730: as ECM 165, without the MAF, with 26 MAP 33, 30 MAT 60, 39-40 spark
  00 40. '93 LT1: 1-2 12 34, 22 coolant AA, 23 MAP 33, 24 throttle 1F,
  25 battery 8D, 28 MAT 60, 29-30 O2 64 64, 31-32 BLM 80 80, 36-37 integrators
  80 80, 41 desired idle 40, 44 spark 14, 46 rpm/25 1E, 47-48 run time 00 78.
  All other bytes are 00.
)";
}

}  // namespace ecm_emulator
