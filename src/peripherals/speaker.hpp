#pragma once
// The PC speaker: beeps, tones of a frequency and length, and a small music language.

#include <memory>
#include <string>
#include <string_view>

namespace gmecm::os {
class Clock;
}

namespace gmecm::peripherals {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Beep() = 0;
  // Sounds `hz` for `ticks` clock ticks (18.2 per second) and returns when it ends.
  virtual void Tone(double hz, double ticks) = 0;
  // Silence for the given time (rests between notes).
  virtual void Rest(double seconds) = 0;
};

// Plays a music text in the PC BASIC style: notes A-G, each with an optional sharp
// (# or +) or flat (-) and its own length; O0-O6 the octave (O3 starts at middle C, O4
// at first), < and > an octave down or up; L1-L64 the note length (L4 a quarter note,
// at first); T32-T255 the tempo in quarter notes per minute (120 at first); P1-P64 a
// pause; N0-N84 a note by number (N0 a pause); each '.' after a note or pause makes it
// half as long again; MN (7/8 of the length sounds, at first), ML (all of it), MS (3/4);
// MF and MB are accepted. Values out of range and unknown letters are ignored.
void PlayNotes(Speaker& speaker, std::string_view music);

// The error sound: A then F of the octave from middle C (440 Hz, about 349.23 Hz),
// each a forty-eighth note at 120 quarter notes per minute (about 42 ms), sounding for
// seven eighths of its length.
inline constexpr const char* kErrorSoundMusic = "MN T120 O3 L48 A F";

// How sound is made: through the sound card (ALSA), the terminal bell, or not at all.
enum class SoundMode { kTone, kBell, kOff };

// Makes the speaker for a mode. `bell` rings the terminal bell (used by kBell and as
// the fallback when the sound card cannot be opened). `clock` times rests and the tones
// that are not played on the sound card, so the modes that sound keep the same timing:
// - kTone loads the sound card's module (gmecm-sound.so, ALSA) and opens the "default" ALSA
//   device at the first sound, and plays square waves; ALSA never writes to stderr. When
//   the module cannot be loaded or the device cannot be opened or fails, the speaker rings
//   the bell instead for the rest of the run; so does a build without sound
//   (GMECM_WITH_SOUND off).
// - kBell rings the bell once per Beep or Tone and waits out the tone's length.
// - kOff is silent and waits for nothing: a beep or a tune takes no time.
// Beep is 800 Hz for a quarter of a second, as on the PC.
inline constexpr double kBeepHz = 800.0;
inline constexpr double kBeepSeconds = 0.25;
std::unique_ptr<Speaker> MakeSpeaker(SoundMode mode, void (*bell)(void*), void* bell_context,
                                     os::Clock& clock);

// The sound card module's one entry point: the speaker on the card, which sounds through
// `fallback` (the bell) when the card cannot be used; both references outlive it. nullptr
// when it cannot be made.
using MakeCardSpeakerFunction = Speaker* (*)(Speaker& fallback, os::Clock& clock);
inline constexpr const char* kSoundModule = "gmecm-sound.so";
inline constexpr const char* kMakeCardSpeakerName = "GmecmMakeCardSpeaker";

}  // namespace gmecm::peripherals
