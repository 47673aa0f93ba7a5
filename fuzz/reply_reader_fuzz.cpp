// Feeds arbitrary bytes to a reply reader and checks it against a reading of its own: the
// state moves forward one byte at a time and never back, a finished reply has taken
// exactly the bytes its shape calls for, a reply ends at the first header byte that is
// not the request's, the bytes it shows are the ones that came, and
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
  const std::size_t whole = h + d + 1;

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
    // One byte forward, or finished: at the checksum, at a wrong header byte, or abandoned
    // at the first echo byte.
    if (state.phase == Phase::kAbandoned) {
      Check(rule && fed == 1 && byte != request[0]);
    } else if (state.phase == Phase::kBadHeader) {
      const long k = was - (header_count - 3) - 1;
      Check(before.phase == Phase::kHeader && k >= 0 && k < 3);
      Check(byte != header[static_cast<std::size_t>(k)]);
    } else if (state.Finished()) {
      Check(fed == whole);
    } else {
      Check(now == was + 1);
    }
    Check(now > was);
  }

  const std::span<const std::uint8_t> taken = reader.Received();
  const std::span<const std::uint8_t> shown_header = reader.Header();
  const std::span<const std::uint8_t> pack = reader.Pack();
  Check(shown_header.size() == h && pack.size() == d);
  Check(taken.size() <= whole && taken.size() <= in.size());
  for (std::size_t i = 0; i < taken.size(); ++i) Check(taken[i] == in[i]);
  for (std::size_t i = 0; i < h; ++i) Check(shown_header[i] == (i < taken.size() ? in[i] : 0));

  if (state.phase != Phase::kAbandoned)
    for (std::size_t i = 0; i < d; ++i) Check(pack[i] == (h + i < taken.size() ? in[h + i] : 0));

  switch (state.phase) {
    case Phase::kAbandoned:
      Check(taken.size() == 1);
      Check(reader.ReceivedChecksum() == ReplyReader::kAbandonedChecksum);
      Check(reader.ExpectedChecksum() == 0);
      for (const std::uint8_t b : pack) Check(b == 0);
      break;
    case Phase::kBadHeader:
      Check(taken.size() > h - 3 && taken.size() <= h);
      Check(reader.ReceivedChecksum() == 0);
      break;
    case Phase::kGoodChecksum:
    case Phase::kBadChecksum: {
      Check(taken.size() == whole);
      for (std::size_t i = 0; i < 3; ++i) Check(in[h - 3 + i] == header[i]);
      long sum = 0;
      for (std::size_t i = h - 3; i < h + d; ++i) sum += in[i];
      const int expected = static_cast<int>((256 - sum % 256) % 256);
      Check(reader.ExpectedChecksum() == expected);
      Check(reader.ReceivedChecksum() == in[whole - 1]);
      Check((state.phase == Phase::kGoodChecksum) == (expected == in[whole - 1]));
      break;
    }
    default:
      // Still waiting: every byte was taken, and the state says which one comes next.
      Check(taken.size() == in.size() && in.size() < whole);
      Check(Position(state, header_count, data_length) == static_cast<long>(in.size()) + 1);
      break;
  }
  return 0;
}
