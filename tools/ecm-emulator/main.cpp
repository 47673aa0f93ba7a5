// ecm-emulator: a virtual GM engine computer on a pseudo-terminal (see --help).
#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "ecm.hpp"
#include "options.hpp"
#include "wire.hpp"

namespace ecm_emulator {
namespace {

// Idle bus traffic of a real '93 LT1 F-body: a poll of the ECM and two other modules'
// frames, each summing to 0. Mode 8 to the ECM (F4 56 08 AE) quiets them.
const std::vector<Bytes> kLt1ChatterFrames = {
    {0xF0, 0x56, 0xF4, 0xC6},
    {0x90, 0x5A, 0x25, 0x00, 0x40, 0x5C, 0xFF, 0x56},
    {0x0A, 0x58, 0x95, 0x03, 0xA5, 0x61},
    {0x90, 0x5A, 0x26, 0x00, 0x40, 0x5C, 0xFF, 0x55},
};

// The Corvette's central control module (CCM, ID F1) on a 730 car, as GM's data stream
// for it (A173) describes it: its presence poll F0 56 F1 C9 and its message 0, 36 data
// bytes (length byte 0x7A): ignition on, key in, doors shut, English units, the fuel
// level at 12.0 gallons. Mode 8 to the CCM (F1 56 08 B1) quiets it, mode 9 (F1 56 09 B0)
// lets it talk again; the ECM 730 itself has no such modes.
constexpr std::uint8_t kCcmId = 0xF1;
Bytes CcmMessage() {
  Bytes frame = {kCcmId, 0x7A, 0x01};
  Bytes data(36, 0x00);
  data[0] = 0x08;  // FEDS fuel enable
  data[1] = 0x08;  // key in ignition
  data[3] = 0x03;  // ignition 1 and 3 present
  data[8] = 120;   // unfiltered fuel level, 0.1 gallon
  frame.insert(frame.end(), data.begin(), data.end());
  frame.push_back(Checksum(frame.data(), frame.size()));
  return frame;
}
const std::vector<Bytes> k730ChatterFrames = {{0xF0, 0x56, 0xF1, 0xC9}, CcmMessage()};

const std::vector<Bytes>& ChatterFrames(EcmKind ecm) {
  return ecm == EcmKind::k730 ? k730ChatterFrames : kLt1ChatterFrames;
}
// The module that mode 8 and 9 address: on the 730 the CCM, elsewhere the ECM.
std::uint8_t ChatterMasterId(EcmKind ecm) {
  return ecm == EcmKind::k730 ? kCcmId : MessageId(ecm);
}

// A 1227165 without the 10k resistor across ALDL pins A and B sends its 25-word list at
// 160 baud and never listens: a real frame (One-ders/GM-OBD1, red-220911.cap) over and
// over. GM's 160-baud code starts every bit cell of 6.25 ms by pulling the line low,
// briefly for a 0 and for most of the cell for a 1; a frame is 9 ones (the sync), then per
// word a 0 and its 8 bits, the highest first. At 8192 baud a short pulse reads as one
// byte with its low bits clear (0xF0) and a long one as a break, a 0x00.
const Bytes k160BaudFrame = {0x24, 0x1e, 0xa1, 0x5a, 0xa8, 0x00, 0x00, 0x28, 0x14,
                             0x80, 0x5f, 0x00, 0x00, 0x20, 0x00, 0x00, 0x67, 0xd4,
                             0x03, 0x80, 0x00, 0x0a, 0x95, 0x00, 0x78};
constexpr std::int64_t k160BaudBitNs = 6'250'000;
constexpr std::uint8_t kShortPulse = 0xF0;
constexpr std::uint8_t kLongPulse = 0x00;

std::vector<bool> SlowStreamBits() {
  std::vector<bool> bits(9, true);
  for (std::uint8_t word : k160BaudFrame) {
    bits.push_back(false);
    for (int bit = 7; bit >= 0; --bit) bits.push_back(((word >> bit) & 1) != 0);
  }
  return bits;
}

// Line noise: none of these is a message ID.
constexpr std::array<std::uint8_t, 5> kNoise = {0x00, 0xFF, 0x7E, 0x01, 0xAA};

// A request left unfinished this long is forgotten.
constexpr std::int64_t kStaleRequestNs = 50'000'000;
// Time for the program to read the last reply before the device goes away.
constexpr std::int64_t kHangupGraceNs = 50'000'000;

class Emulator {
 public:
  Emulator(const Options& o, int signal_fd)
      : o_(o),
        signal_fd_(signal_fd),
        id_(MessageId(o.ecm)),
        wire_(o.baud, o.timing, o.link_path, o.path_file),
        reader_(id_),
        master_reader_(ChatterMasterId(o.ecm)),
        chatter_on_(o.chatter_ms > 0),
        slow_bits_(o.slow_stream ? SlowStreamBits() : std::vector<bool>{}) {}

  bool Configure(std::string& error) {
    if (!packs_.Configure(o_, error) || !codes_.Configure(o_, error)) return false;
    if (!o_.memory_file.empty() && !memory_.Load(o_.memory_file, o_.memory_base, error))
      return false;
    return wire_.Open(error);
  }

  // Serves until a signal ends it or the device goes away for good.
  int Run() {
    start_ns_ = next_pulse_ns_ = NowNs();
    for (;;) {
      const std::int64_t now = NowNs();
      std::int64_t deadline = -1;
      if (reader_.Pending()) deadline = last_rx_ns_ + kStaleRequestNs;
      if (!slow_bits_.empty() && (deadline < 0 || next_pulse_ns_ < deadline))
        deadline = next_pulse_ns_;
      if (chatter_on_) {
        const std::int64_t due = wire_.LastActivityNs() + o_.chatter_ms * 1'000'000LL;
        if (deadline < 0 || due < deadline) deadline = due;
      } else if (ResumesByItself()) {
        const std::int64_t due = last_request_ns_ + o_.chatter_resume_ms * 1'000'000LL;
        if (deadline < 0 || due < deadline) deadline = due;
      }
      int timeout = -1;
      if (deadline >= 0)
        timeout = deadline <= now ? 0 : static_cast<int>((deadline - now) / 1'000'000 + 1);

      pollfd fds[2] = {{wire_.Descriptor(), POLLIN, 0}, {signal_fd_, POLLIN, 0}};
      const int ready = poll(fds, 2, timeout);
      if (ready < 0 && errno != EINTR) return 1;
      if (fds[1].revents != 0) return 0;
      if ((fds[0].revents & POLLIN) != 0) {
        if (!Receive()) NobodyThere();
      } else if ((fds[0].revents & (POLLHUP | POLLERR)) != 0) {
        NobodyThere();
      }
      if (done_) return 0;
      Timers();
    }
  }

 private:
  // The program has the device closed: wait for it to open it again.
  void NobodyThere() {
    reader_.Clear();
    poll(nullptr, 0, 2);
  }

  bool Receive() {
    std::uint8_t buf[256];
    const ssize_t n = read(wire_.Descriptor(), buf, sizeof buf);
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    const int device = wire_.Descriptor();
    // After a hang-up the rest of what the old device received is gone with it.
    for (ssize_t i = 0; i < n && !done_ && wire_.Descriptor() == device; ++i) {
      if (o_.echo) wire_.Send(buf[i]);
      last_rx_ns_ = NowNs();
      wire_.NoteActivity();
      if (o_.slow_stream) continue;  // it never listens
      if (auto frame = reader_.Push(buf[i])) Handle(*frame);
      if (master_reader_.Id() != id_)
        if (auto frame = master_reader_.Push(buf[i])) HandleMaster(*frame);
    }
    return true;
  }

  // Chatter quieted by mode 8 comes back by itself once nobody has polled for a while.
  bool ResumesByItself() const {
    return !chatter_on_ && o_.chatter_ms > 0 && o_.chatter_resume_ms > 0;
  }

  // A frame to the module that leads the chatter where that is not the ECM (the 730's
  // CCM): mode 8 and 9 alone mean anything to it here.
  void HandleMaster(const Bytes& request) {
    if (o_.verbose) std::fprintf(stderr, "request: %s\n", HexLine(request).c_str());
    last_request_ns_ = NowNs();
    if (KindOf(request) == RequestKind::kQuiet) chatter_on_ = false;
    if (KindOf(request) == RequestKind::kResume) chatter_on_ = o_.chatter_ms > 0;
  }

  // The next pulse of the 160-baud stream, once its bit cell has come.
  void SendPulse(std::int64_t now) {
    if (slow_bits_.empty() || now < next_pulse_ns_) return;
    wire_.Send(slow_bits_[slow_next_] ? kLongPulse : kShortPulse);
    slow_next_ = (slow_next_ + 1) % slow_bits_.size();
    next_pulse_ns_ += k160BaudBitNs;
    // Running late (a busy machine) does not bunch the pulses up.
    if (next_pulse_ns_ < now) next_pulse_ns_ = now + k160BaudBitNs;
  }

  void Timers() {
    const std::int64_t now = NowNs();
    SendPulse(now);
    if (ResumesByItself() && now - last_request_ns_ >= o_.chatter_resume_ms * 1'000'000LL) {
      if (o_.verbose) std::fprintf(stderr, "chatter resumes\n");
      chatter_on_ = true;
    }
    if (reader_.Pending() && now - last_rx_ns_ >= kStaleRequestNs) reader_.Clear();
    if (chatter_on_ && !reader_.Pending() &&
        now - wire_.LastActivityNs() >= o_.chatter_ms * 1'000'000LL) {
      const std::vector<Bytes>& frames = ChatterFrames(o_.ecm);
      const Bytes& frame = frames[chatter_next_ % frames.size()];
      chatter_next_ = (chatter_next_ + 1) % frames.size();
      if (o_.verbose) std::fprintf(stderr, "chatter: %s\n", HexLine(frame).c_str());
      for (std::uint8_t b : frame) wire_.Send(b);
    }
  }

  void Handle(const Bytes& request) {
    if (o_.verbose) std::fprintf(stderr, "request: %s\n", HexLine(request).c_str());
    last_request_ns_ = NowNs();
    Bytes reply;
    switch (KindOf(request)) {
      case RequestKind::kQuiet:
        if (master_reader_.Id() == id_) chatter_on_ = false;
        return;
      case RequestKind::kResume:
        if (master_reader_.Id() == id_) chatter_on_ = o_.chatter_ms > 0;
        return;
      case RequestKind::kOther:
        return;
      case RequestKind::kDataPack: {
        Pack pack = packs_.Next(static_cast<double>(NowNs() - start_ns_) / 1e9 * o_.time_scale);
        codes_.Apply(pack);
        reply = DataPackReply(id_, pack);
        break;
      }
      case RequestKind::kClearCodes:
        // The ECM 165 has no mode 10; its ID never reaches here with one.
        if (o_.no_clear) return;
        codes_.Clear();
        reply = request;
        break;
      case RequestKind::kMemory:
        reply = MemoryReply(id_, request, memory_);
        break;
    }
    if (o_.silent) return;
    ++replies_;
    ++replies_on_device_;
    if (o_.bad_checksum_every > 0 && replies_ % o_.bad_checksum_every == 0)
      reply.back() = static_cast<std::uint8_t>(reply.back() + 1);
    if (o_.truncate.Hits(replies_) && static_cast<std::size_t>(o_.truncate.value) < reply.size())
      reply.resize(static_cast<std::size_t>(o_.truncate.value));
    if (o_.drop_byte.Hits(replies_) && static_cast<std::size_t>(o_.drop_byte.value) <= reply.size())
      reply.erase(reply.begin() + (o_.drop_byte.value - 1));

    wire_.Pause(o_.turnaround_ms);
    if (o_.stray_bytes.Hits(replies_))
      for (int i = 0; i < o_.stray_bytes.value; ++i)
        wire_.Send(kNoise[static_cast<std::size_t>(i) % kNoise.size()]);
    for (std::uint8_t b : reply) {
      if (o_.drip_ms > 0 && !Drip()) return;
      wire_.Send(b);
    }
    if (o_.verbose) std::fprintf(stderr, "reply %ld: %s\n", replies_, HexLine(reply).c_str());

    if (o_.hangup_after > 0 && replies_on_device_ >= o_.hangup_after) Hangup();
  }

  // The pause before a dripped reply byte; a signal ends the emulator at once instead.
  bool Drip() {
    pollfd p{signal_fd_, POLLIN, 0};
    if (poll(&p, 1, o_.drip_ms) > 0) {
      done_ = true;
      return false;
    }
    return true;
  }

  void Hangup() {
    SleepUntilNs(NowNs() + kHangupGraceNs);
    if (o_.verbose) std::fprintf(stderr, "hang-up\n");
    wire_.Close();
    reader_.Clear();
    replies_on_device_ = 0;
    if (o_.reopen_after_ms < 0) {
      done_ = true;
      return;
    }
    // Away for a while; a signal still ends the emulator at once.
    pollfd p{signal_fd_, POLLIN, 0};
    if (poll(&p, 1, o_.reopen_after_ms) > 0) {
      done_ = true;
      return;
    }
    std::string error;
    if (!wire_.Open(error)) {
      std::fprintf(stderr, "ecm-emulator: %s\n", error.c_str());
      done_ = true;
    }
  }

  const Options& o_;
  int signal_fd_;
  std::uint8_t id_;
  Wire wire_;
  FrameReader reader_;
  FrameReader master_reader_;  // frames to the module that leads the chatter
  PackSource packs_;
  MalfunctionCodes codes_;
  Memory memory_;
  bool chatter_on_;
  std::size_t chatter_next_ = 0;
  std::vector<bool> slow_bits_;  // the 160-baud frame's bits; empty without --160-baud
  std::size_t slow_next_ = 0;
  std::int64_t next_pulse_ns_ = 0;
  long replies_ = 0;
  long replies_on_device_ = 0;
  std::int64_t start_ns_ = 0;
  std::int64_t last_rx_ns_ = 0;
  std::int64_t last_request_ns_ = 0;
  bool done_ = false;
};

}  // namespace
}  // namespace ecm_emulator

int main(int argc, char** argv) {
  using namespace ecm_emulator;
  std::string error;
  const auto options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "ecm-emulator: %s\nTry 'ecm-emulator --help'.\n", error.c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }
  if (options->list_codes) {
    std::fputs(CodeList(options->ecm).c_str(), stdout);
    return 0;
  }
  // Ending signals arrive as a readable descriptor, so that the link is removed on the way
  // out and no handler runs in the middle of a reply.
  sigset_t ending;
  sigemptyset(&ending);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, s);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const int signal_fd = signalfd(-1, &ending, SFD_CLOEXEC);
  if (signal_fd < 0) {
    std::perror("ecm-emulator: signalfd");
    return 1;
  }
  if (options->dump_seconds > 0) {
    // The drive's packs without a line, as fast as they are made.
    PackSource packs;
    if (!packs.Configure(*options, error)) {
      std::fprintf(stderr, "ecm-emulator: %s\n", error.c_str());
      return 1;
    }
    MalfunctionCodes codes;
    if (!codes.Configure(*options, error)) {
      std::fprintf(stderr, "ecm-emulator: %s\n", error.c_str());
      return 1;
    }
    const long steps = std::lround(options->dump_seconds * 10);
    for (long step = 0; step <= steps; ++step) {
      const double seconds = static_cast<double>(step) / 10;
      Pack pack = packs.Next(seconds);
      codes.Apply(pack);
      std::printf("%.1f %s\n", seconds, HexLine(Bytes(pack.begin(), pack.end())).c_str());
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  Emulator emulator(*options, signal_fd);
  if (!emulator.Configure(error)) {
    std::fprintf(stderr, "ecm-emulator: %s\n", error.c_str());
    return 1;
  }
  return emulator.Run();
}
