#pragma once
// Memory figures of the running program, in bytes, from the kernel and the allocator.

#include <cstdint>

namespace gmecm::platform {

struct ProcessMemory {
  std::int64_t resident = 0;   // VmRSS: pages of the program actually in RAM
  std::int64_t data = 0;       // VmData: private data mappings, heap included
  std::int64_t stack = 0;      // VmStk: the main stack in use
  std::int64_t heap_size = 0;  // what malloc got from the system (arena plus mmapped blocks)
  std::int64_t heap_free = 0;  // what malloc holds free inside that
};

// Reads /proc/self/status and the allocator's statistics. Figures that cannot be read
// stay 0 (a replacement allocator, such as a sanitizer's, reports no heap).
ProcessMemory ReadProcessMemory();

}  // namespace gmecm::platform
