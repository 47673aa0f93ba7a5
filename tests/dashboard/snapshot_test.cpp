// The dashboard's snapshot from the cycle of a whole Program on the headless screen
// (offline ECM 730, the shipped form file), against the data log the same turns wrote.

#include "dashboard/snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/convert.hpp"
#include "support/pack_log.hpp"
#include "support/program_fixture.hpp"
#include "util/one_based.hpp"

namespace gmecm::dashboard {
namespace {

// The text of `key` in the JSON object of slot `slot`: "text" of {"slot":64,...}.
std::string SlotField(const std::string& json, int slot, const std::string& key) {
  const std::size_t at = json.find("{\"slot\":" + std::to_string(slot) + ",");
  if (at == std::string::npos) return "<no slot>";
  const std::size_t field = json.find("\"" + key + "\":\"", at);
  const std::size_t start = field + key.size() + 4;
  return json.substr(start, json.find('"', start) - start);
}

std::string Field(const std::string& json, const std::string& key) {
  const std::size_t field = json.find("\"" + key + "\":");
  if (field == std::string::npos) return "<none>";
  const std::size_t start = field + key.size() + 3;
  const std::size_t end = json.find_first_of(",}", start);
  return json.substr(start, end - start);
}

std::string Trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? ""
                                    : text.substr(first, text.find_last_not_of(' ') - first + 1);
}

TEST(Snapshot, HoldsNoNumberBeforeTheFirstPackThenTheLoggedRecordsValues) {
  test::ProgramFixture f;
  config::Settings s = test::CycleSettings();
  s.LogSize = 0;
  s.DiskBufferSize = 1;
  f.Start(s, test::FormFile::kShipped);
  SnapshotMaker maker;
  const std::string before = maker.Make(f.Cycle());
  EXPECT_NE(before.find("\"pack\":null"), std::string::npos) << before;
  EXPECT_NE(before.find("\"log\":{\"on\":false"), std::string::npos) << before;

  ASSERT_EQ(f.StartLogging(), "");
  std::vector<std::string> snapshots;
  f.program.AfterExchange = [&](const link::CycleContext& ctx) {
    snapshots.push_back(maker.Make(ctx));
  };
  f.Turns(0.25f, 5);
  // A failed exchange two seconds on: the values are still the last pack's, and so is the
  // time, its record's, not the turn's.
  link::CycleContext& cycle = f.Cycle();
  cycle.page.CycleTime += 2;
  cycle.exchange.link.LinkStatus = link::kDataTimeOut;
  cycle.state.ExchangeCount += 1;
  const std::string failed = maker.Make(cycle);
  cycle.page.CycleTime -= 2;
  EXPECT_EQ(Field(failed, "elapsed"), Field(snapshots.back(), "elapsed"));
  ASSERT_EQ(f.StopLogging(logging::StopKey::kBeforeNewPack), "");
  const std::vector<std::string> lines = f.LogLines("GM122101.csv");
  ASSERT_GE(snapshots.size(), 15u);
  ASSERT_EQ(lines.size(), snapshots.size() + 3) << "header, columns, the records, the end";

  // Each snapshot is its record: the same elapsed time, every value in the same picture.
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    SCOPED_TRACE(snapshots[i]);
    const std::vector<std::string> fields = test::CsvColumns(lines[i + 2]);
    ASSERT_EQ(fields.size(), 26u);
    EXPECT_EQ(Field(snapshots[i], "elapsed"), "\"" + fields[0] + "\"");
    for (int slot = 64; slot <= 88; ++slot)
      EXPECT_EQ(SlotField(snapshots[i], slot, "text"),
                Trim(fields[static_cast<std::size_t>(slot - 63)]))
          << slot;
    EXPECT_EQ(Field(snapshots[i], "records"), std::to_string(i + 1));
  }
  const std::string& last = snapshots.back();
  // Names and units from the form file; the big ones first, in their order.
  EXPECT_EQ(SlotField(last, 64, "name"), "Engine speed");
  EXPECT_EQ(SlotField(last, 64, "unit"), "RPM");
  EXPECT_EQ(SlotField(last, 87, "name"), "Manifold pressure");
  EXPECT_EQ(SlotField(last, 87, "unit"), "kPa");
  EXPECT_LT(last.find("\"slot\":87"), last.find("\"slot\":65"));
  EXPECT_EQ(Field(last, "up"), "true");
  EXPECT_EQ(Field(last, "file"), "\"GM122101.csv\"");

  // The codes set now, in GM's words.
  std::string codes;
  for (const decode::SeenCode& code : f.program.cycle.Codes.Codes)
    if (code.SetNow && code.Code != 0)
      codes += "{\"code\":" + std::to_string(code.Code) + ",\"words\":\"" +
               std::string(code.Description) + "\"}";
  EXPECT_NE(last.find(codes), std::string::npos) << codes;
}

// The "cells" object of a snapshot: the text after "cells": to the end.
std::string CellsOf(const std::string& snapshot) {
  const std::size_t at = snapshot.find(",\"cells\":");
  if (at == std::string::npos) return "<no cells>";
  return snapshot.substr(at + 9, snapshot.size() - at - 10);
}

// The snapshot's cells are those of the unit fed each good pack once, taken here the way
// page 3 takes them (when the malfunction codes noted a new pack, at the time its record is
// logged with); a failed exchange feeds nothing, and before the first pack the table is
// empty. Four minutes of turns slower than UpdateTime: the pacing schedule falls behind the
// clock, and a table fed on the schedule's time drops other packs in its closed-loop filter.
TEST(Snapshot, CellsAreTheStatisticsOfEachGoodPackOnce) {
  test::ProgramFixture f;
  f.Start(test::CycleSettings(), test::FormFile::kShipped);
  SnapshotMaker maker;
  decode::CellStatistics own(*decode::ProfileOf(decode::EcmType::kEcm730));
  const std::string empty = CellsJson(own);
  EXPECT_NE(empty.find("\"current\":null,\"packs\":0,\"samples\":0"), std::string::npos) << empty;
  EXPECT_NE(empty.find("\"rows\":[]"), std::string::npos) << empty;
  EXPECT_EQ(CellsOf(maker.Make(f.Cycle())), empty) << "no pack yet";

  std::string last;
  long noted = f.program.cycle.Codes.PacksNoted;
  f.program.AfterExchange = [&](const link::CycleContext& ctx) {
    last = maker.Make(ctx);
    if (ctx.state.Codes.PacksNoted == noted) return;
    noted = ctx.state.Codes.PacksNoted;
    decode::ValueSlots values = ctx.decode.ValueTable;
    for (int n = 1; n <= decode::kRawByteCount; ++n)
      util::At(values, n) = ctx.decode.PackBytes[static_cast<std::size_t>(n - 1)];
    own.Add(values, static_cast<double>(ctx.page.CycleTime), {.RawBytes = true});
  };
  f.Turns(0.25f, 240);
  ASSERT_GE(own.Packs(), 200);
  ASSERT_FALSE(own.Snapshot(decode::CellGrouping::kEcmCell).Rows.empty());
  EXPECT_EQ(CellsOf(last), CellsJson(own));

  // Failed exchanges: the cells stay as they were.
  f.program.link.LinkStatus = link::kDataTimeOut;
  for (int i = 0; i < 3; ++i) {
    f.program.cycle.ExchangeCount += 1;
    last = maker.Make(f.Cycle());
    EXPECT_EQ(Field(last, "good"), "false");
    EXPECT_EQ(CellsOf(last), CellsJson(own));
  }
}

// The cells as the page reads them: both banks of the '93 LT1 by the ECM's cell numbers,
// figures to a tenth, the tone page 3 colours by, the current cell and the filters' drops.
TEST(Snapshot, CellsJsonHoldsBothBanksFiguresTonesAndFilters) {
  using namespace decode;
  const EcmProfile& lt1 = *ProfileOf(EcmType::kLt1);
  CellFilters filters;
  filters.On.fill(false);
  filters.Set(CellFilter::kClosedLoop, true);
  CellStatistics stats(lt1, filters);
  const auto pack = [&](float cell, float left_blm, float right_blm, float closed) {
    ValueSlots v{};
    util::At(v, kClosedLoopValue) = closed;
    util::At(v, lt1.FuelTrims.CellValue) = cell;
    util::At(v, lt1.FuelTrims.Banks[0].BlockLearn) = left_blm;
    util::At(v, lt1.FuelTrims.Banks[0].Integrator) = 128;
    util::At(v, lt1.FuelTrims.Banks[1].BlockLearn) = right_blm;
    util::At(v, lt1.FuelTrims.Banks[1].Integrator) = 128;
    return v;
  };
  stats.Add(pack(3, 140, 120, 1), 0.0);  // +9.375 % left, -6.25 % right
  stats.Add(pack(3, 140, 128, 1), 0.1);
  stats.Add(pack(7, 129, 127, 1), 0.2);  // +0.8, -0.8: near zero
  stats.Add(pack(9, 128, 128, 0), 0.3);  // open loop: dropped, the cell visited
  const std::string json = CellsJson(stats);
  EXPECT_EQ(json,
            "{\"banks\":[\"Left\",\"Right\"],\"current\":9,\"packs\":4,\"samples\":3,"
            "\"filters\":[{\"name\":\"Closed loop\",\"on\":true,\"dropped\":1},"
            "{\"name\":\"Learning\",\"on\":false,\"dropped\":0},"
            "{\"name\":\"Coolant >= 70 C\",\"on\":false,\"dropped\":0},"
            "{\"name\":\"Throttle step <= 2 %\",\"on\":false,\"dropped\":0},"
            "{\"name\":\"2 s in closed loop\",\"on\":false,\"dropped\":0}],\"rows\":["
            "{\"bank\":0,\"cell\":3,\"samples\":2,\"blm\":140.0,\"int\":128.0,\"trim\":9.4,"
            "\"tone\":\"lean\",\"knock\":0},"
            "{\"bank\":0,\"cell\":7,\"samples\":1,\"blm\":129.0,\"int\":128.0,\"trim\":0.8,"
            "\"tone\":\"near\",\"knock\":0},"
            "{\"bank\":0,\"cell\":9,\"samples\":0,\"blm\":null,\"int\":null,\"trim\":null,"
            "\"tone\":\"\",\"knock\":0},"
            "{\"bank\":1,\"cell\":3,\"samples\":2,\"blm\":124.0,\"int\":128.0,\"trim\":-3.1,"
            "\"tone\":\"rich\",\"knock\":0},"
            "{\"bank\":1,\"cell\":7,\"samples\":1,\"blm\":127.0,\"int\":128.0,\"trim\":-0.8,"
            "\"tone\":\"near\",\"knock\":0},"
            "{\"bank\":1,\"cell\":9,\"samples\":0,\"blm\":null,\"int\":null,\"trim\":null,"
            "\"tone\":\"\",\"knock\":0}]}");
}

TEST(Snapshot, JsonStringsEscapeWhatAFormFileMayHold) {
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString(std::string("\r\n\x01\xf8", 4)), "\"\\u000d\\u000a\\u0001\\u00f8\"");
  EXPECT_EQ(SplitLabel("Engine speed RPM").unit, "RPM");
  EXPECT_EQ(SplitLabel("Coolant temp deg F").unit, "deg F");
  EXPECT_EQ(SplitLabel("Knock counts").name, "Knock counts");
  EXPECT_EQ(SplitLabel("Knock counts").unit, "");
}

}  // namespace
}  // namespace gmecm::dashboard
