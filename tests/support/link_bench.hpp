#pragma once
// The pieces an exchange works on, with the real clock and a keyboard that sleeps on the
// serial port for real, and helpers for data packs.

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "link/exchange.hpp"
#include "link/frame.hpp"
#include "support/emulator.hpp"
#include "support/headless.hpp"
#include "support/recording_speaker.hpp"
#include "uikit/console.hpp"

namespace gmecm::test {

#define NEED_EMULATOR() \
  if (!::gmecm::test::HaveEmulator()) GTEST_SKIP() << "ecm-emulator was not built"

using Bytes = std::vector<std::uint8_t>;

// A data pack whose bytes all differ from their neighbours.
inline Bytes TestPack(int seed) {
  Bytes pack(63);
  for (int i = 0; i < 63; ++i)
    pack[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>((i + 1) * 37 + seed * 11);
  return pack;
}

inline std::string Hex(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

// The received checksum of a pack's reply, as the exchange shows it.
inline std::string PackChecksum(std::uint8_t id, const Bytes& pack) {
  long sum = id + 0x95 + 0x01;
  for (std::uint8_t b : pack) sum += b;
  return link::HexText((256 - sum % 256) % 256);
}

// Everything an exchange works on, with the real clock and a keyboard that sleeps on the
// port for real.
struct LinkBench {
  platform::SystemClock clock;
  test::RealTimeInput input;
  platform::Keyboard keyboard{input};
  platform::TextScreen screen;
  test::RecordingSpeaker speaker;
  uikit::Kit kit{screen, keyboard, clock, speaker};
  config::Settings settings;
  link::LinkState link;
  decode::ValueSlots values{};
  std::vector<std::string> keys;  // what PollKeys took
  link::LinkContext c{kit, settings, link, values, [this] {
                        std::string key = keyboard.ReadKey();
                        if (!key.empty()) keys.push_back(key);
                      }};

  LinkBench(const std::string& device, float ecm_type, bool verified = true) {
    settings.EcmMode = 0;
    settings.EcmType = ecm_type;
    settings.ComPort = 1;
    settings.BaudRate = 8192;
    link.ComDevices[0] = device;
    link.LinkVerified = verified ? 1 : 0;
    uikit::SetColour(kit, kit.ColourTable[uikit::role::J], kit.ColourTable[uikit::role::A]);
    screen.ClearScreen();
  }

  Bytes Raw() const {
    Bytes raw;
    for (int n = 1; n <= 63; ++n)
      raw.push_back(static_cast<std::uint8_t>(values[static_cast<std::size_t>(n)]));
    return raw;
  }
  std::string Row(int row) const { return screen.RowText(row); }
  std::string Dump() const { return test::ScreenDump(screen); }
};

}  // namespace gmecm::test
