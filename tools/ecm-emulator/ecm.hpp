#pragma once
// What the virtual ECM knows and says: its message ID, its data packs (fixed, scripted
// or a simulated drive), its memory, and how it reads requests and builds replies.
// No I/O and no clock here: the caller passes the time.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "code_table.hpp"
#include "options.hpp"
#include "sim/drive.hpp"

namespace ecm_emulator {

using Bytes = std::vector<std::uint8_t>;
// The packs and the simulated drive (--drive, the idle pack) are the program's src/sim room,
// which the emulator links; its code table stays its own.
using gmecm::sim::ApplyEngine;
using gmecm::sim::DriveAt;
using gmecm::sim::DriveMoment;
using gmecm::sim::DrivePack;
using gmecm::sim::IdlePack;
using gmecm::sim::kPackSize;
using gmecm::sim::Pack;

// 0x80 for ECM 165, 0xF4 for ECM 730 and '93 LT1.
std::uint8_t MessageId(EcmKind ecm);

// The two's complement of the bytes' sum: appended, it makes the frame's sum 0 mod 256.
std::uint8_t Checksum(const std::uint8_t* bytes, std::size_t count);
bool SumsToZero(const Bytes& frame);

// Hexadecimal bytes, two digits each, separated or not by blanks, commas, dashes, colons.
bool ParseHexBytes(std::string_view text, Bytes& out);

// Where the data packs come from.
class PackSource {
 public:
  // From the options; false with the words in `error` when a pack or script is bad.
  bool Configure(const Options& options, std::string& error);
  // The pack of the next reply, `seconds` after the start.
  Pack Next(double seconds);

 private:
  EcmKind ecm_ = EcmKind::k730;
  bool drive_ = false;
  std::unique_ptr<gmecm::sim::Drive> drive_model_;  // the drive with its closed loop
  std::vector<Pack> packs_;
  std::size_t next_ = 0;
};

// The malfunction codes the ECM has set, as bits of data bytes 3-7 (where code_table.hpp
// puts them).
class MalfunctionCodes {
 public:
  // From --codes and --sticky; false with the words in `error` for a code the ECM type
  // does not have.
  bool Configure(const Options& options, std::string& error);
  // Sets the codes' bits in `pack`.
  void Apply(Pack& pack) const;
  // Mode 10: every code but the sticky ones is gone.
  void Clear();

 private:
  std::array<std::uint8_t, kFlagBytes> set_{};
  std::array<std::uint8_t, kFlagBytes> sticky_{};
};

// The codes of the ECM type, lowest first, a line each: code, data byte, bit, fault.
std::string CodeList(EcmKind ecm);

// The 64 KiB the ECM's mode 3 reads.
class Memory {
 public:
  Memory();
  // Loads `file` at `base`; addresses outside it read as FF.
  bool Load(const std::string& file, long base, std::string& error);
  std::uint8_t At(unsigned address) const { return bytes_[address & 0xFFFF]; }

 private:
  std::array<std::uint8_t, 65536> bytes_{};
};

// Picks the frames addressed to this ECM out of the bytes it receives: a frame starts
// with the ECM's ID and a length byte of 0x52 plus the frame's length, and sums to 0.
// Other bytes are skipped one at a time.
class FrameReader {
 public:
  explicit FrameReader(std::uint8_t id) : id_(id) {}
  // The frame this byte completes, if any.
  std::optional<Bytes> Push(std::uint8_t byte);
  void Clear() { pending_.clear(); }
  std::uint8_t Id() const { return id_; }
  bool Pending() const { return !pending_.empty(); }

 private:
  std::uint8_t id_;
  Bytes pending_;
};

// What a request asks for.
enum class RequestKind { kDataPack, kMemory, kQuiet, kResume, kClearCodes, kOther };
RequestKind KindOf(const Bytes& frame);

// The reply (header, data, checksum) to a data pack or memory request.
Bytes DataPackReply(std::uint8_t id, const Pack& pack);
Bytes MemoryReply(std::uint8_t id, const Bytes& request, const Memory& memory);

// A request or reply as "F4 57 01 00 B4".
std::string HexLine(const Bytes& bytes);

}  // namespace ecm_emulator
