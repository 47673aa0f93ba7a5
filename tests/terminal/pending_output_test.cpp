#include "terminal/pending_output.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace gmecm::terminal {
namespace {

// A terminal that takes `per_write` bytes and then nothing (EAGAIN) until it is read; 0: a
// terminal that takes nothing.
class SlowSink final : public OutputSink {
 public:
  explicit SlowSink(std::size_t per_write) : per_write_(per_write), room_(per_write) {}
  long Take(std::string_view bytes) override {
    if (gone_) return -1;
    const std::size_t n = std::min(room_, bytes.size());
    got_.append(bytes.substr(0, n));
    room_ -= n;
    return static_cast<long>(n);
  }
  bool WaitWritable(int) override {
    Read();
    return room_ > 0 && !gone_;
  }
  // The reader takes what was written: room for `per_write` bytes again.
  void Read() { room_ = per_write_; }
  const std::string& Got() const { return got_; }
  void SetPerWrite(std::size_t n) { per_write_ = room_ = n; }
  void GoAway() { gone_ = true; }

 private:
  std::size_t per_write_;
  std::size_t room_;
  std::string got_;
  bool gone_ = false;
};

// Flushes until nothing waits, the terminal read between writes.
void Drain(PendingOutput& out, SlowSink& sink) {
  for (int i = 0; i < 100'000 && out.Pending(); ++i) {
    sink.Read();
    EXPECT_TRUE(out.Flush());
  }
}

// Whether a terminal that was sent `bytes` stands between sequences.
bool EndsBetween(std::string_view bytes) {
  SequenceTracker tracker;
  tracker.Feed(bytes);
  return tracker.Between();
}

// Screen-update bytes of every kind a terminal is sent: cursor moves, colours, the line
// drawing character set, UTF-8 text (box lines, braille), a title (OSC, BEL) and a picture
// (DCS, ended by ST).
const std::string kUpdate =
    "\x1b[3;4Hhello\x1b[38;5;11m\x1b[44m\xe2\x94\x80\xe2\x94\x80\x1b(0qq\x1b(B"
    "\x1b]2;gmecm\x07\xe2\xa0\x92\xc3\xa9\x1bPq#0;2;0;0;0#0!20~-\x1b\\\x1b[39;49m\x1b[25;1H";

const std::size_t kPerWrite[] = {0, 1, 2, 3, 5, 64, 100'000};

TEST(SequenceTracker, KnowsWhenTheTerminalStandsBetweenSequences) {
  struct Case {
    std::string bytes;
    bool between;
  };
  const Case cases[] = {
      {"", true},
      {"abc", true},
      {"\x1b", false},
      {"\x1b[", false},
      {"\x1b[38;5;1", false},
      {"\x1b[38;5;1m", true},
      {"\x1b(", false},
      {"\x1b(B", true},
      {"\x1b"
       "7",
       true},           // save cursor
      {"\xe2", false},  // the first byte of a box line
      {"\xe2\x94", false},
      {"\xe2\x94\x80", true},
      {"\xf0\x9f\x98", false},
      {"\xf0\x9f\x98\x80", true},
      {"\x1b]2;title", false},
      {"\x1b]2;title\x07", true},
      {"\x1bPq#0;2;0;0;0#0!20~", false},  // a sixel picture
      {"\x1bPq#0!20~\x1b", false},
      {"\x1bPq#0!20~\x1b\\", true},
      {"\x1b_Gf=100;AAAA\x1b\\", true},  // a kitty picture
      {"\x1b[1;2\x18", true},            // CAN cancels
      {"\x1b]2;t\x1b[1m", true},         // ESC ends the string and starts a sequence
      {"\x1b[1\n;2", false},             // a control byte inside is carried out
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EndsBetween(c.bytes), c.between) << testing::PrintToString(c.bytes);
  }
  SequenceTracker tracker;
  tracker.Feed("\x1b[12");
  EXPECT_EQ(tracker.Completion(";40Hxyz"), 4U);
  EXPECT_EQ(tracker.Completion(";4"), 2U) << "unfinished: all of it";
  tracker.Feed(";40H");
  EXPECT_EQ(tracker.Completion("xyz"), 0U);
}

TEST(PendingOutput, EverythingArrivesInOrderWhateverTheTerminalTakesAtATime) {
  for (const std::size_t per_write : kPerWrite) {
    SCOPED_TRACE(testing::Message() << per_write << " bytes a write");
    SlowSink sink(per_write);
    PendingOutput out(sink);
    out.Append(kUpdate);
    EXPECT_TRUE(out.Flush());
    out.Append("\a");
    EXPECT_EQ(out.HeldBytes(), kUpdate.size() + 1 - sink.Got().size());
    Drain(out, sink);
    if (per_write == 0) {
      EXPECT_TRUE(out.Pending());
      EXPECT_EQ(sink.Got(), "");
      EXPECT_EQ(out.PassedTotal(), 0U);
      EXPECT_FALSE(out.FlushWithin(50)) << "a terminal that takes nothing is not waited for";
      continue;
    }
    EXPECT_FALSE(out.Pending());
    EXPECT_EQ(sink.Got(), kUpdate + "\a");
    EXPECT_EQ(out.PassedTotal(), out.AppendedTotal());
  }
}

TEST(PendingOutput, AWaitingFrameIsReplacedByANewerOneAndAStartedOneIsFinished) {
  const std::string first = "\x1bPq#1!640~\x1b\\";
  const std::string second = "\x1bPq#2!640~\x1b\\";
  const std::string third = "\x1bPq#3!640~\x1b\\";
  for (const std::size_t per_write : kPerWrite) {
    if (per_write == 0) continue;
    SCOPED_TRACE(testing::Message() << per_write << " bytes a write");
    SlowSink sink(0);
    PendingOutput out(sink);
    out.Append("\x1b[H");
    out.Offer(first);  // waits behind the appended bytes the terminal has not taken
    out.Offer(second);
    EXPECT_EQ(out.HeldBytes(), 3 + second.size()) << "one frame held, not two";
    sink.SetPerWrite(per_write);
    EXPECT_TRUE(out.Flush());
    const bool started = sink.Got().size() > 3;
    // Bytes that must go wait, unless all that went is what came before the frame, or all.
    EXPECT_EQ(out.Waiting(), sink.Got().size() != 3 && sink.Got().size() < 3 + second.size());
    out.Offer(third);
    Drain(out, sink);
    EXPECT_EQ(sink.Got(), "\x1b[H" + (started ? second : std::string()) + third);
    EXPECT_TRUE(EndsBetween(sink.Got()));

    // Taken down before it starts, a picture never goes.
    sink.SetPerWrite(0);
    out.Offer(first);
    EXPECT_TRUE(out.Pending());
    EXPECT_FALSE(out.Waiting());
    out.Withdraw();
    EXPECT_FALSE(out.Pending());
    sink.SetPerWrite(per_write);
    Drain(out, sink);
    EXPECT_TRUE(sink.Got().ends_with(third));
  }
}

TEST(PendingOutput, DroppingWhatWaitsFinishesTheSequenceInProgressAndNothingMore) {
  const std::string frame = kUpdate + kUpdate;
  for (const std::size_t per_write : kPerWrite) {
    for (int flushes = 0; flushes < 40; ++flushes) {
      SCOPED_TRACE(testing::Message() << per_write << " bytes a write, " << flushes << " flushes");
      SlowSink sink(per_write);
      PendingOutput out(sink);
      out.Append(frame);
      out.Offer("\x1bPq#1!640~\x1b\\");
      for (int i = 0; i < flushes; ++i) out.Flush();
      const std::size_t before = sink.Got().size();
      out.DropUnstarted();
      sink.SetPerWrite(1);
      Drain(out, sink);
      const std::string& got = sink.Got();
      EXPECT_TRUE(EndsBetween(got)) << testing::PrintToString(got);
      if (got.size() <= frame.size()) {
        EXPECT_EQ(got, frame.substr(0, got.size()));
      }
      if (EndsBetween(got.substr(0, before))) {
        EXPECT_EQ(got.size(), before) << "nothing more than the sequence in progress";
      }
      EXPECT_EQ(out.PassedTotal(), out.AppendedTotal());
      out.Append("\x1b[?1000l");
      Drain(out, sink);
      EXPECT_TRUE(sink.Got().ends_with("\x1b[?1000l")) << "what comes after still goes";
    }
  }
}

TEST(PendingOutput, AGoneTerminalDropsWhatWaitsAndWhatComes) {
  SlowSink sink(4);
  PendingOutput out(sink);
  out.Append(kUpdate);
  EXPECT_TRUE(out.Flush());
  sink.GoAway();
  EXPECT_FALSE(out.Flush());
  EXPECT_TRUE(out.Gone());
  EXPECT_FALSE(out.Pending());
  out.Append("more");
  out.Offer("frame");
  EXPECT_FALSE(out.Pending());
  EXPECT_FALSE(out.FlushWithin(1000));
  EXPECT_EQ(sink.Got(), kUpdate.substr(0, 4));
}

}  // namespace
}  // namespace gmecm::terminal
