#pragma once
// What an exchange shows while it runs. The exchange does the I/O and hands each event to
// a view: the request about to go out, every reply byte with the reader's state, the
// verdict on a finished reply and its checksums. A time-out shows nothing.
//
// - LinkTestView (LinkVerified not 1, the link-test screen's exchanges and any other run
//   before the link is made): row 19 the request and the echo and header bytes as they
//   come, row 20 the data pack's heading, rows 21-22 the first 19 data bytes, row 25 the
//   verdict (two tones with "LINKED OK"), row 24 the checksum line. The bytes run on from
//   wherever the cursor is; the port's problems on row 23 leave the cursor there.
// - ChecksumLineView (normal mode): the checksum line on row 24 alone.

#include <cstdint>

#include "link/frame.hpp"
#include "link/reply_reader.hpp"
#include "uikit/kit.hpp"

namespace gmecm::link {

class ExchangeView {
 public:
  virtual ~ExchangeView() = default;

  // Before the request's bytes go out.
  virtual void RequestSending(const Frame& frame) = 0;
  // After each reply byte: the byte, the state the reader was in when it came (what it
  // was awaited as) and the state it is in now.
  virtual void ByteReceived(std::uint8_t byte, ReplyReader::State awaited,
                            ReplyReader::State now) = 0;
  // How a finished reply ended (kGoodChecksum, kBadChecksum or kAbandoned); after a
  // failure this comes once the port has been reset.
  virtual void Outcome(ReplyReader::Phase verdict) = 0;
  // The checksum the reply called for and the one it carried; the last event.
  virtual void Checksums(int expected, int received) = 0;
};

class ChecksumLineView : public ExchangeView {
 public:
  explicit ChecksumLineView(uikit::Kit& kit) : kit_(kit) {}

  void RequestSending(const Frame&) override {}
  void ByteReceived(std::uint8_t, ReplyReader::State, ReplyReader::State) override {}
  void Outcome(ReplyReader::Phase) override {}
  void Checksums(int expected, int received) override;

 private:
  uikit::Kit& kit_;
};

class LinkTestView : public ExchangeView {
 public:
  explicit LinkTestView(uikit::Kit& kit) : kit_(kit) {}

  void RequestSending(const Frame& frame) override;
  void ByteReceived(std::uint8_t byte, ReplyReader::State awaited, ReplyReader::State now) override;
  void Outcome(ReplyReader::Phase verdict) override;
  void Checksums(int expected, int received) override;

 private:
  uikit::Kit& kit_;
};

}  // namespace gmecm::link
