// The dashboard's snapshot from the cycle of a whole Program on the headless screen
// (offline ECM 730, the shipped form file), against the data log the same turns wrote.

#include "dashboard/snapshot.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/pack_log.hpp"
#include "support/program_fixture.hpp"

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
  EXPECT_EQ(Field(last, "cells"), "null");

  // The codes set now, in GM's words.
  std::string codes;
  for (const decode::SeenCode& code : f.program.cycle.Codes.Codes)
    if (code.SetNow && code.Code != 0)
      codes += "{\"code\":" + std::to_string(code.Code) + ",\"words\":\"" +
               std::string(code.Description) + "\"}";
  EXPECT_NE(last.find(codes), std::string::npos) << codes;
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
