#include "link/clear_codes.hpp"

#include <span>

namespace gmecm::link {
namespace {

// Finds `frame` in the bytes that come; false when a byte does not
// come, or too many others come first.
bool AwaitFrame(LinkContext& c, std::span<const std::uint8_t> frame, int& strays) {
  std::size_t matched = 0;
  while (matched < frame.size()) {
    if (!WaitForByte(c)) return false;
    // A byte is waiting, so ReadByte gives 0..255.
    const auto byte = static_cast<std::uint8_t>(c.link.port.ReadByte());
    if (byte == frame[matched]) {
      ++matched;
      continue;
    }
    strays += static_cast<int>(matched) + 1;
    matched = byte == frame[0] ? 1 : 0;
    if (matched == 1) strays -= 1;
    if (strays > kClearCodesStrayLimit) return false;
  }
  return true;
}

}  // namespace

ClearOutcome SendClearCodes(LinkContext& c, const decode::EcmProfile& ecm) {
  const std::span<const std::uint8_t> frame = ecm.ClearCodesRequest;
  serial::SerialPort& port = c.link.port;
  while (port.BytesWaiting() > 0) port.ReadByte();
  for (std::uint8_t byte : frame) SendByte(c, byte);
  int strays = 0;
  if (!AwaitFrame(c, frame, strays)) {
    ReopenPort(c);
    return ClearOutcome::kNoEcho;
  }
  if (!AwaitFrame(c, frame, strays)) {
    ReopenPort(c);
    return ClearOutcome::kNoAnswer;
  }
  return ClearOutcome::kAnswered;
}

}  // namespace gmecm::link
