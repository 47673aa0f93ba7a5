#pragma once
// Terminal output that never waits for the terminal. A terminal that reads slower than the
// program writes (a stalled ssh link, a slow console) must not stop the program: what it
// cannot take yet waits here, and the caller draws no new frame while anything waits, so
// what finally goes out is the latest state, never a queue of old frames.
//
// Bytes are held in two kinds:
//   Append  bytes that must all arrive, in order: a screen update computed against what the
//           terminal was sent before (ncurses' changes), a bell, mode switches.
//   Offer   a whole frame that stands alone (a picture that does not depend on what the
//           terminal shows): it waits until the appended bytes are out and is replaced by a
//           newer frame offered before it started going out.
// Once a byte of something went out, all of it goes: the terminal is never left inside an
// escape sequence, a control string or a UTF-8 character. DropUnstarted (when the screen is
// left anyway) keeps only what completes the sequence the terminal is in the middle of.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "os/unique_fd.hpp"

namespace gmecm::terminal {

// Where the bytes go.
class OutputSink {
 public:
  virtual ~OutputSink() = default;
  // Takes what it can of `bytes` without waiting: how many it took (0: none now), or -1
  // when the terminal is gone for good.
  virtual long Take(std::string_view bytes) = 0;
  // Waits up to `max_ms` until it can take bytes again; false when it cannot in that time.
  virtual bool WaitWritable(int max_ms) = 0;
};

// A descriptor opened non-blocking.
class FdSink final : public OutputSink {
 public:
  explicit FdSink(int fd) : fd_(fd) {}
  void Use(int fd) { fd_ = fd; }
  long Take(std::string_view bytes) override;
  bool WaitWritable(int max_ms) override;

 private:
  int fd_;
};

// Follows a terminal's parser over the bytes it was sent: whether it stands between
// sequences, or inside an escape sequence, a control string (DCS, OSC, APC, PM, SOS: sixel
// and kitty pictures are such strings) or a UTF-8 character.
class SequenceTracker {
 public:
  void Feed(std::string_view bytes);
  bool Between() const { return state_ == State::kGround; }
  // How many leading bytes of `next` finish the sequence in progress (0 when between
  // sequences; all of `next` when it does not finish there).
  std::size_t Completion(std::string_view next) const;

 private:
  enum class State { kGround, kUtf8, kEscape, kEscapeIntermediate, kCsi, kString, kStringEscape };
  static void Step(State& state, int& utf8_left, unsigned char byte);
  State state_ = State::kGround;
  int utf8_left_ = 0;
};

class PendingOutput {
 public:
  explicit PendingOutput(OutputSink& sink) : sink_(sink) {}

  void Append(std::string_view bytes);
  void Offer(std::string frame);
  // Writes what the terminal takes now. False once the terminal is gone (what waits is
  // dropped, and so is everything given afterwards).
  bool Flush();
  // Flushes, waiting up to `max_ms` in all for the terminal to take everything; whether it
  // did.
  bool FlushWithin(int max_ms);
  void DropUnstarted();

  // Drops an offered frame that has not started (the picture is taken down).
  void Withdraw();

  bool Pending() const { return Waiting() || has_frame_; }
  // Appended bytes (or a started frame) wait: the terminal has not caught up with them.
  // Until they are out a presenter makes no frame; while only an offered frame waits, a
  // presenter of whole frames may offer a newer one.
  bool Waiting() const { return sent_ < held_.size(); }
  bool Gone() const { return gone_; }
  std::size_t HeldBytes() const { return held_.size() - sent_ + frame_.size(); }
  // Bytes appended (frames once they start) and bytes past (taken by the terminal or
  // dropped) since the start: something appended at AppendedTotal() n waits while
  // PassedTotal() < n.
  std::uint64_t AppendedTotal() const { return appended_total_; }
  std::uint64_t PassedTotal() const { return passed_total_; }

 private:
  void Passed(std::string_view bytes);  // the terminal took them
  bool Lose();                          // the terminal is gone
  OutputSink& sink_;
  std::string held_;  // bytes that must go out; those before sent_ went
  std::size_t sent_ = 0;
  std::string frame_;  // the frame offered last, not yet started
  bool has_frame_ = false;
  SequenceTracker tracker_;
  bool gone_ = false;
  std::uint64_t appended_total_ = 0;
  std::uint64_t passed_total_ = 0;
};

// A new open file of the terminal `fd` refers to, non-blocking and close-on-exec, so that
// the flag does not reach the input or the shell sharing `fd`'s open file; -1 when it
// cannot be opened.
int OpenNonBlocking(int fd);

// The descriptor the terminal's output goes by without ever blocking: a new open file of
// the terminal `fd` refers to (OpenNonBlocking), else, where there is none, a copy of `fd`
// whose open file, shared with the input and the shell, is non-blocking until this goes
// (its flags are put back then). Not valid when neither can be had.
class NonBlockingOutput {
 public:
  NonBlockingOutput() = default;
  explicit NonBlockingOutput(int fd);
  ~NonBlockingOutput() { PutFlagsBack(); }
  NonBlockingOutput(NonBlockingOutput&& other) noexcept;
  NonBlockingOutput& operator=(NonBlockingOutput&& other) noexcept;

  int get() const { return fd_.get(); }
  bool valid() const { return fd_.valid(); }

 private:
  void PutFlagsBack();
  os::UniqueFd fd_;
  int shared_flags_ = -1;  // the shared open file's flags to put back; -1: not shared
};

}  // namespace gmecm::terminal
