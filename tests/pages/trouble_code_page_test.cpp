/*
 * Tests how malfunction bits in ECM data packs become a history of codes, and how page 6 shows,
 * logs and clears them. The first test feeds packs straight to NoteCodes. Most others go through
 * ProgramFixture in a fixed order: Start, then preset state, then queued keys, then RunPages(6),
 * which runs until an Esc leaves. Seen(i) is the screen as queued key i found it, counted from 0,
 * while the fixture's screen holds what was left at the end. The simulator test turns the program
 * by hand, and the last test talks to an emulated ECM in real time.
 */
#include "pages/trouble_code_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "decode/code_history.hpp"
#include "decode/data_pack.hpp"
#include "decode/state.hpp"
#include "link/acquisition_cycle.hpp"
#include "support/emulator.hpp"
#include "support/program_fixture.hpp"

namespace gmecm::pages {
namespace {

// The pointer is dereferenced unchecked, so the type passed must be one that has a profile.
const decode::EcmProfile& Ecm(decode::EcmType type) {
  return *decode::ProfileOf(type);
}

// A data pack with PROM ID 0x1234 and the malfunction bytes 3-7.
decode::ValueSlots Pack(std::vector<int> malfunction_bytes) {
  // The braces zero all slots, so a malfunction byte the caller leaves out has no bit set:
  // Pack({0x01}) sets byte 3 and leaves bytes 4 and 5 at 0.
  decode::ValueSlots values{};
  values[1] = 0x12;
  values[2] = 0x34;
  for (std::size_t i = 0; i < malfunction_bytes.size(); ++i)
    values[3 + i] = static_cast<float>(malfunction_bytes[i]);
  return values;
}

// Cuts blanks at the end of the row only, which is why the expected rows below still begin with a
// space.
std::string Trim(const std::string& row) {
  return test::TrimEnd(row);
}

TEST(CodeHistory, KeepsEveryCodeOfTheRunWithItsTimesAndPacks) {
  const decode::EcmProfile& ecm = Ecm(decode::EcmType::kEcm730);
  decode::CodeHistory h;
  // 730: byte 3 bit 0 is code 23, byte 5 bit 5 code 42, byte 4 bit 0 a bit not used.
  decode::NoteCodes(h, ecm, Pack({0x01, 0x00, 0x20}), "10:00:01");
  // Code 23 drops out here, so its last time stays 10:00:01 and its count 1, while the bit of byte
  // 4 is seen for the first time. Code 42 is in all three packs and ends with a count of 3.
  decode::NoteCodes(h, ecm, Pack({0x00, 0x01, 0x20}), "10:00:02");
  decode::NoteCodes(h, ecm, Pack({0x00, 0x00, 0x20}), "10:00:03");
  // An assertion that stops the test, because the loop below uses the index of h.Codes on the
  // three entries of want.
  ASSERT_EQ(h.Codes.size(), 3u);
  EXPECT_EQ(h.PacksNoted, 3);
  struct Want {
    std::string text, first, last;
    long packs;
    bool now;
  };
  const Want want[] = {
      {"Code 23  MAT SENSOR LOW", "10:00:01", "10:00:01", 1, false},
      {"Code 42  EST MONITOR ERROR", "10:00:01", "10:00:03", 3, true},
      {"Bit 0 of byte 4: not used", "10:00:02", "10:00:02", 1, false},
  };
  for (std::size_t i = 0; i < h.Codes.size(); ++i) {
    SCOPED_TRACE(want[i].text);
    EXPECT_EQ(decode::CodeText(h.Codes[i]), want[i].text);
    EXPECT_EQ(h.Codes[i].FirstSeen, want[i].first);
    EXPECT_EQ(h.Codes[i].LastSeen, want[i].last);
    EXPECT_EQ(h.Codes[i].Packs, want[i].packs);
    EXPECT_EQ(h.Codes[i].SetNow, want[i].now);
  }
  EXPECT_EQ(decode::CodesSetNow(h), 1);

  // Another ECM type starts the list afresh; the LT1 has codes 27 and 28 on byte 4.
  decode::NoteCodes(h, Ecm(decode::EcmType::kLt1), Pack({0x00, 0x18}), "10:00:04");
  // 0x18 is bits 3 and 4, one code each. The three entries of the 730 are gone and the pack count
  // restarts at 1, so times and counts of two ECM types are never mixed.
  ASSERT_EQ(h.Codes.size(), 2u);
  EXPECT_EQ(decode::CodeText(h.Codes[0]), "Code 27  QDM #3");
  EXPECT_EQ(decode::CodeText(h.Codes[1]), "Code 28  QDM #3");
  EXPECT_EQ(h.PacksNoted, 1);
}

TEST(TroubleCodePage, ListsTheCodesSortedWithTheirStateTimesAndPacks) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2), test::FormFile::kShipped);
  decode::CodeHistory& h = b.program.cycle.Codes;
  const decode::EcmProfile& ecm = Ecm(decode::EcmType::kEcm730);
  // Code 42 is noted before 23, so the history holds them in that order; the page must sort them
  // to show 23 first. Each code is in two of the three packs, hence the 2 in both rows.
  decode::NoteCodes(h, ecm, Pack({0x00, 0x00, 0x20}), "09:59:58");  // 42
  decode::NoteCodes(h, ecm, Pack({0x01, 0x00, 0x20}), "09:59:59");  // 23, 42
  decode::NoteCodes(h, ecm, Pack({0x01}), "10:00:00");              // 23
  // The heading takes its PROM ID from the decoded values, not from the history, so the table is
  // filled as well: 0x12 * 256 + 0x34 = 4660. Its malfunction byte agrees with the last pack
  // noted, with code 23 alone set.
  b.program.decode.ValueTable = Pack({0x01});
  decode::DecodeDataPack(b.program.decode,
                         std::span<const int>(b.program.forms.StatusBytes).subspan(1),
                         b.program.settings, b.program.pages.PaceClock, {});
  b.Key("\x1b", 500);
  const std::vector<int> run = b.RunPages(6);
  EXPECT_EQ(run, std::vector<int>{6});
  const video::TextScreen& s = b.Seen(0);
  EXPECT_EQ(s.RowText(1).substr(41, 8), "Page 6/6") << test::ScreenDump(s);
  EXPECT_EQ(Trim(s.RowText(3)), " ECM 730   PROM ID 4660 ($1234)");
  EXPECT_EQ(Trim(s.RowText(4)), " 1 malfunction code is set.");
  EXPECT_EQ(Trim(s.RowText(6)),
            " Code and description                       State       First    Last      Packs");
  EXPECT_EQ(Trim(s.RowText(7)),
            " Code 23  MAT SENSOR LOW                    set now     09:59:59 10:00:00      2");
  EXPECT_EQ(Trim(s.RowText(8)),
            " Code 42  EST MONITOR ERROR                 not set now 09:59:58 09:59:59      2");
  EXPECT_EQ(Trim(s.RowText(9)), "");
  EXPECT_EQ(Trim(s.RowText(23)), " Press C to clear the malfunction codes.");
  // Set codes stand out; those gone are in the page's text colours.
  EXPECT_NE(s.At(7, 3).attr, s.At(8, 3).attr);
  // The hint in row 23 serves as the sample of the page's ordinary text colour.
  EXPECT_EQ(s.At(8, 3).attr, s.At(23, 3).attr);
  EXPECT_EQ(b.kit.MessageText, "STOP");
}

// Without codes one line says so, once a good pack said it: before the first, the page
// shows no PROM ID (a table no pack filled would read 0) and says that no pack came.
TEST(TroubleCodePage, WithoutCodesOneLineSaysSo) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(3, 0.25f), test::FormFile::kShipped);
  // Takes a look at a set time, apart from the screens kept per key, since no key is read this
  // early.
  b.LookAt(0.1);  // before the first offline pack
  b.Key("\x1b", 500);
  b.RunPages(6);
  ASSERT_EQ(b.looks.size(), 1u);
  const video::TextScreen& before = b.looks[0];
  EXPECT_EQ(Trim(before.RowText(3)), " '93 LT1") << test::ScreenDump(before);
  EXPECT_EQ(Trim(before.RowText(4)), " " + std::string(kNoPackYet));

  const video::TextScreen& s = b.Seen(0);
  const decode::RawPack& pack = b.program.decode.PackBytes;
  // The raw pack counts from 0 where the value slots count from 1, so the PROM ID is in bytes 0
  // and 1 here. The simulator chooses it, so the expected text is worked out from the pack instead
  // of being written down.
  const int prom = static_cast<int>(pack[0]) * 256 + static_cast<int>(pack[1]);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(prom));
  EXPECT_EQ(Trim(s.RowText(3)), " '93 LT1   PROM ID " + std::to_string(prom) + " ($" + hex + ")")
      << test::ScreenDump(s);
  EXPECT_EQ(Trim(s.RowText(4)), " No malfunction code is set.");
  // The rows where codes would be listed must be blank, not merely free of set codes.
  for (int row = 7; row <= 22; ++row) EXPECT_EQ(Trim(s.RowText(row)), "") << row;
}

TEST(TroubleCodePage, DigitsSwitchPagesBothWaysAndSixStaysOnIt) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2, 0.25f), test::FormFile::kShipped);
  // Six keys give five page runs: the first 6 is pressed on page 6 and starts no new run, and Esc
  // ends the last one.
  for (const char* key : {"6", "1", "6", "4", "6", "\x1b"}) b.Key(key, 500);
  const std::vector<int> run = b.RunPages(6);
  EXPECT_EQ(run, (std::vector<int>{6, 1, 6, 4, 6}));
  EXPECT_NE(b.Seen(0).RowText(4).find("malfunction code"), std::string::npos)
      << "6 on page 6 stays there\n"
      << test::ScreenDump(b.Seen(0));
  // Key 3 is the 4, pressed after 6 was chosen from page 1, so this screen shows that page 6 was
  // reached again.
  EXPECT_NE(b.Seen(3).RowText(1).find("Page 6/6"), std::string::npos)
      << test::ScreenDump(b.Seen(3));
  EXPECT_NE(b.Seen(5).RowText(4).find("malfunction code"), std::string::npos);
  EXPECT_EQ(b.kit.MessageText, "STOP");
}

TEST(TroubleCodePage, OfflineCodesComeAndYClearsThemNOrEscKeepThem) {
  struct Case {
    const char* answer;
    bool cleared;
  };
  const Case cases[] = {{"y", true}, {"Y", true}, {"n", false}, {"\x1b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // A new fixture for each answer, so that cleared codes and the note of one case cannot reach
    // the next.
    test::ProgramFixture b;
    b.Start(test::PageSettings(2, 0.25f));
    // Index 0 is byte 3 of the pack, so index 2 is byte 5, and 0x20 is its bit 5.
    b.program.cycle.OfflineCodeBytes[2] = 0x20;  // code 42, as the simulator sets it
    b.Key("C", 1000);
    b.Key(c.answer, 500);
    // The wait lets further packs come in after the answer. A code turns to "not set now" when a
    // pack without it is noted, so a check right after the Y would be too early.
    b.Key("\x1b", 2000);
    // The question's box is closed again before RunPages returns, so the screens shown are kept
    // for ScreensWith to search.
    b.input.keep_shown = true;
    b.RunPages(6);
    EXPECT_EQ(b.kit.MessageText, "STOP") << "the answer's Esc does not leave the page";
    const std::string note = test::TrimEnd(b.screen.RowText(23));
    if (c.cleared) {
      EXPECT_EQ(decode::CodesSetNow(b.program.cycle.Codes), 0);
      EXPECT_EQ(note, " The codes are cleared: the next data pack sets none.");
      // Clearing does not empty the history: the code keeps its row, and only its state changes.
      EXPECT_NE(b.screen.RowText(7).find("not set now"), std::string::npos) << b.Dump();
    } else {
      EXPECT_GT(decode::CodesSetNow(b.program.cycle.Codes), 0);
      EXPECT_EQ(note, " Nothing was sent; the codes stay.");
    }
    EXPECT_FALSE(b.ScreensWith("Clear the ECM's malfunction codes? (Y/N)").empty());
  }
}

TEST(TroubleCodePage, LLogsOnThePageAsOnEveryLivePage) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(2, 0.25f));
  b.Key("L", 500);
  b.Key("\x1b", 2000);
  b.RunPages(6);
  // Seen(1) is the screen the Esc found, after L had taken effect.
  EXPECT_EQ(b.Seen(1).RowText(25).substr(0, 25), "Log:ON  saving to file : ");
  EXPECT_GT(b.LogRecords("GM122101.csv"), 4);
}

TEST(TroubleCodePage, TheOfflineSimulatorSetsAFewCodesNowAndThen) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(3, 0.25f));
  int most = 0, changes = 0, last = 0;
  for (int pack = 0; pack < 4000; ++pack) {
    b.Turn(0.25f);
    const int now = decode::CodesSetNow(b.program.cycle.Codes);
    most = std::max(most, now);
    // Adds 1 when the number of set codes differs from the pack before: counts of 0, 1, 1, 3, 0
    // make 3 changes. One code replaced by another in the same pack is not counted.
    changes += now != last;
    last = now;
  }
  EXPECT_GT(b.program.cycle.Codes.PacksNoted, 3900);
  EXPECT_EQ(most, 3) << "a few at a time";
  EXPECT_GT(changes, 10) << "they come and go";
  EXPECT_LT(changes, 200) << "now and then";
  for (const decode::SeenCode& code : b.program.cycle.Codes.Codes)
    EXPECT_NE(code.Code, 0) << "only codes GM lists";
}

TEST(TroubleCodePage, TheEcm165IsNotAskedButToldHowItsCodesAreCleared) {
  test::ProgramFixture b;
  b.Start(test::PageSettings(1));
  b.Key("C", 500);
  // This key closes the message box. Without it the Esc would go to the box and not to the page.
  b.Key(" ", 500);  // the message box
  b.Key("\x1b", 500);
  b.input.keep_shown = true;
  b.RunPages(6);
  EXPECT_FALSE(b.ScreensWith("(or disconnect the battery) for 30 seconds.").empty());
  EXPECT_TRUE(b.ScreensWith("(Y/N)").empty());
  EXPECT_EQ(test::TrimEnd(b.screen.RowText(23)),
            " Nothing was sent: the ECM 165 is cleared by taking its power away.");
}

// Against the ECM a pack takes some 90 ms on the wire, and keys typed meanwhile are read by
// the exchange's own key poll: a C and the Y typed right after it both come in before the
// question's box opens. The Y is the answer.
TEST(TroubleCodePage, AYTypedRightAfterCBeforeTheBoxOpensAnswersIt) {
  NEED_EMULATOR();
  test::Emulator ecm({"--ecm", "730", "--codes", "23"});
  config::Settings settings = test::PageSettings(2, 0.25f);
  settings.EcmMode = 0;
  // The emulator answers in real time, so the keys below wait for conditions instead of set
  // moments.
  test::ProgramFixture f(test::FixtureClock::kReal);
  f.Start(settings, test::FormFile::kShipped);
  f.Connect(ecm.path());
  bool in_exchange = false;
  // Wraps the usual key poll so that the flag is up just while it runs. A key whose condition
  // tests the flag is thus handed out inside an exchange.
  f.Wiring().exchange.PollKeys = [&] {
    in_exchange = true;
    link::PollKeysInExchange(f.Cycle());
    in_exchange = false;
  };
  const auto asked = [&] { return test::Shows(f.screen, std::string(kClearQuestion)); };
  const auto note = [&] { return Trim(f.screen.RowText(kCodeNoteRow)); };
  f.input.RealTimeKey("C", [&] { return in_exchange && f.program.cycle.ExchangeCount >= 2; });
  // The second condition keeps the test from hanging if the box opens before another poll comes:
  // the Y is then given to the open box.
  f.input.RealTimeKey("Y", [&] { return in_exchange || asked(); });
  // Esc leaves the page once the note tells what came of the C. A box left waiting for an
  // answer is answered No after a while, and the next Esc leaves.
  std::string told;
  const auto start = std::chrono::steady_clock::now();
  const auto told_now = [&] {
    if (asked() || note() == " " + std::string(kClearHint)) return false;
    // Keeps the first note that is not the hint, as told_now is called again for the second Esc
    // and the row may have changed by then.
    if (told.empty()) told = note();
    return true;
  };
  f.input.RealTimeKey("\x1b", [&] {
    return told_now() || std::chrono::steady_clock::now() - start > std::chrono::seconds(30);
  });
  f.input.RealTimeKey("\x1b", told_now);
  EXPECT_EQ(f.RunPages(6), std::vector<int>{6});
  // The note must begin with these words. If no note ever came, told is empty, find gives npos and
  // the test fails.
  EXPECT_EQ(told.find(" Mode 10 sent"), 0u) << told;
}

}  // namespace
}  // namespace gmecm::pages
