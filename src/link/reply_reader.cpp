#include "link/reply_reader.hpp"

#include <stdexcept>

#include "link/frame.hpp"

namespace gmecm::link {

ReplyReader::ReplyReader(std::span<const std::uint8_t> request, int header_count, int data_length,
                         bool link_test_rule)
    : id_(request.empty() ? 0 : request.front()),
      header_count_(header_count),
      data_length_(data_length),
      link_test_rule_(link_test_rule) {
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
  reply_[received_++] = byte;
  if (state_.phase == Phase::kHeader) {
    if (link_test_rule_ && state_.byte == 1 && byte != id_) {
      state_ = {Phase::kAbandoned, 0};
    } else if (const int k = state_.byte - (header_count_ - 2);
               k >= 0 && byte != expected_header_[static_cast<std::size_t>(k)]) {
      state_ = {Phase::kBadHeader, 0};
    } else if (state_.byte < header_count_) {
      ++state_.byte;
    } else {
      state_ = {Phase::kData, 1};
    }
  } else if (state_.byte <= data_length_) {
    ++state_.byte;
  } else {
    const bool good = ExpectedChecksum() == ReceivedChecksum();
    state_ = {good ? Phase::kGoodChecksum : Phase::kBadChecksum, 0};
  }
  return state_;
}

int ReplyReader::ExpectedChecksum() const {
  const auto h = static_cast<std::size_t>(header_count_);
  long sum = reply_[h - 3] + reply_[h - 2] + reply_[h - 1];
  for (std::uint8_t b : Pack()) sum += b;
  return ChecksumOfSum(sum);
}

int ReplyReader::ReceivedChecksum() const {
  if (state_.phase == Phase::kAbandoned) return kAbandonedChecksum;
  return reply_.back();
}

}  // namespace gmecm::link
