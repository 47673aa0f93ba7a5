/*
 * Queues the keys and mouse events drawn from the input source and hands them out one at a time.
 * Reads and waits drain the source through Pump before they look at a queue. Soft-key texts
 * replace a key only as it leaves the queue, so a new assignment also applies to keys typed ahead.
 */
#include "keys/keyboard.hpp"

#include <algorithm>
#include <utility>

#include "os/signals.hpp"

namespace gmecm::keys {

void Keyboard::Pump() {
  while (auto event = source_.Poll()) {
    if (auto* key = std::get_if<std::string>(&*event)) {
      if (!key->empty()) keys_.push_back(std::move(*key));
    } else {
      // Live pages never read the mouse; keep only the latest clicks.
      if (mouse_.size() >= kMaxMouseEvents) mouse_.pop_front();
      mouse_.push_back(std::get<MouseEvent>(*event));
      mouse_wakes_ = true;
    }
  }
}

std::string Keyboard::ApplySoftKey(std::string key) const {
  if (key.size() == 2 && key[0] == '\0') {
    const int code = static_cast<unsigned char>(key[1]);
    // F2 is code 60 and takes entry 1; F11 (133) and Shift+F1 (84) fall outside the range and pass
    // unchanged.
    if (code >= scan::kF1 && code < scan::kF1 + 10) {
      const std::string& text = soft_keys_[static_cast<std::size_t>(code - scan::kF1)];
      if (!text.empty()) return text;
    }
  }
  return key;
}

std::string Keyboard::ReadKey() {
  // Keys typed ahead are taken without a wait: the quit request is looked at here too.
  if (os::QuitRequested()) throw QuitRequest{};
  Pump();
  if (keys_.empty()) return {};
  std::string key = std::move(keys_.front());
  keys_.pop_front();
  return ApplySoftKey(std::move(key));
}

bool Keyboard::KeyWaiting() {
  Pump();
  return !keys_.empty();
}

void Keyboard::AssignSoftKey(int key, std::string_view text) {
  if (key < 1 || key > 10) return;
  soft_keys_[static_cast<std::size_t>(key - 1)] = std::string(text.substr(0, 15));
}

std::string Keyboard::SoftKey(int key) const {
  if (key < 1 || key > 10) return {};
  return soft_keys_[static_cast<std::size_t>(key - 1)];
}

std::optional<MouseEvent> Keyboard::ReadMouse() {
  Pump();
  if (mouse_.empty()) return std::nullopt;
  MouseEvent e = mouse_.front();
  mouse_.pop_front();
  return e;
}

void Keyboard::WaitForInput(int max_ms, std::span<const int> wake_fds) {
  if (os::QuitRequested()) throw QuitRequest{};
  Pump();
  // Cleared even when a waiting key ends this call, so one click never cuts short two waits.
  const bool click = std::exchange(mouse_wakes_, false);
  if (!keys_.empty() || click) return;
  source_.WaitForInput(std::max(0, max_ms), wake_fds);
  // A quit request may be what ended the sleep; it takes effect now, not at the next read.
  if (os::QuitRequested()) throw QuitRequest{};
}

}  // namespace gmecm::keys
