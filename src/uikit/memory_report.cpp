// The memory report of the Shift+F10 hot key.
//
// Linux has none of the four fixed memory pools the report names. The lines show the
// figures of the running program that answer the same questions, all small enough for
// the pictures:
//   String    the heap's free bytes: room for new text and tables without asking the
//             system for more (mallinfo2 fordblks);
//   Numeriek  the heap's bytes in use: what the program's tables, texts and numbers hold
//             (mallinfo2 uordblks + hblkhd);
//   Stack     the main stack in use (VmStk of /proc/self/status);
//   Heap      the heap's size, the two above together: what the allocator got from the
//             system (mallinfo2 arena + hblkhd).
// Under a sanitizer's allocator the three heap figures read 0.

#include <array>

#include "os/process_memory.hpp"
#include "uikit/console.hpp"
#include "uikit/hotkeys.hpp"
#include "uikit/window.hpp"

namespace gmecm::uikit {

std::array<double, 4> MemoryFigures() {
  const os::ProcessMemory m = os::ReadProcessMemory();
  return {static_cast<double>(m.heap_free), static_cast<double>(m.heap_in_use),
          static_cast<double>(m.stack), static_cast<double>(m.heap_size)};
}

void ShowMemory(Kit& kit) {
  constexpr std::array<std::string_view, 4> kPictures = {
      "String    : #######, bytes", "Numeriek  : #######, bytes", "Stack     : #######, bytes",
      "Heap      : #######, bytes"};
  const int cursor_was_on = CursorOff(kit);
  auto [fg, bg] = ColoursOf(kit.KitColours, pair::kInfoBox);
  OpenWindow(kit, {10, 30, 15, 60}, WindowStyle::kSingle, fg, bg);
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
