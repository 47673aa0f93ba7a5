#include "link/exchange.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/exchange_view.hpp"
#include "link/frame.hpp"
#include "link/reply_reader.hpp"
#include "serial/serial_devices.hpp"
#include "uikit/message_fit.hpp"
#include "uikit/number_text.hpp"

namespace gmecm::link {

namespace {

// No byte for this long and the line is quiet: longer than an ECM's turnaround and than
// the 16 ms an FTDI adapter may hold bytes back.
constexpr int kQuietMilliseconds = 30;
constexpr std::int64_t kQuietLimitMicros = 300'000;  // longer than any reply
// Before mode 8: the line is idle after this long without a byte, as other modules wait;
// a line that never falls idle is given up on after kIdleLimitMicros, and mode 8 goes out
// all the same.
constexpr int kIdleMilliseconds = 10;
constexpr std::int64_t kIdleLimitMicros = 100'000;
// Bytes read while looking for the echo of mode 8 among other frames.
constexpr int kQuietEchoSearch = 64;
// The link test's port report: its last row, and the most rows it takes.
constexpr int kPortReportLastRow = 23;
constexpr int kPortReportMostRows = 3;
// A reply's wait sleeps for the time the bytes due take on the wire and this much more
// (the ECM's turnaround: the whole reply in one sleep), but no longer than kLongestRestMs
// (a slow rate's bytes take long) before it looks at the port again: a reply that stops
// short is a time-out at most that much later. Bytes that come sooner end the sleep.
constexpr std::int64_t kRestMarginMs = 20;
// The first look on the port is this short: a reply that comes at once ends it; one that
// comes at the wire's pace is slept through off the port but for its last kTailBytes.
constexpr std::int64_t kFirstLookMs = 3;
constexpr int kTailBytes = 3;
constexpr std::int64_t kLongestRestMs = 100;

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

// The link test tells what is wrong with the port on row 23, a longer text wrapped onto
// the rows above it (21-22 hold data bytes, which do not come while the port is in trouble),
// and clears it once the port works.
void ShowPortReport(LinkContext& c) {
  if (!LinkTestMode(c)) return;
  LinkState& link = c.link;
  if (link.PortReport.empty() && link.PortReportRows == 0) return;
  std::vector<std::string> lines;
  if (!link.PortReport.empty()) {
    const std::string fitted =
        uikit::FitToBox(link.PortReport, kPortReportMostRows, video::kColumns - 1);
    for (std::size_t from = 0;;) {
      const std::size_t cr = fitted.find('\r', from);
      lines.push_back(fitted.substr(from, cr == std::string::npos ? cr : cr - from));
      if (cr == std::string::npos) break;
      from = cr + 1;
    }
  }
  const int count = static_cast<int>(lines.size());
  const int first_row = kPortReportLastRow - count + 1;
  // The bytes of the exchange run on where the cursor is: leave it there.
  video::TextScreen& screen = c.kit.screen;
  const int row = screen.CurrentRow(), column = screen.CurrentColumn();
  for (int r = kPortReportLastRow - std::max(count, link.PortReportRows) + 1;
       r <= kPortReportLastRow; ++r) {
    std::string text = r >= first_row ? lines[static_cast<std::size_t>(r - first_row)] : "";
    text.resize(video::kColumns - 1, ' ');
    PutAt(c, r, 1, text);
  }
  screen.MoveCursor(row, column);
  link.PortReportRows = count;
}

std::string ComName(const LinkContext& c) {
  return "COM" + std::to_string(uikit::RoundToInt(c.settings.ComPort));
}

// A port that closed itself (the device went away) says so in the report.
void NoteDisconnect(LinkContext& c) {
  const serial::SerialPort& port = c.link.port;
  if (!port.IsOpen() && port.Disconnected()) {
    c.link.AwaitingDevice = true;
    const std::string report = ComName(c) + ": " + port.ErrorMessage();
    if (report != c.link.PortReport) {
      c.link.PortReport = report;
      ShowPortReport(c);
    }
  }
}

// Sleeps until a key comes or `max_ms` passed, and with `on_port` until a byte (as many
// as the port's wake count) comes.
void Sleep(LinkContext& c, int max_ms, bool on_port = true) {
  serial::SerialPort& port = c.link.port;
  // A key that nobody takes would end every keyboard wait at once; then sleep on the
  // port alone.
  if (c.kit.keyboard.KeyWaiting()) {
    port.WaitReadable(max_ms);
    return;
  }
  const int fd = port.Descriptor();
  if (on_port && fd >= 0) {
    const std::array<int, 1> wake = {fd};
    c.kit.keyboard.WaitForInput(max_ms, wake);
  } else {
    c.kit.keyboard.WaitForInput(max_ms);
  }
}

// Sleeps for one empty poll: until a byte or a key comes, or the poll's time is up.
void EmptyPoll(LinkContext& c) {
  Sleep(c, kPollMilliseconds);
}

// While it lives, the port wakes a wait only once `count` bytes have come; then once a
// byte.
class WakeCount {
 public:
  explicit WakeCount(serial::SerialPort& port) : port_(port) {}
  ~WakeCount() { port_.SetWakeCount(1); }
  WakeCount(const WakeCount&) = delete;
  WakeCount& operator=(const WakeCount&) = delete;
  void Set(int count) { port_.SetWakeCount(count); }

 private:
  serial::SerialPort& port_;
};

// Microseconds one byte takes on the wire at the port's rate (10 bits a byte).
std::int64_t ByteMicros(const LinkContext& c) {
  int baud = c.link.port.ActualBaud();
  if (baud <= 0) baud = uikit::RoundToInt(c.settings.BaudRate);
  if (baud <= 0) return kPollMilliseconds * 1000;
  return std::max<std::int64_t>(1, 10'000'000 / baud);
}

// Lets the rest of a reply in and throws it away, until the line has been quiet for a
// while (or 0.3 s have passed on a line that never stops).
void LetLineFallQuiet(LinkContext& c) {
  serial::SerialPort& port = c.link.port;
  if (!port.IsOpen()) return;
  const std::int64_t start = c.kit.clock.MonotonicMicros();
  while (port.WaitReadable(kQuietMilliseconds)) {
    while (port.BytesWaiting() > 0) c.link.Signs.Feed(static_cast<std::uint8_t>(port.ReadByte()));
    if (c.kit.clock.MonotonicMicros() - start > kQuietLimitMicros) break;
  }
}

// Throws away whatever waits in the receive buffer, reading it into the line's signs;
// says how many bytes there were.
int DiscardWaiting(LinkState& link) {
  int discarded = 0;
  while (link.port.BytesWaiting() > 0) {
    link.Signs.Feed(static_cast<std::uint8_t>(link.port.ReadByte()));
    ++discarded;
  }
  return discarded;
}

// Waits until no byte has come for kIdleMilliseconds (at most kIdleLimitMicros), taking
// what comes meanwhile.
void WaitForIdleLine(LinkContext& c) {
  serial::SerialPort& port = c.link.port;
  const std::int64_t start = c.kit.clock.MonotonicMicros();
  while (port.IsOpen() && port.WaitReadable(kIdleMilliseconds)) {
    DiscardWaiting(c.link);
    if (c.kit.clock.MonotonicMicros() - start > kIdleLimitMicros) break;
  }
}

// Sends mode 8 on an idle line and looks for its echo among whatever else comes; BusQuiet
// once it came back. Anything after it (an answer to mode 8) is thrown away.
void QuietTheBus(LinkContext& c, const decode::EcmProfile& ecm) {
  LinkState& link = c.link;
  WaitForIdleLine(c);
  const Frame quiet = QuietRequestFrame(ecm);
  SendFrame(c, quiet);
  std::size_t matched = 0;
  for (int n = 0; n < kQuietEchoSearch && matched < quiet.size(); ++n) {
    if (!WaitForByte(c)) break;
    const auto byte = static_cast<std::uint8_t>(link.port.ReadByte());
    matched = byte == quiet[matched] ? matched + 1 : (byte == quiet[0] ? 1 : 0);
  }
  link.WaitCounter = 0;
  link.BusQuiet = matched == quiet.size();
  if (link.BusQuiet) link.ResumeFrame = ResumeRequestFrame(ecm);
  DiscardWaiting(link);
}

}  // namespace

bool HandlesChatter(const LinkState& link, const decode::EcmProfile& ecm) {
  return ecm.BusChatter || (ecm.QuietId != 0 && link.ChatterSeen);
}

std::string DeviceForComPort(LinkState& link, int port) {
  if (port < 1 || port > 4) return {};
  const auto index = static_cast<std::size_t>(port - 1);
  if (!link.ComDevices[index].empty()) return link.ComDevices[index];
  // A device that went away has left the list; wait for it under its own name rather
  // than take whatever is listed n-th now.
  if (link.AwaitingDevice && !link.FoundDevices[index].empty()) return link.FoundDevices[index];
  link.FoundDevices[index] = serial::SerialDeviceForPort(port, link.ComDevices, link.DeviceRoots);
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
    } else if (!link.port.Open(device, uikit::RoundToInt(c.settings.BaudRate), link.DeviceRoots) ||
               !link.port.SetCarrierCheck(false)) {
      if (link.AwaitingDevice && link.port.Error() == serial::SerialError::kNotFound) {
        report = name + ": " + device + " was disconnected: waiting for it to come back";
      } else {
        report = name + ": " + link.port.ErrorMessage();
      }
    } else {
      link.AwaitingDevice = false;
      link.BusQuiet = false;  // a new port: the ECM is asked afresh
    }
  }
  link.PortReport = report;
  ShowPortReport(c);
  return report.empty();
}

void ClosePort(LinkState& link) {
  ReleaseBus(link);
  link.port.Close();
}

void ReleaseBus(LinkState& link) {
  if (!link.BusQuiet) return;
  link.BusQuiet = false;
  if (!link.port.IsOpen()) return;
  for (std::uint8_t byte : link.ResumeFrame) link.port.WriteByte(byte);
}

void SendByte(LinkContext& c, float value) {
  c.link.port.WriteByte(uikit::RoundToInt(value) & 0xFF);
  NoteDisconnect(c);
}

void SendFrame(LinkContext& c, std::span<const std::uint8_t> frame) {
  c.link.port.WriteBytes(frame);
  NoteDisconnect(c);
}

void DrainOneByte(LinkContext& c) {
  if (Offline(c)) return;
  serial::SerialPort& port = c.link.port;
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

bool WaitForBytes(LinkContext& c, int due) {
  LinkState& link = c.link;
  serial::SerialPort& port = link.port;
  os::Clock& clock = c.kit.clock;
  WakeCount wake(port);
  link.WaitCounter = 0;
  int had = port.Buffered();
  bool looked = false;  // the first short look on the port
  bool rested = false;  // slept off the port since the last byte came
  for (;;) {
    if (c.PollKeys) c.PollKeys();
    const int waiting = port.TakeIn();
    if (waiting >= due) {
      link.WaitCounter = 0;
      return true;
    }
    if (waiting > had) {
      link.WaitCounter = 0;
      had = waiting;
      rested = false;
    }
    if (link.WaitCounter >= kPollsPerByte) {
      link.WaitCounter = kPollsPerByte + 1;
      NoteDisconnect(c);
      return false;
    }
    const int missing = due - waiting;
    const std::int64_t budget_ms = kPollsPerByte - static_cast<std::int64_t>(link.WaitCounter);
    const std::int64_t before = clock.MonotonicMicros();
    const std::int64_t rest_ms = (missing - kTailBytes) * ByteMicros(c) / 1000;
    std::int64_t asked_ms = 0;
    if (looked && !rested && rest_ms >= 1) {
      // The reply is on its way at the wire's pace: sleep off the port while all but its
      // last few bytes come, so that the kernel does not wake the wait for each of them.
      asked_ms = std::min({rest_ms, kLongestRestMs, budget_ms});
      Sleep(c, static_cast<int>(asked_ms), false);
      rested = true;
    } else {
      // On the port until all the bytes due are in (a reply that comes at once, the last
      // few of one at the wire's pace), a key comes, or the time they take has passed.
      wake.Set(missing);
      const std::int64_t due_ms = (missing * ByteMicros(c) + 999) / 1000 + kRestMarginMs;
      const std::int64_t look_ms = looked ? due_ms : std::min(due_ms, kFirstLookMs);
      asked_ms = std::min({look_ms, kLongestRestMs, budget_ms});
      Sleep(c, static_cast<int>(asked_ms));
      looked = true;
    }
    // Every millisecond without a byte counts as one empty poll, and every sleep as one
    // at least, but a sleep counts no longer than it was asked to last: on a busy machine
    // the process may get the processor back long after, while the bytes it slept through
    // are still on their way through the kernel's own workers. That time is not the ECM's
    // silence.
    const std::int64_t slept_ms = (clock.MonotonicMicros() - before) / 1000;
    link.WaitCounter += static_cast<float>(
        std::clamp<std::int64_t>(slept_ms, 1, std::max<std::int64_t>(1, asked_ms)));
  }
}

void ClearLineForRequest(LinkContext& c, const decode::EcmProfile& ecm) {
  LinkState& link = c.link;
  // Nothing that came before the request is its reply; on a chatty line, bytes there mean
  // the other modules talk again.
  const bool chatter_came = DiscardWaiting(link) > 0;
  // Only other modules' frames count: a late echo or line noise is no reason for mode 8.
  if (ecm.QuietId != 0 && link.Signs.Chatter() != ChatterKind::kNone) link.ChatterSeen = true;
  if (HandlesChatter(link, ecm)) {
    if (chatter_came) link.BusQuiet = false;
    if (!link.BusQuiet && link.port.IsOpen()) QuietTheBus(c, ecm);
  }
}

void RunExchange(LinkContext& c) {
  LinkState& link = c.link;
  link.LinkStatus = kLinkGood;
  link.ReplyBytes = 0;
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
  ReplyReader reader(frame, h, decode::kRawByteCount, /*link_test_rule=*/test_mode);
  LinkTestView link_test_view(c.kit);
  ChecksumLineView checksum_line_view(c.kit);
  ExchangeView& view = test_mode ? static_cast<ExchangeView&>(link_test_view)
                                 : static_cast<ExchangeView&>(checksum_line_view);

  ClearLineForRequest(c, *ecm);
  view.RequestSending(frame);
  SendFrame(c, frame);

  ReplyReader::State state = reader.Current();
  while (!state.Finished()) {
    // The bytes that came are read first, also those before a time-out: they say whether
    // it came in the header or the data.
    const bool came = WaitForBytes(c, reader.BytesDue());
    while (!state.Finished() && link.port.BytesWaiting() > 0) {
      const ReplyReader::State awaited = state;
      // A byte is waiting, so ReadByte gives 0..255.
      const auto byte = static_cast<std::uint8_t>(link.port.ReadByte());
      ++link.ReplyBytes;
      state = reader.Feed(byte);
      // The bytes before the header may be another kind of talk (a 160-baud stream).
      if (awaited.phase == ReplyReader::Phase::kHeader) link.Signs.Feed(byte);
      view.ByteReceived(byte, awaited, state);
    }
    if (!came && !state.Finished()) {
      if (HandlesChatter(link, *ecm)) link.BusQuiet = false;
      ReopenPort(c);
      link.LinkStatus = state.phase == ReplyReader::Phase::kHeader ? kEchoTimeOut : kDataTimeOut;
      return;
    }
  }

  // Stray bytes alone are noise: chatter that came back shows before the next request.
  const bool good = state.phase == ReplyReader::Phase::kGoodChecksum;
  if (HandlesChatter(link, *ecm) && !good) link.BusQuiet = false;
  if (!good) {
    ReopenPort(c);
    link.LinkStatus = kChecksumMismatch;
  } else {
    link.Signs.GoodReply();
    if (test_mode) link.LinksToGo -= 1;
  }
  view.Outcome(state.phase);
  view.Checksums(reader.ExpectedChecksum(), reader.ReceivedChecksum());

  // Whatever the verdict: an abandoned reply leaves zeros.
  const std::span<const std::uint8_t> pack = reader.Pack();
  for (std::size_t n = 1; n <= pack.size(); ++n) c.ValueTable[n] = static_cast<float>(pack[n - 1]);
}

}  // namespace gmecm::link
