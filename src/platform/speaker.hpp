#pragma once
// The PC speaker: beeps, tones of a frequency and length, and a small music language.

#include <memory>
#include <string>
#include <string_view>

namespace gmecm::platform {

class Clock;

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Beep() = 0;
  // Sounds `hz` for `ticks` clock ticks (18.2 per second) and returns when it ends.
  virtual void Tone(double hz, double ticks) = 0;
  // Silence for the given time (rests between notes).
  virtual void Rest(double seconds) = 0;
};

// Plays a music text in the PC BASIC style: notes A-G with # + -, O octave (O3 starts at
// middle C), < >, L length, T tempo, P pause, N note number, MN ML MS articulation,
// and a '.' after a note for dotted length.
void PlayNotes(Speaker& speaker, std::string_view music);

// How sound is made: through the sound card (ALSA), the terminal bell, or not at all.
enum class SoundMode { kTone, kBell, kOff };

// Makes the speaker for a mode. `bell` rings the terminal bell (used by kBell and as
// the fallback when the sound card cannot be opened). `clock` times tones that are
// not played on the sound card.
std::unique_ptr<Speaker> MakeSpeaker(SoundMode mode, void (*bell)(void*), void* bell_context,
                                     Clock& clock);

}  // namespace gmecm::platform
