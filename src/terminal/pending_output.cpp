/*
 * Queues terminal output and hands it to a sink that takes what it can without waiting. Bytes move
 * from held_ to the sink in Flush, which feeds what was really taken to the sequence tracker; an
 * offered frame joins held_ once its first bytes are taken. The tracker's state then tells
 * DropUnstarted where the stream can be cut. The code at the end obtains the non-blocking
 * descriptor such a sink writes to.
 */
#include "terminal/pending_output.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>

namespace gmecm::terminal {
namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kCan = 0x18;
constexpr unsigned char kSub = 0x1A;

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

long FdSink::Take(std::string_view bytes) {
  for (;;) {
    const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    // A short write is normal here; the caller keeps the rest and offers it again.
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;
  }
}

bool FdSink::WaitWritable(int max_ms) {
  pollfd fd{fd_, POLLOUT, 0};
  // poll takes a negative timeout as no limit, so it is raised to 0. An error or hang-up also
  // counts as ready, and the next write then reports it.
  const int ready = poll(&fd, 1, std::max(max_ms, 0));
  // A signal on the way: the caller looks again with what is left of its time.
  return ready > 0 || (ready < 0 && errno == EINTR);
}

// ---------------------------------------------------------------------------------------

void SequenceTracker::Step(State& state, int& utf8_left, unsigned char byte) {
  // The state comes in by reference so that Feed can advance the real one and Completion a copy.
  switch (state) {
    case State::kUtf8:
      if ((byte & 0xC0) == 0x80) {
        if (--utf8_left == 0) state = State::kGround;
        return;
      }
      // Leaving the switch instead of returning lets an ESC or a new lead byte that cuts a
      // character short be recognised below.
      state = State::kGround;  // a broken character: the byte starts afresh
      break;
    case State::kEscape:
      if (byte == '[') {
        state = State::kCsi;
      } else if (byte == 'P' || byte == ']' || byte == '_' || byte == '^' || byte == 'X') {
        state = State::kString;
      } else if (byte >= 0x20 && byte <= 0x2F) {
        state = State::kEscapeIntermediate;
      } else if ((byte >= 0x30 && byte <= 0x7E) || byte == kCan || byte == kSub) {
        state = State::kGround;
      }
      return;  // another control byte is carried out inside the sequence
    case State::kEscapeIntermediate:
      if ((byte >= 0x30 && byte <= 0x7E) || byte == kCan || byte == kSub) state = State::kGround;
      if (byte == kEsc) state = State::kEscape;
      return;
    case State::kCsi:
      if ((byte >= 0x40 && byte <= 0x7E) || byte == kCan || byte == kSub) state = State::kGround;
      if (byte == kEsc) state = State::kEscape;
      return;
    case State::kString:
      if (byte == kBel || byte == kCan || byte == kSub) state = State::kGround;
      if (byte == kEsc) state = State::kStringEscape;
      return;
    case State::kStringEscape:
      if (byte == '\\') {
        state = State::kGround;
        return;
      }
      state = State::kEscape;  // the string ends there and an escape sequence begins
      // The byte is replayed as the one after ESC: in a string, ESC followed by '[' ends in kCsi.
      // The state is already kEscape, so this recurses once.
      Step(state, utf8_left, byte);
      return;
    case State::kGround:
      break;
  }
  if (byte == kEsc) {
    state = State::kEscape;
  } else if (byte >= 0xC2 && byte <= 0xF4) {
    state = State::kUtf8;
    // The count is of continuation bytes still to come: a lead byte of 0xE2 expects 2.
    utf8_left = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
  }
}

void SequenceTracker::Feed(std::string_view bytes) {
  for (const char c : bytes) Step(state_, utf8_left_, static_cast<unsigned char>(c));
}

std::size_t SequenceTracker::Completion(std::string_view next) const {
  State state = state_;
  int utf8_left = utf8_left_;
  std::size_t count = 0;
  // After "\x1b[3" was sent, a next of "1mAB" gives 2: the 'm' ends the sequence and the text
  // behind it is not counted.
  while (state != State::kGround && count < next.size()) {
    Step(state, utf8_left, static_cast<unsigned char>(next[count]));
    ++count;
  }
  return count;
}

// ---------------------------------------------------------------------------------------

void PendingOutput::Append(std::string_view bytes) {
  if (gone_ || bytes.empty()) return;
  held_.append(bytes);
  appended_total_ += bytes.size();
}

void PendingOutput::Offer(std::string frame) {
  // Once the terminal is gone nothing is accepted or counted, so Pending stays false.
  if (gone_) return;
  frame_ = std::move(frame);
  has_frame_ = true;
}

void PendingOutput::Withdraw() {
  frame_.clear();
  has_frame_ = false;
}

bool PendingOutput::Flush() {
  while (!gone_) {
    // The frame gets its turn when the held bytes are out, so it cannot land in the middle of an
    // appended update.
    if (sent_ == held_.size()) {
      held_.clear();
      sent_ = 0;
      if (!has_frame_) return true;
      // The frame starts once a byte of it goes: from then on all of it goes.
      const long taken = sink_.Take(frame_);
      if (taken < 0) return Lose();
      // Not one byte went, so the frame stays in frame_ and can still be replaced or withdrawn.
      if (taken == 0) return true;
      held_ = std::move(frame_);
      frame_.clear();
      has_frame_ = false;
      // The whole frame is counted as appended before its first part is counted as passed, which
      // keeps the passed total from overtaking the appended one.
      appended_total_ += held_.size();
      Passed(std::string_view(held_).substr(0, static_cast<std::size_t>(taken)));
      continue;
    }
    const std::string_view rest = std::string_view(held_).substr(sent_);
    const long taken = sink_.Take(rest);
    if (taken < 0) return Lose();
    if (taken == 0) return true;
    Passed(rest.substr(0, static_cast<std::size_t>(taken)));
  }
  return false;
}

void PendingOutput::Passed(std::string_view bytes) {
  tracker_.Feed(bytes);
  sent_ += bytes.size();
  passed_total_ += bytes.size();
}

bool PendingOutput::Lose() {
  gone_ = true;
  // Dropped bytes count as passed, so whoever compares the totals does not wait for them forever.
  passed_total_ += held_.size() - sent_;
  held_.clear();
  sent_ = 0;
  Withdraw();
  return false;
}

bool PendingOutput::FlushWithin(int max_ms) {
  const std::int64_t end = SteadyMs() + max_ms;
  for (;;) {
    if (!Flush()) return false;
    if (!Pending()) return true;
    const std::int64_t left = end - SteadyMs();
    // WaitWritable may return early after a signal; the time left is worked out again on the next
    // turn, so interruptions do not extend the limit.
    if (left <= 0 || !sink_.WaitWritable(static_cast<int>(left))) {
      Flush();
      return !Pending();
    }
  }
}

void PendingOutput::DropUnstarted() {
  const std::string_view rest = std::string_view(held_).substr(sent_);
  // If the terminal has "\x1b[3" and "1mAB" waits, "1m" is kept and "AB" dropped. Between
  // sequences nothing is kept; a sequence that does not finish in the waiting bytes keeps them
  // all.
  const std::size_t keep = tracker_.Completion(rest);
  passed_total_ += rest.size() - keep;
  held_.erase(sent_ + keep);
  Withdraw();
}

// ---------------------------------------------------------------------------------------

int OpenNonBlocking(int fd) {
  const int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  char name[256];
  // Opening the device by name gives an open file with its own status flags, which a duplicate
  // would share. The path under /proc covers a terminal whose name cannot be found or opened.
  if (ttyname_r(fd, name, sizeof name) == 0) {
    const int opened = ::open(name, flags);
    if (opened >= 0) return opened;
  }
  const std::string by_number = "/proc/self/fd/" + std::to_string(fd);
  return ::open(by_number.c_str(), flags);
}

NonBlockingOutput::NonBlockingOutput(int fd) : fd_(OpenNonBlocking(fd)) {
  if (fd_.valid()) return;
  // No new open file of the terminal: the one it shares with the input becomes
  // non-blocking until this goes.
  fd_ = os::UniqueFd(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  shared_flags_ = fd_.valid() ? fcntl(fd_.get(), F_GETFL) : -1;
  if (shared_flags_ >= 0) fcntl(fd_.get(), F_SETFL, shared_flags_ | O_NONBLOCK);
}

NonBlockingOutput::NonBlockingOutput(NonBlockingOutput&& other) noexcept
    : fd_(std::move(other.fd_)), shared_flags_(std::exchange(other.shared_flags_, -1)) {}

NonBlockingOutput& NonBlockingOutput::operator=(NonBlockingOutput&& other) noexcept {
  if (this != &other) {
    // This needs the old descriptor, so it comes before fd_ is replaced. The source's flags are
    // exchanged for -1, so its destructor does not reset the file still in use here.
    PutFlagsBack();
    fd_ = std::move(other.fd_);
    shared_flags_ = std::exchange(other.shared_flags_, -1);
  }
  return *this;
}

void NonBlockingOutput::PutFlagsBack() {
  // Exchanging the flags for -1 makes a second call do nothing.
  if (shared_flags_ >= 0) fcntl(fd_.get(), F_SETFL, std::exchange(shared_flags_, -1));
}

}  // namespace gmecm::terminal
