#pragma once
// The keyboard: key texts read without waiting, soft-key assignments of F1-F10, mouse
// events, and a wait that sleeps until input comes (so that loops never spin).
//
// WaitForInput is the one blocking call of the program, so it is also where a quit request
// (SIGINT, SIGTERM, SIGHUP, SIGQUIT, Ctrl-C typed, the terminal gone) takes effect: it
// throws QuitRequest, which unwinds whatever screen is waiting up to the program's run,
// where the shutdown writes out the data log (see shell/program.hpp).

#include <array>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "keys/key_decoder.hpp"

namespace gmecm::keys {

// Thrown by Keyboard::WaitForInput once a quit has been requested (or, from a headless
// run's input, once its deadline has passed). Not a std::exception: nothing but the
// program's run is meant to catch it.
struct QuitRequest {};

// Where keys come from: the terminal, or a script in tests.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // The next input event, without waiting.
  virtual std::optional<InputEvent> Poll() = 0;
  // Sleeps until input may be there, one of `wake_fds` is readable, or `max_ms` passed.
  virtual void WaitForInput(int max_ms, std::span<const int> wake_fds) = 0;
};

class Keyboard {
 public:
  explicit Keyboard(InputSource& source) : source_(source) {}

  // An empty text when no key waits; one character; a zero byte and a scan code; or
  // the text assigned to a soft key.
  std::string ReadKey();
  // True when a key waits (it stays waiting).
  bool KeyWaiting();
  // key 1-10; an empty text restores the key's own code. At most 15 characters kept.
  void AssignSoftKey(int key, std::string_view text);
  std::string SoftKey(int key) const;

  // The oldest mouse event not yet taken.
  std::optional<MouseEvent> ReadMouse();

  // Returns at once when input waits; throws QuitRequest when a quit was requested before
  // or during the wait.
  void WaitForInput(int max_ms, std::span<const int> wake_fds = {});

 private:
  static constexpr std::size_t kMaxMouseEvents = 64;
  void Pump();
  std::string ApplySoftKey(std::string key) const;

  InputSource& source_;
  std::deque<std::string> keys_;
  std::deque<MouseEvent> mouse_;
  // A click came since the last wait: it wakes the next one, once. A click that nobody
  // reads (the live pages never do) must not keep every later wait from sleeping.
  bool mouse_wakes_ = false;
  std::array<std::string, 10> soft_keys_;
};

}  // namespace gmecm::keys
