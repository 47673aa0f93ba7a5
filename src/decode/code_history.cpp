/*
 * Turns the malfunction bytes of each data pack into a running list of codes. CodesSetIn extracts
 * the bits set in one pack, and NoteCodes merges them into the caller's CodeHistory, which holds
 * all the state kept between packs. CodesSetNow and CodeText only read the result.
 */
#include "decode/code_history.hpp"

#include <algorithm>
#include <tuple>
#include <utility>

#include "uikit/number_text.hpp"
#include "util/one_based.hpp"

namespace gmecm::decode {
namespace {

// List order: used codes by number, then the bits not used by byte and bit.
auto ListKey(const SeenCode& code) {
  // False sorts before true, so entries with code 0 land after the numbered ones.
  return std::make_tuple(code.Code == 0, code.Code, code.Byte, code.Bit);
}

// Entries are matched by bit, not by code number, because unused bits all share code 0.
bool SameBit(const SeenCode& a, const SeenCode& b) {
  return a.Byte == b.Byte && a.Bit == b.Bit;
}

}  // namespace

std::vector<SeenCode> CodesSetIn(const EcmProfile& ecm, const ValueSlots& values) {
  std::vector<SeenCode> set;
  for (const MalfunctionByte& byte : ecm.MalfunctionCodes) {
    const int value = uikit::IntPart(util::At(values, byte.Byte));
    for (int bit = 0; bit < 8; ++bit) {
      if ((value & (1 << bit)) == 0) continue;
      const MalfunctionCode& code = byte.Bits[static_cast<std::size_t>(bit)];
      SeenCode seen;
      seen.Code = code.Code;
      seen.Byte = byte.Byte;
      seen.Bit = bit;
      seen.Description = code.Description;
      set.push_back(std::move(seen));
    }
  }
  std::sort(set.begin(), set.end(),
            [](const SeenCode& a, const SeenCode& b) { return ListKey(a) < ListKey(b); });
  return set;
}

void NoteCodes(CodeHistory& history, const EcmProfile& ecm, const ValueSlots& values,
               const std::string& time) {
  if (history.Type != ecm.Type) {
    history = CodeHistory();
    history.Type = ecm.Type;
  }
  ++history.PacksNoted;
  // Clearing every flag first leaves SetNow true only for codes the loop below finds again; the
  // others keep their times and counts.
  for (SeenCode& seen : history.Codes) seen.SetNow = false;
  for (SeenCode& code : CodesSetIn(ecm, values)) {
    auto it = std::find_if(history.Codes.begin(), history.Codes.end(),
                           [&](const SeenCode& seen) { return SameBit(seen, code); });
    if (it == history.Codes.end()) {
      code.FirstSeen = time;
      // Inserting at the upper bound keeps the list in order without sorting it again. The
      // insertion can invalidate iterators, so the returned one is used below.
      it = history.Codes.insert(std::upper_bound(history.Codes.begin(), history.Codes.end(), code,
                                                 [](const SeenCode& a, const SeenCode& b) {
                                                   return ListKey(a) < ListKey(b);
                                                 }),
                                code);
    }
    it->LastSeen = time;
    // A new entry arrives with Packs at 0, so its first pack makes it 1.
    it->Packs += 1;
    it->SetNow = true;
  }
}

int CodesSetNow(const CodeHistory& history) {
  return static_cast<int>(std::count_if(history.Codes.begin(), history.Codes.end(),
                                        [](const SeenCode& code) { return code.SetNow; }));
}

std::string CodeText(const SeenCode& code) {
  if (code.Code == 0)
    return "Bit" + uikit::NumberText(static_cast<float>(code.Bit)) + " of byte" +
           uikit::NumberText(static_cast<float>(code.Byte)) + ": not used";
  // NumberText supplies the space before the number, so "Code" ends without one.
  return "Code" + uikit::NumberText(static_cast<float>(code.Code)) + "  " +
         std::string(code.Description);
}

}  // namespace gmecm::decode
