#pragma once
// Which ECM answers on the line when the chosen type does not: the link asks in each
// dialect (0x80, the ECM 165's; F4, the ECM 730's and the '93 LT1's) and, when one
// answers, tells the types of the F4 dialect apart by what the wire showed (link/line_signs:
// the Corvette's CCM talks on the 730 cars, the F-body's body modules on the '93 LT1).
// Where the wire does not tell, the finding says so (certain is false) and names the type
// it takes as likelier: the ECM 730 on a quiet line, since the '93 LT1's line always
// carries the others' frames.

#include <string>

#include "decode/ecm_profile.hpp"
#include "link/exchange.hpp"

namespace gmecm::link {

struct EcmFinding {
  const decode::EcmProfile* ecm = nullptr;  // the type that answered; nullptr: none did
  bool certain = false;                     // the type is told, not only the dialect
  int PromId = 0;     // data bytes 1 and 2 of its pack, as GM's tools show it: 7841
  bool echo = false;  // anything came back to the requests
};

// Asks up to `tries` times in each dialect, the one of `skip` (the type already tried)
// left out, and says what answered. The exchanges run as the link test's when the link is
// not yet made; LinksToGo is left as it was, the value table holds the last pack read.
EcmFinding FindAnsweringEcm(LinkContext& c, const decode::EcmProfile* skip, int tries = 2);

// Runs up to `tries` exchanges as the ECM type `ecm`, until one is good; true then.
bool AnswersAs(LinkContext& c, const decode::EcmProfile& ecm, int tries, bool* echo = nullptr);

// The type an F4 answer is from, by the line's chatter; `certain` says whether it told.
const decode::EcmProfile& F4TypeBySigns(const LinkState& link, bool& certain);

// "An ECM 730 answers (PROM ID 4660)", and where not certain "An ECM 730 or a '93 LT1
// answers (PROM ID 4660); the line does not tell which".
std::string FindingText(const EcmFinding& finding);

}  // namespace gmecm::link
