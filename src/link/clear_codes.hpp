#pragma once
// ALDL mode 10: the request that clears the ECM's malfunction codes (the ECM 730 and the
// '93 LT1 have it; the ECM 165 does not, and keeps its codes until it loses power).
//
// The request goes out on the one-wire line, so its bytes come back first as the line's
// echo; the ECM then answers with the same four bytes. What the codes have become shows in
// the next data pack, which the acquisition cycle reads as usual.

#include "decode/ecm_profile.hpp"
#include "link/exchange.hpp"

namespace gmecm::link {

// The bytes awaited after the request (its echo and the ECM's answer) among which other
// bus traffic may come before the request is given up.
inline constexpr int kClearCodesStrayLimit = 64;

enum class ClearOutcome {
  kAnswered,  // the echo and the ECM's answer came
  kNoAnswer,  // the echo came, the ECM's answer did not
  kNoEcho,    // the request did not come back on the line: nothing reached the ECM
};

// Sends the mode-10 request of `ecm` (which must have one) and waits for its echo and
// the ECM's answer, each byte as an exchange waits for it (keys are polled meanwhile).
// Bytes that were waiting before the request are let go first. After a time-out the port
// is reset (ReopenPort).
ClearOutcome SendClearCodes(LinkContext& c, const decode::EcmProfile& ecm);

}  // namespace gmecm::link
