#pragma once
// Data log records and the disk buffer that collects them.
//
// One record is one line with the columns of header line 2, ending with CR LF:
//   elapsed seconds in "######.####_,";
//   Full logs only: the 63 raw bytes as whole numbers ("#_,", "##_," or "###_," by size),
//   then the eight bits of every status byte, bit 0 first, each "0," or "1,";
//   the values 64 to 88, each in its form file picture, with "," between them.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "logging/forms.hpp"

namespace gmecm::logging {

inline constexpr const char* kElapsedPicture = "######.####_,";

// The columns of the records, fixed when the header is written, so that every record of a
// file matches its header.
struct RecordLayout {
  bool Full = false;
  // 1..25: picture of value 63 + index; empty where the form file's picture is faulty (the
  // value is then written as plain number text).
  std::array<std::string, decode::kComputedValueCount + 1> Pictures;
  // The raw byte (1..63; 0 unset) of each status byte, in log order.
  std::vector<int> StatusBytes;
  // The texts of raw bytes 0..255, rendered once through their pictures.
  std::array<std::string, 256> RawByteTexts;
  // "0," and "1,".
  std::array<std::string, 2> BitTexts;
};

// The layout for `status_byte_count` status bytes of `forms`. Faulty pictures are
// described in `problems`.
RecordLayout MakeRecordLayout(const FormTables& forms, int status_byte_count, bool full,
                              std::vector<std::string>& problems);

// Three parallel tables with slots 0..Size; records go into slots 1..Size. Slot 0 takes a
// closing record that replaces nothing (a stop with an empty buffer).
struct DiskBufferTables {
  int Size = 0;
  std::vector<float> ElapsedTime;                      // seconds
  std::vector<std::array<std::int16_t, 64>> RawBytes;  // [slot][1..63]; Full logs only
  std::vector<std::array<float, 26>> Values;           // [slot][1..25]: values 64..88
};

// A buffer of `size` record slots (plus slot 0).
DiskBufferTables MakeDiskBuffer(int size);

// Stores a record in `slot`: the elapsed time, in Full logs the raw bytes 1..63 of the
// value table rounded to whole numbers, and the values 64..88. `values` holds slots 0..88.
void StoreRecord(DiskBufferTables& buffer, int slot, float elapsed, std::span<const float> values,
                 bool full);

// Splits a status byte into bit_work[1..8] = bit 0..7 by testing the weights 128, 64, ...
// 1 against what remains. bit_work[0] is not used.
void SplitStatusByte(int value, std::array<int, 9>& bit_work);

// Appends the line of `slot`, CR LF included.
void AppendRecordText(std::string& out, const DiskBufferTables& buffer, int slot,
                      const RecordLayout& layout, std::array<int, 9>& bit_work);

}  // namespace gmecm::logging
