#include "pages/trouble_code_page.hpp"

#include <string>

#include "link/clear_codes.hpp"
#include "link/frame.hpp"
#include "pages/screen_text.hpp"
#include "uikit/console.hpp"
#include "uikit/diversen.hpp"
#include "uikit/frame.hpp"
#include "uikit/func2.hpp"
#include "uikit/number_text.hpp"
#include "uikit/picture.hpp"
#include "uikit/text.hpp"
#include "util/one_based.hpp"

namespace gmecm::pages {
namespace {

// The list's columns: the code and its description, whether it is set now, when it was
// first and last seen, and in how many packs.
constexpr int kTextColumn = 2;
constexpr int kTextWidth = 42;
constexpr int kStateColumn = 45;
constexpr int kFirstColumn = 57;
constexpr int kLastColumn = 66;
constexpr int kPacksColumn = 75;
constexpr int kListRows = kLastCodeRow - kFirstCodeRow + 1;

// `text` made exactly `width` columns: cut, or filled with spaces.
std::string Fit(std::string_view text, int width) {
  std::string out(text.substr(0, static_cast<std::size_t>(width)));
  out.resize(static_cast<std::size_t>(width), ' ');
  return out;
}

// Writes `text` over columns `column`..80 of `row`, as PutChanged writes it.
void PutRow(uikit::Kit& kit, int row, int column, std::string_view text) {
  PutChanged(kit, row, column, Fit(text, video::kColumns - column + 1));
}

std::string ListLine(const decode::SeenCode& code) {
  std::string line = Fit(decode::CodeText(code), kTextWidth) + " ";
  line += Fit(code.SetNow ? "set now" : "not set now", kFirstColumn - kStateColumn);
  line += Fit(code.FirstSeen, kLastColumn - kFirstColumn);
  line += Fit(code.LastSeen, kPacksColumn - kLastColumn);
  line += uikit::Picture("######", {static_cast<float>(code.Packs)});
  return line;
}

std::string HexWord(int value) {
  std::string hex = link::HexText(value);
  return std::string(hex.size() < 4 ? 4 - hex.size() : 0, '0') + hex;
}

// What the next data pack after a clear shows: gone, or which came back at once (or, when
// the ECM did not answer the request, which are still there).
std::string ClearVerdict(const decode::CodeHistory& history, bool answered) {
  std::string back;
  for (const decode::SeenCode& code : history.Codes) {
    if (!code.SetNow) continue;
    back += back.empty() ? "" : ",";
    back += code.Code == 0 ? " bit" + uikit::NumberText(static_cast<float>(code.Bit)) + " of byte" +
                                 uikit::NumberText(static_cast<float>(code.Byte))
                           : uikit::NumberText(static_cast<float>(code.Code));
  }
  if (back.empty()) return "The codes are cleared: the next data pack sets none.";
  if (!answered) return "The ECM did not answer mode 10; still set:" + back + ".";
  return "Cleared, but set again at once (a fault that is still there):" + back + ".";
}

constexpr std::string_view kAnswers = "yYnN";

// A Brief log replayed holds no raw bytes, so no malfunction bytes either.
constexpr std::string_view kCodesNotInLog =
    "The codes are not in this log: a Brief log holds only the values.";

// The first key of `keys` (key texts one after the other) that answers the question.
std::string FirstAnswer(std::string_view keys) {
  while (!keys.empty()) {
    const std::size_t length = keys[0] == '\0' && keys.size() > 1 ? 2 : 1;
    if (length == 1 && kAnswers.find(keys[0]) != std::string_view::npos)
      return std::string(1, keys[0]);
    keys.remove_prefix(length);
  }
  return {};
}

// A clear whose verdict the next pack gives.
struct PendingVerdict {
  long packs_noted = -1;  // the packs noted when the codes were cleared; -1: none awaited
  bool answered = true;   // the ECM answered the request (offline: always)
};

// The Y/N question, and on Y the clearing; returns the note for row 23 and sets `pending`
// when the next pack is to tell how it went.
std::string AskAndClear(link::CycleContext& cycle, const decode::EcmProfile& ecm,
                        PendingVerdict& pending) {
  uikit::Kit& kit = cycle.kit;
  if (std::string why_not; !link::SourceOf(cycle).HasEcm(why_not)) {
    kit.MessageText = why_not;
    uikit::ShowMessage(kit, uikit::MessageKind::kInfo);
    return "Nothing was sent: a replay has no ECM to clear.";
  }
  const uikit::ColourPair box = uikit::ColoursOf(kit.ColourTable, uikit::pair::kInfoBox);
  // A Y or N typed right after the C, before the box could open, is its answer.
  const std::string answer = FirstAnswer(cycle.state.KeysAfterCommand);
  cycle.state.KeysAfterCommand.clear();
  if (ecm.ClearCodesRequest.empty()) {
    kit.MessageText = std::string(kHow165);
    uikit::ShowMessage(kit, uikit::MessageKind::kInfo);
    return "Nothing was sent: the ECM 165 is cleared by taking its power away.";
  }
  if (!answer.empty()) uikit::PushKey(kit, answer);
  const int chosen =
      uikit::PromptBox(kit, kClearQuestion, box.foreground, box.background, kAnswers);
  if (chosen != 1 && chosen != 2) return "Nothing was sent; the codes stay.";
  if (cycle.settings.EcmMode == 1) {
    link::ClearSimulatedCodes(cycle.state);
    pending = {cycle.state.Codes.PacksNoted, true};
    return "The simulated codes are cleared; the next data pack tells...";
  }
  switch (link::SendClearCodes(cycle.exchange, ecm)) {
    case link::ClearOutcome::kAnswered:
      pending = {cycle.state.Codes.PacksNoted, true};
      return "Mode 10 sent and answered; the next data pack tells...";
    case link::ClearOutcome::kNoAnswer:
      pending = {cycle.state.Codes.PacksNoted, false};
      return "Mode 10 sent, but the ECM did not answer; the next data pack tells...";
    case link::ClearOutcome::kNoEcho:
      break;
  }
  return "Mode 10 did not come back on the line: check the connection.";
}

}  // namespace

void DrawTroubleCodes(uikit::Kit& kit, const decode::EcmProfile& ecm, const decode::RawPack* bytes,
                      const decode::CodeHistory& history, std::string_view note) {
  uikit::SetColour(kit, uikit::pair::kText);
  std::string head(ecm.Name);
  if (bytes != nullptr) {
    const int prom = uikit::IntPart((*bytes)[0]) * 256 + uikit::IntPart((*bytes)[1]);
    head +=
        "   PROM ID" + uikit::NumberText(static_cast<float>(prom)) + " ($" + HexWord(prom) + ")";
  }
  PutRow(kit, kCodeHeadRow, kTextColumn, head);

  const bool noted = history.Type == ecm.Type && history.PacksNoted > 0;
  const int set_now = noted ? decode::CodesSetNow(history) : 0;
  uikit::SetColour(kit, 15, -1);
  PutRow(kit, kCodeCountRow, kTextColumn,
         !noted         ? std::string(kNoPackYet)
         : set_now == 0 ? "No malfunction code is set."
         : set_now == 1 ? "1 malfunction code is set."
                        : uikit::NumberText(static_cast<float>(set_now)).substr(1) +
                              " malfunction codes are set.");

  uikit::SetColour(kit, uikit::pair::kText);
  PutRow(kit, kCodeTitleRow, kTextColumn,
         Fit("Code and description", kStateColumn - kTextColumn) +
             Fit("State", kFirstColumn - kStateColumn) + Fit("First", kLastColumn - kFirstColumn) +
             Fit("Last", kPacksColumn - kLastColumn) + " Packs");

  const std::size_t listed = history.Type == ecm.Type ? history.Codes.size() : 0;
  const bool more = listed > static_cast<std::size_t>(kListRows);
  for (int i = 0; i < kListRows; ++i) {
    const int row = kFirstCodeRow + i;
    const auto n = static_cast<std::size_t>(i);
    if (more && i == kListRows - 1) {
      uikit::SetColour(kit, uikit::pair::kText);
      PutRow(kit, row, kTextColumn,
             "... and" + uikit::NumberText(static_cast<float>(listed - n)) + " more");
    } else if (n < listed) {
      const decode::SeenCode& code = history.Codes[n];
      uikit::SetColour(kit, code.SetNow ? uikit::pair::kInfoBar : uikit::pair::kText);
      PutRow(kit, row, kTextColumn, ListLine(code));
    } else {
      uikit::SetColour(kit, uikit::pair::kText);
      PutRow(kit, row, kTextColumn, "");
    }
  }
  uikit::SetColour(kit, uikit::pair::kText);
  PutRow(kit, kCodeNoteRow, kTextColumn, note);
}

void TroubleCodePage(link::CycleContext& cycle) {
  EnterPage(cycle, kTroubleCodePage);
  std::string note(kClearHint);
  PendingVerdict pending;
  // The frame and the last values at once, before the first cycle's exchange.
  if (const decode::EcmProfile* ecm = decode::FindEcmProfile(cycle.settings.EcmType))
    DrawTroubleCodes(cycle.kit, *ecm, decode::GoodPackBytes(cycle.decode), cycle.state.Codes, note);
  for (;;) {
    link::AcquisitionCycle(cycle);
    link::PageCommand& command = cycle.page.PageCommand;
    if (command.IsPageDigit(kTroubleCodePage)) command.Clear();
    if (PageEnds(command)) break;
    const decode::EcmProfile* ecm = decode::FindEcmProfile(cycle.settings.EcmType);
    if (ecm == nullptr) {
      uikit::SetColour(cycle.kit, uikit::pair::kText);
      PutRow(cycle.kit, kCodeHeadRow, kTextColumn, decode::NoProfileText(cycle.settings.EcmType));
      link::WaitForNextTurn(cycle);
      continue;
    }
    if (uikit::UpperCase(command.Text()) == "C") {
      command.Clear();
      pending = {};
      note = AskAndClear(cycle, *ecm, pending);
    }
    if (pending.packs_noted >= 0 && cycle.state.Codes.PacksNoted > pending.packs_noted) {
      note = ClearVerdict(cycle.state.Codes, pending.answered);
      pending = {};
    }
    DrawTroubleCodes(cycle.kit, *ecm, decode::GoodPackBytes(cycle.decode), cycle.state.Codes,
                     decode::PackBytesUnknown(cycle.decode) ? kCodesNotInLog : note);
    link::WaitForNextTurn(cycle);
  }
  HandBack(cycle);
}

}  // namespace gmecm::pages
