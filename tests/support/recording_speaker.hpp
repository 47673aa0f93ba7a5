#pragma once
// A speaker that writes down what it is asked to play, for tests.

#include <vector>

#include "os/clock.hpp"
#include "peripherals/speaker.hpp"

namespace gmecm::test {

struct SpeakerEvent {
  enum class Kind { kBeep, kTone, kRest };
  Kind kind = Kind::kBeep;
  double hz = 0;       // tones only
  double ticks = 0;    // tones only, as passed to Tone
  double seconds = 0;  // tones and rests
};

class RecordingSpeaker final : public peripherals::Speaker {
 public:
  void Beep() override { events.push_back({SpeakerEvent::Kind::kBeep}); }
  void Tone(double hz, double ticks) override {
    events.push_back({SpeakerEvent::Kind::kTone, hz, ticks, ticks / os::kTicksPerSecond});
  }
  void Rest(double seconds) override {
    events.push_back({SpeakerEvent::Kind::kRest, 0, 0, seconds});
  }

  std::vector<SpeakerEvent> events;
};

}  // namespace gmecm::test
