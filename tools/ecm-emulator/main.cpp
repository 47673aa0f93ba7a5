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
// frames, each summing to 0.
const std::vector<Bytes> kChatterFrames = {
    {0xF0, 0x56, 0xF4, 0xC6},
    {0x90, 0x5A, 0x25, 0x00, 0x40, 0x5C, 0xFF, 0x56},
    {0x0A, 0x58, 0x95, 0x03, 0xA5, 0x61},
    {0x90, 0x5A, 0x26, 0x00, 0x40, 0x5C, 0xFF, 0x55},
};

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
        chatter_on_(o.chatter_ms > 0) {}

  bool Configure(std::string& error) {
    if (!packs_.Configure(o_, error) || !codes_.Configure(o_, error)) return false;
    if (!o_.memory_file.empty() && !memory_.Load(o_.memory_file, o_.memory_base, error))
      return false;
    return wire_.Open(error);
  }

  // Serves until a signal ends it or the device goes away for good.
  int Run() {
    start_ns_ = NowNs();
    for (;;) {
      const std::int64_t now = NowNs();
      std::int64_t deadline = -1;
      if (reader_.Pending()) deadline = last_rx_ns_ + kStaleRequestNs;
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
      if (auto frame = reader_.Push(buf[i])) Handle(*frame);
    }
    return true;
  }

  // Chatter quieted by mode 8 comes back by itself once nobody has polled for a while.
  bool ResumesByItself() const {
    return !chatter_on_ && o_.chatter_ms > 0 && o_.chatter_resume_ms > 0;
  }

  void Timers() {
    const std::int64_t now = NowNs();
    if (ResumesByItself() && now - last_request_ns_ >= o_.chatter_resume_ms * 1'000'000LL) {
      if (o_.verbose) std::fprintf(stderr, "chatter resumes\n");
      chatter_on_ = true;
    }
    if (reader_.Pending() && now - last_rx_ns_ >= kStaleRequestNs) reader_.Clear();
    if (chatter_on_ && !reader_.Pending() &&
        now - wire_.LastActivityNs() >= o_.chatter_ms * 1'000'000LL) {
      const Bytes& frame = kChatterFrames[chatter_next_];
      chatter_next_ = (chatter_next_ + 1) % kChatterFrames.size();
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
        chatter_on_ = false;
        return;
      case RequestKind::kResume:
        chatter_on_ = o_.chatter_ms > 0;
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
  PackSource packs_;
  MalfunctionCodes codes_;
  Memory memory_;
  bool chatter_on_;
  std::size_t chatter_next_ = 0;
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
