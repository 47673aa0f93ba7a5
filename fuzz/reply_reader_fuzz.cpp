// Feeds arbitrary bytes to a reply reader and checks it against a reading of its own: the
// state moves forward one byte at a time (within the header it may go back while looking
// for it), the reply is read from the first header after the echo that the request calls
// for, within the stray-byte bound, a finished reply has taken exactly the bytes its shape
// and the stray bytes call for, the bytes it shows are the ones that came, and
// its checksum verdict agrees with a sum worked out here.
//
// Input: one flag byte, then the reply. Flag bits 0-1 pick the shape: 1 ECM 165, 2 ECM 730,
// 3 '93 LT1 (their request, header count and the 63-byte pack), 0 a shape of its own on the
// ECM 730 request, whose header count (4-31) and data length (0-127) are the next two
// bytes; bit 2 turns the link-test rule on. The seeds in fuzz/corpus/reply_reader_fuzz/
// are written that way.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "decode/ecm_profile.hpp"
#include "link/reply_reader.hpp"

namespace {

using gmecm::link::ReplyReader;
using Phase = ReplyReader::Phase;

void Check(bool ok) {
  if (!ok) std::abort();
}

// Where a state stands in the reply: the byte it waits for, counted over the whole reply,
// or one past its end once finished.
long Position(ReplyReader::State s, int header_count, int data_length) {
  switch (s.phase) {
    case Phase::kHeader:
      Check(s.byte >= 1 && s.byte <= header_count);
      return s.byte;
    case Phase::kData:
      Check(s.byte >= 1 && s.byte <= data_length + 1);
      return header_count + s.byte;
    default:
      Check(s.byte == 0);
      return header_count + data_length + 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> in(data, size);
  if (in.empty()) return 0;
  const std::uint8_t flags = in[0];
  in = in.subspan(1);
  const int shape = flags & 3;
  const gmecm::decode::EcmProfile& ecm =
      *gmecm::decode::FindEcmProfile(static_cast<float>(shape == 0 ? 2 : shape));
  const std::span<const std::uint8_t> request = ecm.DataRequest;
  int header_count = ecm.EchoCount, data_length = 63;
  if (shape == 0) {
    if (in.size() < 2) return 0;
    header_count = 4 + in[0] % 28;
    data_length = in[1] % 128;
    in = in.subspan(2);
  }
  const bool rule = (flags & 4) != 0;
  ReplyReader reader(request, header_count, data_length, rule);
  // ID, length byte (0x55 plus mode, data and checksum), mode.
  const std::uint8_t header[3] = {request[0], static_cast<std::uint8_t>(0x56 + data_length),
                                  request[2]};
  const auto h = static_cast<std::size_t>(header_count);
  const auto d = static_cast<std::size_t>(data_length);

  const std::size_t echo = h - 3;
  const auto max_stray = static_cast<std::size_t>(reader.MaxStrayBytes());
  Check(max_stray == 3 + d + 1);

  ReplyReader::State state = reader.Current();
  Check(state == ReplyReader::State{});
  std::size_t fed = 0;
  for (const std::uint8_t byte : in) {
    const ReplyReader::State before = state;
    state = reader.Feed(byte);
    ++fed;
    Check(state == reader.Current());
    const long was = Position(before, header_count, data_length);
    const long now = Position(state, header_count, data_length);
    if (before.Finished()) {
      Check(state == before);
      continue;
    }
    if (state.phase == Phase::kAbandoned) {
      Check(rule && fed == 1 && byte != request[0]);
    } else if (state.phase == Phase::kBadHeader) {
      Check(was > static_cast<long>(echo));
    } else if (state.Finished()) {
      Check(before.phase == Phase::kData && now == was + 1);
    } else if (was > static_cast<long>(echo) && before.phase == Phase::kHeader) {
      // Looking for the header: any header byte next, or the data once it is whole.
      Check(now > static_cast<long>(echo) && now <= static_cast<long>(h) + 1);
    } else {
      Check(now == was + 1);
    }
  }

  // The reading of our own: the header is the first one after the echo, unless more than
  // the stray-byte bound comes before it.
  const std::span<const std::uint8_t> taken = reader.Received();
  const std::span<const std::uint8_t> shown_header = reader.Header();
  const std::span<const std::uint8_t> pack = reader.Pack();
  Check(shown_header.size() == h && pack.size() == d);
  Check(taken.size() <= in.size());
  for (std::size_t i = 0; i < taken.size(); ++i) Check(taken[i] == in[i]);
  std::size_t found = in.size();
  for (std::size_t j = echo; j + 3 <= in.size() && j - echo <= max_stray; ++j) {
    if (in[j] == header[0] && in[j + 1] == header[1] && in[j + 2] == header[2]) {
      found = j;
      break;
    }
  }
  const bool abandoned = rule && !in.empty() && in[0] != request[0];
  Check((state.phase == Phase::kAbandoned) == abandoned);
  if (abandoned) {
    Check(taken.size() == 1);
    Check(reader.ReceivedChecksum() == ReplyReader::kAbandonedChecksum);
    Check(reader.ExpectedChecksum() == 0);
    for (const std::uint8_t b : pack) Check(b == 0);
    return 0;
  }
  for (std::size_t i = 0; i < echo; ++i) Check(shown_header[i] == (i < in.size() ? in[i] : 0));
  if (found == in.size()) {
    // No header yet: still looking, or the bound is passed.
    for (const std::uint8_t b : pack) Check(b == 0);
    if (state.phase == Phase::kBadHeader) {
      // A header begun and broken off passes over up to three bytes at once.
      const auto stray = static_cast<std::size_t>(reader.StrayCount());
      Check(stray > max_stray && stray <= max_stray + 3);
      Check(taken.size() >= echo + max_stray + 1 && taken.size() <= echo + max_stray + 3);
      Check(reader.ReceivedChecksum() == 0);
    } else {
      Check(state.phase == Phase::kHeader && taken.size() == in.size());
      Check(static_cast<std::size_t>(reader.StrayCount()) <= max_stray);
    }
    return 0;
  }
  Check(static_cast<std::size_t>(reader.StrayCount()) == found - echo);
  for (std::size_t i = 0; i < 3; ++i) Check(shown_header[echo + i] == header[i]);
  const std::size_t reply_end = found + 3 + d + 1;  // one past the checksum
  for (std::size_t i = 0; i < d; ++i)
    Check(pack[i] == (found + 3 + i < taken.size() ? in[found + 3 + i] : 0));
  if (in.size() < reply_end) {
    // Still waiting: every byte was taken, and the state says which one comes next.
    Check(!state.Finished() && taken.size() == in.size());
    Check(Position(state, header_count, data_length) ==
          static_cast<long>(h + in.size() - found - 3) + 1);
    return 0;
  }
  Check(taken.size() == reply_end);
  long sum = 0;
  for (std::size_t i = found; i < reply_end - 1; ++i) sum += in[i];
  const int expected = static_cast<int>((256 - sum % 256) % 256);
  Check(reader.ExpectedChecksum() == expected);
  Check(reader.ReceivedChecksum() == in[reply_end - 1]);
  Check(state.phase ==
        (expected == in[reply_end - 1] ? Phase::kGoodChecksum : Phase::kBadChecksum));
  return 0;
}
