#pragma once
// Memory figures of the running program, in bytes, from the kernel and the allocator.

#include <cstdint>

namespace gmecm::os {

struct ProcessMemory {
  std::int64_t stack = 0;        // VmStk: the main stack in use
  std::int64_t heap_size = 0;    // what malloc got from the system (arena plus mmapped blocks)
  std::int64_t heap_in_use = 0;  // of that, what the program's allocations hold
  std::int64_t heap_free = 0;    // of that, what malloc holds free for new allocations
};

// Reads /proc/self/status and the allocator's statistics. Figures that cannot be read
// stay 0 (a replacement allocator, such as a sanitizer's, reports no heap).
ProcessMemory ReadProcessMemory();

}  // namespace gmecm::os
