/*
 * Files reply bytes by position. The constructor derives the header to look for and sizes the
 * zeroed reply buffer; Feed then stores the echo, passes later header bytes to FindHeader, and
 * stores the pack and checksum before judging them. Stray bytes go to the list of bytes taken and
 * are counted, but get no place in the reply buffer.
 */
#include "link/reply_reader.hpp"

#include <algorithm>
#include <stdexcept>

#include "link/frame.hpp"

namespace gmecm::link {

ReplyReader::ReplyReader(std::span<const std::uint8_t> request, int header_count, int data_length,
                         bool link_test_rule)
    : id_(request.empty() ? 0 : request.front()),
      header_count_(header_count),
      data_length_(data_length),
      link_test_rule_(link_test_rule) {
  // The initialiser accepts an empty request so that this check can throw; reading request[2]
  // below depends on it.
  if (request.size() < 3) throw std::invalid_argument("ReplyReader: a request without a mode");
  if (header_count < 4) throw std::invalid_argument("ReplyReader: fewer than 4 header bytes");
  if (data_length < 0) throw std::invalid_argument("ReplyReader: a negative data length");
  // Length byte: 0x55 plus mode, data and checksum.
  expected_header_ = {id_, static_cast<std::uint8_t>((0x56 + data_length) & 0xFF), request[2]};
  reply_.assign(static_cast<std::size_t>(header_count) + static_cast<std::size_t>(data_length) + 1,
                0);
}

ReplyReader::State ReplyReader::Feed(std::uint8_t byte) {
  if (state_.Finished()) return state_;
  taken_.push_back(byte);
  const int echo_count = header_count_ - 3;
  if (state_.phase == Phase::kHeader && state_.byte <= echo_count) {
    reply_[static_cast<std::size_t>(state_.byte - 1)] = byte;
    if (link_test_rule_ && state_.byte == 1 && byte != id_) {
      state_ = {Phase::kAbandoned, 0};
    } else {
      ++state_.byte;
    }
  } else if (state_.phase == Phase::kHeader) {
    FindHeader(byte);
  } else {
    // Byte data length + 1 lands in the last element, where ReceivedChecksum reads it, so it must
    // be stored before the comparison below.
    reply_[static_cast<std::size_t>(header_count_ + state_.byte - 1)] = byte;
    if (state_.byte <= data_length_) {
      ++state_.byte;
    } else {
      const bool good = ExpectedChecksum() == ReceivedChecksum();
      state_ = {good ? Phase::kGoodChecksum : Phase::kBadChecksum, 0};
    }
  }
  return state_;
}

void ReplyReader::FindHeader(std::uint8_t byte) {
  const auto echo_count = static_cast<std::size_t>(header_count_ - 3);
  // The header bytes matched so far are the expected header's first `matched`; with this
  // byte, the candidate is those and it. Whatever comes before the longest end of the
  // candidate that still begins the header is noise.
  const auto matched = static_cast<std::size_t>(state_.byte) - echo_count - 1;
  std::array<std::uint8_t, 3> candidate{};
  for (std::size_t i = 0; i < matched; ++i) candidate[i] = expected_header_[i];
  candidate[matched] = byte;
  const std::size_t length = matched + 1;
  std::size_t start = 0;
  // With F4 5E 03 expected and F4 matched, a second F4 makes the candidate F4 F4: start 0 fails,
  // start 1 fits, so one byte is stray and the new F4 still counts as the header's first. When
  // nothing fits, start reaches length and all of the candidate is stray.
  while (start < length &&
         !std::equal(candidate.begin() + static_cast<long>(start),
                     candidate.begin() + static_cast<long>(length), expected_header_.begin()))
    ++start;
  stray_count_ += static_cast<int>(start);
  // For 8 data bytes the bound is 12, so a thirteenth stray byte ends the search.
  if (stray_count_ > MaxStrayBytes()) {
    state_ = {Phase::kBadHeader, 0};
    return;
  }
  const std::size_t kept = length - start;
  for (std::size_t i = 0; i < kept; ++i) reply_[echo_count + i] = expected_header_[i];
  state_ = kept == 3 ? State{Phase::kData, 1}
                     : State{Phase::kHeader, static_cast<int>(echo_count + kept) + 1};
}

int ReplyReader::BytesDue() const {
  switch (state_.phase) {
    case Phase::kHeader:
      // The awaited byte itself is still due, hence the first + 1; the last is the checksum. With
      // 23 header and 8 data bytes, a new reader needs 32.
      return header_count_ - state_.byte + 1 + data_length_ + 1;
    case Phase::kData:
      return data_length_ + 1 - state_.byte + 1;
    default:
      return 0;
  }
}

int ReplyReader::MaxStrayBytes() const {
  return 3 + data_length_ + 1;
}

int ReplyReader::ExpectedChecksum() const {
  const auto h = static_cast<std::size_t>(header_count_);
  long sum = reply_[h - 3] + reply_[h - 2] + reply_[h - 1];
  for (std::uint8_t b : Pack()) sum += b;
  return ChecksumOfSum(sum);
}

int ReplyReader::ReceivedChecksum() const {
  // The buffer's last byte is still 0 here and would equal the expected checksum of an all-zero
  // sum, making the abandoned reply look good.
  if (state_.phase == Phase::kAbandoned) return kAbandonedChecksum;
  return reply_.back();
}

}  // namespace gmecm::link
