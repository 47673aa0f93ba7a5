#pragma once
// What the dashboard shows, taken from the acquisition cycle after each exchange: the
// values of the good pack with the form file's names, units and pictures, the link, the
// data log and the malfunction codes set now, as one JSON text. It is made on the cycle's
// thread from the cycle's state, and only read there; the server gets the text.
//
//   {"seq":12,"time":"14:02:11","mono_us":81234567,"ecm":"730","good":true,
//    "pack":{"count":118,"elapsed":"    12.3500","values":[
//      {"slot":64,"name":"Engine speed","unit":"RPM","text":"800","big":true}, ...]},
//    "link":{"up":true,"lost_since":"","exchanges":120,"errors":2,"error_rate":0.0167,
//            "packs_per_s":19.9},
//    "log":{"on":true,"file":"GM010301.csv","bytes":12345,"records":118},
//    "codes":[{"code":23,"words":"MAT SENSOR LOW"}],
//    "cells":{"banks":[""],"current":5,"packs":118,"samples":40,
//             "filters":[{"name":"Closed loop","on":true,"dropped":60}, ...],
//             "rows":[{"bank":0,"cell":5,"samples":40,"blm":131.2,"int":127.9,"trim":2.4,
//                      "tone":"lean","knock":0}, ...]}}
//
// "mono_us" is when it was made on the monotonic clock (the latency benchmark's mark).
// "pack" is null until a good pack has been converted (no number stands for no pack);
// after a failed exchange it stays the last good pack's, and "good" is false. "elapsed" is
// the pack's record time in the data log's own picture while a log is on ("" otherwise),
// so a record of the log and the page's values can be matched.
//
// "cells" is the dashboard's own fuel-trim cell statistics (decode/cell_statistics, with
// the default filters, as page 3 starts with), grouped by the ECM's own cell: each good
// pack converted since the first snapshot is fed once, none from a failed exchange. The
// banks' names ("Left", "Right" on the '93 LT1, one "" elsewhere), the cell the
// latest pack ran in (null before one), the packs fed, the samples the filters let through,
// each filter with the packs it dropped, and per visited cell (bank, then cell) its
// samples, mean BLM and INT in counts and combined correction in percent to a tenth (null
// without samples), its tone (decode::ToneOf: "lean", "near", "rich", "" without samples)
// and knock events. Some 90 bytes a cell: it goes with every snapshot. null while the
// settings name no ECM type the program knows.

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include <optional>

#include "decode/cell_statistics.hpp"
#include "link/acquisition_cycle.hpp"

namespace gmecm::dashboard {

// `text` as a JSON string, quotes included; bytes outside printable ASCII are escaped
// (\u00XX for controls, the CP437 and Latin-1 bytes of a form file as their Latin-1 code).
std::string JsonString(std::string_view text);

// The slots shown big on the page for an ECM type, in order: engine speed, road speed,
// coolant, MAP (the mass air flow on the ECM 165, which has no MAP sensor), throttle,
// spark, BLM and INT, A/F (none on the '93 LT1), knock.
std::vector<int> BigSlots(decode::EcmType type);

// A form file's label split into the value's name and its unit: "Engine speed RPM" ->
// {"Engine speed", "RPM"}; a label with no unit at its end is all name.
struct NameAndUnit {
  std::string name;
  std::string unit;
};
NameAndUnit SplitLabel(std::string_view label);

// The "cells" object of the snapshot for `stats`.
std::string CellsJson(const decode::CellStatistics& stats);

class SnapshotMaker {
 public:
  // The snapshot after the exchange the cycle just ran.
  std::string Make(const link::CycleContext& ctx);

 private:
  // Feeds the pack of an exchange that brought one to the cell statistics.
  void FeedCells(const link::CycleContext& ctx, bool new_pack);

  std::uint64_t seq_ = 0;
  std::deque<std::int64_t> good_times_;  // monotonic micros of the good packs of the last second
  float last_good_count_ = 0;
  std::string log_file_;      // the data log the records count for
  std::int64_t records_ = 0;  // records this program wrote to it while it ran
  std::int64_t log_bytes_ = 0;
  std::int64_t size_read_us_ = -1;  // when log_bytes_ was read from the disk
  bool first_ = true;
  std::optional<decode::CellStatistics> cells_;  // for the settings' ECM type
};

}  // namespace gmecm::dashboard
