#include "link/exchange.hpp"

#include <array>

#include "link/frame.hpp"
#include "platform/serial_devices.hpp"
#include "uikit/console.hpp"
#include "uikit/number_text.hpp"

namespace gmecm::link {

namespace {

// No byte for this long and the line is quiet: longer than an ECM's turnaround and than
// the 16 ms an FTDI adapter may hold bytes back.
constexpr int kQuietMilliseconds = 30;
constexpr std::int64_t kQuietLimitMicros = 300'000;  // longer than any reply

bool Offline(const LinkContext& c) {
  return c.settings.EcmMode == 1;
}
bool LinkTestMode(const LinkContext& c) {
  return c.link.LinkVerified != 1;
}

void PutAt(LinkContext& c, int row, int column, const std::string& text, bool line_end = false) {
  c.kit.screen.MoveCursor(row, column);
  c.kit.screen.PutText(text, line_end);
}

// Row 23 of the link test tells what is wrong with the port, and is cleared once it works.
void ShowPortReport(LinkContext& c) {
  if (!LinkTestMode(c)) return;
  LinkState& link = c.link;
  if (link.PortReport.empty() && !link.PortReportShown) return;
  std::string text = link.PortReport.substr(0, platform::kColumns - 1);
  text.resize(platform::kColumns - 1, ' ');
  // The bytes of the exchange run on where the cursor is: leave it there.
  platform::TextScreen& screen = c.kit.screen;
  const int row = screen.CurrentRow(), column = screen.CurrentColumn();
  PutAt(c, 23, 1, text);
  screen.MoveCursor(row, column);
  link.PortReportShown = !link.PortReport.empty();
}

std::string ComName(const LinkContext& c) {
  return "COM" + std::to_string(uikit::RoundToInt(c.settings.ComPort));
}

// A port that closed itself (the device went away) says so in the report.
void NoteDisconnect(LinkContext& c) {
  const platform::SerialPort& port = c.link.port;
  if (!port.IsOpen() && port.Disconnected()) {
    c.link.AwaitingDevice = true;
    const std::string report = ComName(c) + ": " + port.ErrorMessage();
    if (report != c.link.PortReport) {
      c.link.PortReport = report;
      ShowPortReport(c);
    }
  }
}

// Sleeps for one empty poll: until a byte or a key comes, or the poll's time is up.
void EmptyPoll(LinkContext& c) {
  platform::SerialPort& port = c.link.port;
  // A key that nobody takes would end every keyboard wait at once; then sleep on the
  // port alone.
  if (c.kit.keyboard.KeyWaiting()) {
    port.WaitReadable(kPollMilliseconds);
    return;
  }
  const int fd = port.Descriptor();
  if (fd >= 0) {
    const std::array<int, 1> wake = {fd};
    c.kit.keyboard.WaitForInput(kPollMilliseconds, wake);
  } else {
    c.kit.keyboard.WaitForInput(kPollMilliseconds);
  }
}

// Lets the rest of a reply in and throws it away, until the line has been quiet for a
// while (or 0.3 s have passed on a line that never stops).
void LetLineFallQuiet(LinkContext& c) {
  platform::SerialPort& port = c.link.port;
  if (!port.IsOpen()) return;
  const std::int64_t start = c.kit.clock.MonotonicMicros();
  while (port.WaitReadable(kQuietMilliseconds)) {
    while (port.BytesWaiting() > 0) port.ReadByte();
    if (c.kit.clock.MonotonicMicros() - start > kQuietLimitMicros) break;
  }
}

}  // namespace

std::string DeviceForComPort(LinkState& link, int port) {
  if (port < 1 || port > 4) return {};
  const auto index = static_cast<std::size_t>(port - 1);
  if (!link.ComDevices[index].empty()) return link.ComDevices[index];
  // A device that went away has left the list; wait for it under its own name rather
  // than take whatever is listed n-th now.
  if (link.AwaitingDevice && !link.FoundDevices[index].empty()) return link.FoundDevices[index];
  link.FoundDevices[index] = platform::SerialDeviceForPort(port, link.ComDevices, link.DeviceRoots);
  return link.FoundDevices[index];
}

bool OpenPort(LinkContext& c) {
  LinkState& link = c.link;
  const int number = uikit::RoundToInt(c.settings.ComPort);
  const std::string name = ComName(c);
  std::string report;
  if (number < 1 || number > 4) {
    link.port.Close();
    report = name + " does not exist: choose COM port 1 to 4 in the settings";
  } else {
    const std::string device = DeviceForComPort(link, number);
    if (device.empty()) {
      link.port.Close();
      report = name + ": no serial device found: plug in the adapter, or name it with --com" +
               std::to_string(number) + " PATH";
    } else if (!link.port.Open(device, uikit::RoundToInt(c.settings.BaudRate)) ||
               !link.port.SetCarrierCheck(false)) {
      if (link.AwaitingDevice && link.port.Error() == platform::SerialError::kNotFound) {
        report = name + ": " + device + " was disconnected: waiting for it to come back";
      } else {
        report = name + ": " + link.port.ErrorMessage();
      }
    } else {
      link.AwaitingDevice = false;
    }
  }
  link.PortReport = report;
  ShowPortReport(c);
  return report.empty();
}

void ClosePort(LinkState& link) {
  link.port.Close();
}

void SendByte(LinkContext& c, float value) {
  c.link.port.WriteByte(uikit::RoundToInt(value) & 0xFF);
  NoteDisconnect(c);
}

void DrainOneByte(LinkContext& c) {
  if (Offline(c)) return;
  platform::SerialPort& port = c.link.port;
  if (port.BytesWaiting() > 0) {
    const int byte = port.ReadByte();
    if (LinkTestMode(c)) PutAt(c, 24, 1, "Last byte from COM port: " + HexText(byte));
  }
  NoteDisconnect(c);
}

void ReopenPort(LinkContext& c) {
  c.link.WaitCounter = 0;
  if (!Offline(c)) {
    LetLineFallQuiet(c);
    c.link.port.Close();
    OpenPort(c);
  }
  for (int i = 0; i < 10; ++i) DrainOneByte(c);
}

bool WaitForByte(LinkContext& c) {
  LinkState& link = c.link;
  link.WaitCounter = 0;
  for (;;) {
    link.WaitCounter += 1;
    if (link.WaitCounter > kPollsPerByte) {
      NoteDisconnect(c);
      return false;
    }
    if (c.PollKeys) c.PollKeys();
    if (link.port.BytesWaiting() > 0) {
      link.WaitCounter = 0;
      return true;
    }
    EmptyPoll(c);
  }
}

void RunExchange(LinkContext& c) {
  LinkState& link = c.link;
  std::array<int, 9> echo{};   // entries 1-8: echo and response header
  std::array<int, 65> pack{};  // entries 1-64: data pack and checksum
  link.LinkStatus = kLinkGood;
  if (Offline(c)) return;

  const decode::EcmProfile* ecm = decode::FindEcmProfile(c.settings.EcmType);
  if (ecm == nullptr) {
    link.PortReport = decode::NoProfileText(c.settings.EcmType) + "; nothing is sent";
    ShowPortReport(c);
    link.LinkStatus = kEchoTimeOut;
    return;
  }
  const Frame frame(ecm->DataRequest.begin(), ecm->DataRequest.end());
  const int h = ecm->EchoCount;
  const bool test_mode = LinkTestMode(c);
  platform::TextScreen& screen = c.kit.screen;

  if (test_mode) {
    std::string shown = "Sending Request:";
    for (std::size_t i = 0; i < frame.size(); ++i) shown += (i > 0 ? "-" : "") + HexText(frame[i]);
    PutAt(c, 19, 1, shown + "  ", true);
    PutAt(c, 19, 35, "Receiving Echo/Response:");
  }
  for (std::uint8_t byte : frame) SendByte(c, byte);

  bool abandoned = false;
  for (int n = 1; n <= h; ++n) {
    if (!WaitForByte(c)) {
      ReopenPort(c);
      link.LinkStatus = kEchoTimeOut;
      return;
    }
    echo[static_cast<std::size_t>(n)] = link.port.ReadByte();
    if (test_mode) screen.PutText(HexText(echo[static_cast<std::size_t>(n)]) + ",", false);
    if (test_mode && n == 1 && echo[1] != frame[0]) {
      pack[64] = 100;
      abandoned = true;
      break;
    }
  }

  if (!abandoned) {
    if (test_mode)
      PutAt(c, 20, 1,
            "63-byte data pack (should stop receiving at byte 64 (C/S) when successful):  ", true);
    for (int n = 1; n <= 64; ++n) {
      if (!WaitForByte(c)) {
        ReopenPort(c);
        link.LinkStatus = kDataTimeOut;
        return;
      }
      const int byte = link.port.ReadByte();
      pack[static_cast<std::size_t>(n)] = byte;
      if (test_mode && n < 20)
        screen.PutText(uikit::NumberText(static_cast<float>(n)) + ":" + HexText(byte) + " ", false);
    }
  }

  long sum = echo[static_cast<std::size_t>(h - 2)] + echo[static_cast<std::size_t>(h - 1)] +
             echo[static_cast<std::size_t>(h)];
  for (int n = 1; n <= 63; ++n) sum += pack[static_cast<std::size_t>(n)];
  const int expected = ChecksumOfSum(sum);

  if (expected != pack[64]) {
    ReopenPort(c);
    link.LinkStatus = kChecksumMismatch;
    if (test_mode) PutAt(c, 25, 40, "No link, try again...");
  } else if (test_mode) {
    c.kit.speaker.Tone(1200, 5);
    c.kit.speaker.Tone(1400, 5);
    uikit::SetColour(c.kit, 15, c.kit.ColourTable[uikit::role::G]);
    PutAt(c, 25, 40, "LINKED OK            ");
    uikit::SetColour(c.kit, c.kit.ColourTable[uikit::role::J], c.kit.ColourTable[uikit::role::A]);
    link.LinksToGo -= 1;
  }
  PutAt(c, 24, 65, "CkSum:" + HexText(expected) + "/" + HexText(pack[64]) + "  ");

  for (int n = 1; n <= 63; ++n)
    c.ValueTable[static_cast<std::size_t>(n)] =
        static_cast<float>(pack[static_cast<std::size_t>(n)]);
}

}  // namespace gmecm::link
