#pragma once
// Reads the reply to one ALDL request, one byte at a time. Bytes in, state out: the
// reader does no I/O and knows no clock, so it is the same against the port, a capture
// file or a fuzzer. What a byte that does not come means (an echo or header time-out, a
// data time-out) is for the caller to decide from the state the reader is in.
//
// A reply as the PC reads it is the echo of the request (the one wire carries both
// directions), the ECM's three-byte header (ID, length, mode), the data pack and a
// checksum byte. The header count is echo and header together: 7 for ECM 165, 8 for
// ECM 730 and '93 LT1. The checksum covers the last three header bytes and the data pack
// (ChecksumOfSum of their sum).
//
// The three-byte header must be the one the request calls for: the request's message ID,
// the length byte of a reply of this data length (0x56 plus the data length: mode, data
// and checksum after 0x55) and the request's mode. Line noise and other modules' frames
// may come between the echo and the reply: the reader passes over every byte that does
// not begin that header (StrayCount) and reads the reply from the header on. A reply
// shifted by noise may pass the checksum by chance, but is never read shifted. The search
// is bounded by the reply's own length: once more stray bytes than that have come, the
// reply ends as kBadHeader. The echo is not checked.
//
// With the link-test rule, a first echo byte that is not the request's message ID
// abandons the reply at once: it counts as a checksum failure, its received checksum
// reads as kAbandonedChecksum and its pack as zeros.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace gmecm::link {

class ReplyReader {
 public:
  // In order: a reply moves only forward through these, and one of the last four ends it.
  enum class Phase {
    kHeader,        // waiting for echo or header byte `byte` (stray bytes leave it there)
    kData,          // waiting for data byte `byte`; byte data length + 1 is the checksum
    kGoodChecksum,  // complete, the checksum agrees
    kBadChecksum,   // complete, the checksum does not agree
    kBadHeader,     // no header the request calls for within the stray-byte bound
    kAbandoned,     // the link-test rule ended it at the first echo byte
  };
  struct State {
    Phase phase = Phase::kHeader;
    int byte = 1;  // the byte awaited, counted from 1 within its phase; 0 once finished

    bool Finished() const { return phase != Phase::kHeader && phase != Phase::kData; }
    friend bool operator==(const State&, const State&) = default;
  };

  // The received checksum of an abandoned reply (shown as 64), which no expected checksum
  // of an abandoned reply can be: its summed bytes never came and read as zeros.
  static constexpr int kAbandonedChecksum = 100;

  // `request`: the frame sent (its first byte is the message ID the link-test rule and the
  // header look for, its third the mode the header repeats); `header_count`: bytes before the data
  // pack, at least 4 (the echoed ID and the three-byte header); `data_length`: bytes in the data
  // pack, 0 or more. Throws std::invalid_argument for a request shorter than three bytes or counts
  // out of range.
  ReplyReader(std::span<const std::uint8_t> request, int header_count, int data_length,
              bool link_test_rule);

  // Takes the next byte of the reply and says what is awaited now. A finished reply takes
  // no more bytes: the state stays as it is and the byte is not kept. While the header is
  // sought, a stray byte may send the state back to an earlier header byte.
  State Feed(std::uint8_t byte);
  State Current() const { return state_; }
  // The fewest bytes that can still finish the reply (stray bytes would add to them): the
  // rest of the header, the data pack and the checksum; 0 once finished. A caller waits
  // for this many before it reads on.
  int BytesDue() const;

  int HeaderCount() const { return header_count_; }
  int DataLength() const { return data_length_; }
  // The header the reply must carry: ID, length byte, mode.
  std::span<const std::uint8_t, 3> ExpectedHeader() const { return expected_header_; }

  // The bytes taken, in the order they came, stray bytes included.
  std::span<const std::uint8_t> Received() const { return taken_; }
  // Bytes passed over between the echo and the header, and how many may be.
  int StrayCount() const { return stray_count_; }
  int MaxStrayBytes() const;
  // Echo and header, HeaderCount() bytes; the data pack, DataLength() bytes; stray bytes
  // left out. Bytes that have not come (yet) read as 0.
  std::span<const std::uint8_t> Header() const {
    return std::span<const std::uint8_t>(reply_).first(static_cast<std::size_t>(header_count_));
  }
  std::span<const std::uint8_t> Pack() const {
    return std::span<const std::uint8_t>(reply_).subspan(static_cast<std::size_t>(header_count_),
                                                         static_cast<std::size_t>(data_length_));
  }
  // The checksum the last three header bytes and the pack call for, and the one that came
  // (0 before it came, kAbandonedChecksum for an abandoned reply).
  int ExpectedChecksum() const;
  int ReceivedChecksum() const;

 private:
  std::uint8_t id_;
  std::array<std::uint8_t, 3> expected_header_{};
  int header_count_;
  int data_length_;
  bool link_test_rule_;
  void FindHeader(std::uint8_t byte);

  std::vector<std::uint8_t> reply_;  // header, pack and checksum, zero until received
  std::vector<std::uint8_t> taken_;  // every byte taken
  int stray_count_ = 0;
  State state_;
};

}  // namespace gmecm::link
