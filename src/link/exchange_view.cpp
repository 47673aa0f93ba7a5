/*
 * Draws the events of one exchange on the text screen, in full for the link test or as a checksum
 * line alone. The views keep no print position: reply bytes run on from the screen's cursor, so
 * the request must be drawn first and nothing in between may leave the cursor elsewhere.
 */
#include "link/exchange_view.hpp"

#include <string>

#include "uikit/console.hpp"
#include "uikit/number_text.hpp"

namespace gmecm::link {
namespace {

// Data bytes below this number are shown; the rest only come in.
constexpr int kShownDataBytes = 20;

void PutAt(uikit::Kit& kit, int row, int column, const std::string& text, bool line_end = false) {
  kit.screen.MoveCursor(row, column);
  kit.screen.PutText(text, line_end);
}

// Row 24 from column 65, in both modes.
void ShowChecksumLine(uikit::Kit& kit, int expected, int received) {
  PutAt(kit, 24, 65, "CkSum:" + HexText(expected) + "/" + HexText(received) + "  ");
}

}  // namespace

void ChecksumLineView::Checksums(int expected, int received) {
  ShowChecksumLine(kit_, expected, received);
}

void LinkTestView::RequestSending(const Frame& frame) {
  std::string shown = "Sending Request:";
  for (std::size_t i = 0; i < frame.size(); ++i) shown += (i > 0 ? "-" : "") + HexText(frame[i]);
  PutAt(kit_, 19, 1, shown + "  ", true);
  // Drawn last, so that the cursor stays behind this text, where the first echo byte is printed.
  PutAt(kit_, 19, 35, "Receiving Echo/Response:");
}

void LinkTestView::ByteReceived(std::uint8_t byte, ReplyReader::State awaited,
                                ReplyReader::State now) {
  video::TextScreen& screen = kit_.screen;
  // Sorted by the awaited state: after the last header byte, `now` is already in the data phase.
  if (awaited.phase == ReplyReader::Phase::kHeader) {
    screen.PutText(HexText(byte) + ",", false);
  } else if (awaited.byte < kShownDataBytes) {
    screen.PutText(uikit::NumberText(static_cast<float>(awaited.byte)) + ":" + HexText(byte) + " ",
                   false);
  }
  // True once, right after the last header byte; the line end takes the cursor to row 21 for data
  // byte 1.
  if (now == ReplyReader::State{ReplyReader::Phase::kData, 1})
    PutAt(kit_, 20, 1,
          "63-byte data pack (should stop receiving at byte 64 (C/S) when successful):  ", true);
}

void LinkTestView::Outcome(ReplyReader::Phase verdict) {
  if (verdict != ReplyReader::Phase::kGoodChecksum) {
    PutAt(kit_, 25, 40, "No link, try again...");
    return;
  }
  kit_.speaker.Tone(1200, 5);
  kit_.speaker.Tone(1400, 5);
  uikit::SetColour(kit_, 15, kit_.ColourTable[uikit::role::G]);
  // The trailing blanks cover a failure text left by an earlier try.
  PutAt(kit_, 25, 40, "LINKED OK            ");
  // Without this, later text would keep the verdict's colours.
  uikit::SetColour(kit_, kit_.ColourTable[uikit::role::J], kit_.ColourTable[uikit::role::A]);
}

void LinkTestView::Checksums(int expected, int received) {
  ShowChecksumLine(kit_, expected, received);
}

}  // namespace gmecm::link
