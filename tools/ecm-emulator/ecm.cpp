/*
 * Turns the options into the packs, code bits and memory the virtual ECM answers with, and
 * received bytes into requests and replies. FrameReader::Push yields a whole frame, KindOf sorts
 * it, and DataPackReply or MemoryReply builds the answer. For a data pack the caller takes a Pack
 * from PackSource::Next and lets MalfunctionCodes::Apply set its bits before the reply is built,
 * because the checksum covers them. Both Configure methods must run before that for the options to
 * count.
 */
#include "ecm.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>

#include "code_table.hpp"

namespace ecm_emulator {

namespace {

// Data byte n (1..63) of a pack.
std::uint8_t& B(Pack& pack, int n) {
  return pack[static_cast<std::size_t>(n - 1)];
}

// Takes either case; -1 marks a character that is no digit, which ParseHexBytes tests for.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint8_t MessageId(EcmKind ecm) {
  return ecm == EcmKind::k165 ? 0x80 : 0xF4;
}

// For F4 57 01 00 the sum is 332, 332 % 256 = 76, and 256 - 76 = 180 = B4. The outer modulo turns
// the 256 of a sum that is already a multiple of 256 into 0.
std::uint8_t Checksum(const std::uint8_t* bytes, std::size_t count) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
  return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

bool SumsToZero(const Bytes& frame) {
  unsigned sum = 0;
  for (std::uint8_t b : frame) sum += b;
  return sum % 256 == 0;
}

// Separators may stand between bytes but not inside one: "F4 57" and "F457" pass, "F 4" and a lone
// last digit fail. Empty text succeeds with no bytes, so a caller that needs a certain number must
// check the size; on failure `out` keeps the bytes read so far.
bool ParseHexBytes(std::string_view text, Bytes& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == ',' || c == '-' || c == ':' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return false;
    const int hi = HexDigit(c), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

// Starts from a clean state. Without a pack, a script or the drive, packs_ stays empty and Next
// falls back to the idle pack.
bool PackSource::Configure(const Options& options, std::string& error) {
  ecm_ = options.ecm;
  drive_ = options.drive;
  drive_model_.reset();
  if (drive_)
    drive_model_ = std::make_unique<gmecm::sim::Drive>(options.fuel_error, options.fuel_error_right,
                                                       options.knock);
  packs_.clear();
  next_ = 0;
  auto add = [&](std::string_view hex, const std::string& where) {
    Bytes bytes;
    if (!ParseHexBytes(hex, bytes) || bytes.size() != kPackSize) {
      error = where + ": a pack is 63 hexadecimal bytes, found " +
              (bytes.empty() && !hex.empty() ? std::string("no hexadecimal bytes")
                                             : std::to_string(bytes.size()) + " bytes");
      return false;
    }
    Pack p{};
    std::copy(bytes.begin(), bytes.end(), p.begin());
    packs_.push_back(p);
    return true;
  };
  if (!options.pack_hex.empty()) return add(options.pack_hex, "--pack");
  if (!options.script_file.empty()) {
    std::ifstream in(options.script_file);
    if (!in) {
      error = "cannot read " + options.script_file;
      return false;
    }
    std::string line;
    // The counter also advances over skipped lines, so the number in an error message is the
    // line's place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
      const std::size_t first = line.find_first_not_of(" \t\r");
      if (first == std::string::npos || line[first] == '#') continue;
      if (!add(line, options.script_file + " line " + std::to_string(number))) return false;
    }
    if (packs_.empty()) {
      error = options.script_file + " holds no pack";
      return false;
    }
  }
  return true;
}

// The drive goes before stored packs. A single --pack repeats for good, because (0 + 1) % 1 is 0;
// a script starts over after its last line.
Pack PackSource::Next(double seconds) {
  if (drive_) return drive_model_->Next(ecm_, seconds);
  if (packs_.empty()) return IdlePack(ecm_);
  const Pack p = packs_[next_];
  next_ = (next_ + 1) % packs_.size();
  return p;
}

bool MalfunctionCodes::Configure(const Options& options, std::string& error) {
  set_ = {};
  sticky_ = {};
  const CodeTable& table = CodeTableOf(options.ecm);
  // Looks the code up in the ECM's table and sets its bit: a code at row 1, bit 3 sets 0x08 in
  // bits[1], which Apply puts into data byte kFirstFlagByte + 1. The table must not have more rows
  // than kFlagBytes.
  auto place = [&](int wanted, std::array<std::uint8_t, kFlagBytes>& bits) {
    for (std::size_t byte = 0; byte < table.bytes.size(); ++byte) {
      for (std::size_t bit = 0; bit < table.bytes[byte].size(); ++bit) {
        if (table.bytes[byte][bit].code != wanted) continue;
        bits[byte] |= static_cast<std::uint8_t>(1u << bit);
        return true;
      }
    }
    error = "the " + std::string(table.ecm_name) + " has no code " + std::to_string(wanted);
    return false;
  };
  for (int code : options.codes)
    if (!place(code, set_)) return false;
  for (int code : options.sticky)
    if (!place(code, sticky_)) return false;
  return true;
}

// ORs the bits in, so flags the pack already carries stay set.
void MalfunctionCodes::Apply(Pack& pack) const {
  for (std::size_t i = 0; i < set_.size(); ++i)
    B(pack, kFirstFlagByte + static_cast<int>(i)) |=
        static_cast<std::uint8_t>(set_[i] | sticky_[i]);
}

void MalfunctionCodes::Clear() {
  set_ = {};
}

std::string CodeList(EcmKind ecm) {
  const CodeTable& table = CodeTableOf(ecm);
  std::string list =
      std::string(table.ecm_name) + " malfunction codes (code, data byte, bit, fault):\n";
  // Searching the table once per number gives the list in code order instead of table order; 1 to
  // 99 is also the range ParseCodes accepts.
  for (int code = 1; code <= 99; ++code) {
    for (std::size_t byte = 0; byte < table.bytes.size(); ++byte) {
      for (std::size_t bit = 0; bit < table.bytes[byte].size(); ++bit) {
        if (table.bytes[byte][bit].code != code) continue;
        char line[96];
        std::snprintf(line, sizeof line, "  %2d  byte %d bit %zu  %.*s\n", code,
                      kFirstFlagByte + static_cast<int>(byte), bit,
                      static_cast<int>(table.bytes[byte][bit].words.size()),
                      table.bytes[byte][bit].words.data());
        list += line;
      }
    }
  }
  return list;
}

// Adding the high byte makes equal low bytes on different pages differ: address 0x0034 holds 34,
// address 0x1234 holds 46.
Memory::Memory() {
  for (unsigned a = 0; a < bytes_.size(); ++a)
    bytes_[a] = static_cast<std::uint8_t>((a + (a >> 8)) & 0xFF);
}

bool Memory::Load(const std::string& file, long base, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = "cannot read " + file;
    return false;
  }
  const Bytes image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Checked before anything is written, so a failed load leaves the old contents. The negative
  // test must come before the cast. 16 KiB at 0xC000 ends exactly at 65536 and fits.
  if (base < 0 || static_cast<std::size_t>(base) + image.size() > bytes_.size()) {
    error = file + " does not fit into 64 KiB at its base address";
    return false;
  }
  bytes_.fill(0xFF);
  std::copy(image.begin(), image.end(), bytes_.begin() + base);
  return true;
}

std::optional<Bytes> FrameReader::Push(std::uint8_t byte) {
  pending_.push_back(byte);
  for (;;) {
    if (pending_.empty()) return std::nullopt;
    if (pending_[0] != id_) {
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < 2) return std::nullopt;
    // 0x57 means 5 bytes. The result is signed because a byte below 0x52 gives a negative length,
    // which the next test rejects.
    const int length = pending_[1] - 0x52;
    // Requests are 4 (mode only), 5 (mode and one byte) or 20 (mode 3) bytes long.
    if (length != 4 && length != 5 && length != 20) {
      pending_.erase(pending_.begin());
      continue;
    }
    if (pending_.size() < static_cast<std::size_t>(length)) return std::nullopt;
    Bytes frame(pending_.begin(), pending_.begin() + length);
    // Drops just the first byte, not the whole candidate, since the real frame may start inside
    // it.
    if (!SumsToZero(frame)) {
      pending_.erase(pending_.begin());
      continue;
    }
    pending_.erase(pending_.begin(), pending_.begin() + length);
    return frame;
  }
}

// The size test guards frame[2]; kMemory is given for 20-byte frames alone, which MemoryReply
// relies on.
RequestKind KindOf(const Bytes& frame) {
  if (frame.size() < 4) return RequestKind::kOther;
  switch (frame[2]) {
    case 0x01:
      // Mode 1, message 0; the mode byte alone asks for the same.
      if (frame.size() == 4 || (frame.size() == 5 && frame[3] == 0x00))
        return RequestKind::kDataPack;
      return RequestKind::kOther;
    case 0x03:
      return frame.size() == 20 ? RequestKind::kMemory : RequestKind::kOther;
    case 0x08:
      return RequestKind::kQuiet;
    case 0x09:
      return RequestKind::kResume;
    case 0x0A:
      return frame.size() == 4 ? RequestKind::kClearCodes : RequestKind::kOther;
    default:
      return RequestKind::kOther;
  }
}

// The length byte is 0x52 + 67 = 0x95; the checksum goes last because it sums all that precedes
// it.
Bytes DataPackReply(std::uint8_t id, const Pack& pack) {
  Bytes reply;
  reply.reserve(3 + kPackSize + 1);
  reply.push_back(id);
  reply.push_back(static_cast<std::uint8_t>(0x52 + 3 + kPackSize + 1));
  reply.push_back(0x01);
  for (std::uint8_t b : pack) reply.push_back(b);
  reply.push_back(Checksum(reply.data(), reply.size()));
  return reply;
}

// The request must be 20 bytes long: address pairs fill bytes 3 to 18, the high byte first, so C0
// 10 reads address 0xC010.
Bytes MemoryReply(std::uint8_t id, const Bytes& request, const Memory& memory) {
  Bytes reply;
  reply.reserve(3 + 8 + 1);
  reply.push_back(id);
  reply.push_back(static_cast<std::uint8_t>(0x52 + 3 + 8 + 1));
  reply.push_back(0x03);
  for (std::size_t i = 0; i < 8; ++i) {
    const unsigned address = request[3 + 2 * i] * 256u + request[4 + 2 * i];
    reply.push_back(memory.At(address));
  }
  reply.push_back(Checksum(reply.data(), reply.size()));
  return reply;
}

std::string HexLine(const Bytes& bytes) {
  std::string out;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

}  // namespace ecm_emulator
