#pragma once
// The malfunction codes of the data packs as a run of the program sees them: which codes
// the current pack sets (MALFFLG1-5, data pack bytes 3-7, bit by bit through the ECM
// profile's table), and for every code seen since the start, when it was first and last
// set and in how many packs. A code that clears stays on the list, no longer set now.

#include <string>
#include <string_view>
#include <vector>

#include "decode/ecm_profile.hpp"
#include "decode/value_table.hpp"

namespace gmecm::decode {

// One bit of the malfunction bytes that has been set.
struct SeenCode {
  int Code = 0;                  // GM's code number; 0 for a bit GM does not use
  int Byte = 0;                  // data pack byte: 3 for MALFFLG1
  int Bit = 0;                   // 0 = value 1
  std::string_view Description;  // empty for a bit GM does not use
  std::string FirstSeen;         // the time of day the first pack that set it came, "hh:mm:ss"
  std::string LastSeen;          // and of the latest
  long Packs = 0;                // packs that set it
  bool SetNow = false;           // the latest pack sets it
};

// The codes seen in one run, in the order the page lists them: by code number, bits GM does
// not use after them by byte and bit.
struct CodeHistory {
  EcmType Type = EcmType::kNone;  // the ECM type the codes are of
  std::vector<SeenCode> Codes;
  long PacksNoted = 0;  // data packs looked at
};

// The bits of the malfunction bytes that the data pack in `values` sets, in list order, with
// only Code, Byte, Bit and Description filled in.
std::vector<SeenCode> CodesSetIn(const EcmProfile& ecm, const ValueSlots& values);

// Notes the data pack in `values`, which came at `time` ("hh:mm:ss"). A pack of another
// ECM type than the codes so far starts the list afresh.
void NoteCodes(CodeHistory& history, const EcmProfile& ecm, const ValueSlots& values,
               const std::string& time);

// How many codes the latest pack sets.
int CodesSetNow(const CodeHistory& history);

// "Code 23  MAT SENSOR LOW"; a bit not used reads "Bit 3 of byte 3: not used".
std::string CodeText(const SeenCode& code);

}  // namespace gmecm::decode
