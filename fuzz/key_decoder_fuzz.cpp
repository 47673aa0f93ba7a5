// Feeds arbitrary bytes with arbitrary gaps and checks that only well-formed key texts
// and on-screen mouse positions come out, and that nothing stays pending for ever.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "keys/key_decoder.hpp"

namespace {

using gmecm::keys::InputEvent;
using gmecm::keys::KeyDecoder;
using gmecm::keys::MouseEvent;

void Check(bool ok) {
  if (!ok) std::abort();
}

void Drain(KeyDecoder& d) {
  while (auto e = d.Next()) {
    if (const auto* key = std::get_if<std::string>(&*e)) {
      Check(key->size() == 1 || key->size() == 2);
      if (key->size() == 1) Check((*key)[0] != '\0');
      if (key->size() == 2) Check((*key)[0] == '\0' && (*key)[1] != '\0');
    } else {
      const MouseEvent& m = std::get<MouseEvent>(*e);
      Check(m.row >= 1 && m.row <= 25 && m.column >= 1 && m.column <= 80);
      Check(m.button >= 0 && m.button <= 2);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  KeyDecoder d(in.ConsumeBool() ? KeyDecoder::Flavour::kLinuxConsole : KeyDecoder::Flavour::kXterm);
  std::int64_t now = 0;
  while (in.remaining_bytes() > 0) {
    // Mostly bytes that arrive together, sometimes a gap, sometimes a poll that times out.
    const std::uint8_t control = in.ConsumeIntegral<std::uint8_t>();
    if (control >= 0xF0) {
      now += control - 0xE0;
      d.Timeout(now);
    } else {
      now += control & 3;
      d.Feed(in.ConsumeIntegral<std::uint8_t>(), now);
    }
    const std::int64_t deadline = d.Deadline();
    Check(deadline == -1 || deadline > now);
    Drain(d);
  }
  d.Timeout(now + KeyDecoder::kEscapeTimeoutMs);
  Check(d.Deadline() == -1);
  Drain(d);
  return 0;
}
