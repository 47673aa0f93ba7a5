// The memory report of the Shift+F10 hot key.
//
// Linux has none of the four fixed memory pools the report names, so each line shows the
// nearest figure the running program has:
//   String    free bytes inside the allocator's heap: room for new text and tables
//             without asking the system for more (mallinfo2 fordblks + fsmblks);
//   Numeriek  the program's resident memory, everything it holds in RAM (VmRSS);
//   Stack     the main stack in use (VmStk);
//   Heap      the heap's size: what the allocator got from the system (mallinfo2
//             arena + hblkhd).
// Under a sanitizer's allocator the two heap figures read 0.

#include <array>

#include "platform/process_memory.hpp"
#include "uikit/console.hpp"
#include "uikit/hotkeys.hpp"
#include "uikit/window.hpp"

namespace gmecm::uikit {

std::array<double, 4> MemoryFigures() {
  const platform::ProcessMemory m = platform::ReadProcessMemory();
  return {static_cast<double>(m.heap_free), static_cast<double>(m.resident),
          static_cast<double>(m.stack), static_cast<double>(m.heap_size)};
}

void ShowMemory(Kit& kit) {
  constexpr std::array<std::string_view, 4> kPictures = {
      "String    : #######, bytes", "Numeriek  : #######, bytes", "Stack     : #######, bytes",
      "Heap      : #######, bytes"};
  const int cursor_was_on = CursorOff(kit);
  int fg = kit.KitColours[role::M], bg = kit.KitColours[role::E];
  OpenWindow(kit, 10, 30, 15, 60, 1, fg, bg);
  const std::array<double, 4> figures = MemoryFigures();
  for (std::size_t i = 0; i < kPictures.size(); ++i) {
    WindowLocate(kit, static_cast<int>(i) + 1, 2);  // rows 11-14, column 32
    PutPicture(kit, kPictures[i], {static_cast<float>(figures[i])}, false);
  }
  Pause(kit, 10);
  kit.keyboard.ReadKey();  // the key that ended the pause
  CloseWindow(kit);
  if (cursor_was_on == 1) CursorOn(kit);
}

}  // namespace gmecm::uikit
