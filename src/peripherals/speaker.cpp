#include "peripherals/speaker.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include "os/clock.hpp"
#include "os/module.hpp"

namespace gmecm::peripherals {

// ---------------------------------------------------------------------------------------
// The music language.

namespace {

class MusicReader {
 public:
  explicit MusicReader(std::string_view text) : text_(text) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ >= text_.size();
  }
  char Take() {
    SkipBlanks();
    return pos_ < text_.size() ? Upper(text_[pos_++]) : '\0';
  }
  bool TakeIf(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && Upper(text_[pos_]) == c) {
      ++pos_;
      return true;
    }
    return false;
  }
  // A number, or -1 when no digit follows.
  int Number() {
    SkipBlanks();
    if (pos_ >= text_.size() || !std::isdigit(static_cast<unsigned char>(text_[pos_]))) return -1;
    int value = 0;
    while (pos_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[pos_])))
      value = std::min(value * 10 + (text_[pos_++] - '0'), 100000);
    return value;
  }
  // Each dot makes the length half as long again.
  double Dots() {
    double factor = 1.0;
    while (TakeIf('.')) factor *= 1.5;
    return factor;
  }

 private:
  static char Upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  void SkipBlanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Note 1 is the C three octaves below middle C; middle C is 37, the A above it 46.
double NoteFrequency(int note) {
  return 440.0 * std::pow(2.0, (note - 46) / 12.0);
}

}  // namespace

void PlayNotes(Speaker& speaker, std::string_view music) {
  int octave = 4;
  int length = 4;
  int tempo = 120;
  double sounding = 7.0 / 8.0;
  MusicReader in(music);

  const auto seconds_of = [&](int note_length) { return 240.0 / tempo / note_length; };
  const auto play = [&](int note, double seconds) {
    if (note <= 0) {
      speaker.Rest(seconds);
      return;
    }
    const double on = seconds * sounding;
    speaker.Tone(NoteFrequency(note), on * os::kTicksPerSecond);
    if (seconds > on) speaker.Rest(seconds - on);
  };

  while (!in.AtEnd()) {
    const char c = in.Take();
    switch (c) {
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
        int semitone = kSemitone[c - 'A'];
        if (in.TakeIf('#') || in.TakeIf('+'))
          ++semitone;
        else if (in.TakeIf('-'))
          --semitone;
        const int own = in.Number();
        const int note_length = own >= 1 && own <= 64 ? own : length;
        const double seconds = seconds_of(note_length) * in.Dots();
        play(std::max(1, octave * 12 + semitone + 1), seconds);
        break;
      }
      case 'N': {
        const int note = in.Number();
        const double seconds = seconds_of(length) * in.Dots();
        if (note >= 0 && note <= 84) play(note, seconds);
        break;
      }
      case 'P': {
        const int pause = in.Number();
        const double seconds = seconds_of(pause >= 1 && pause <= 64 ? pause : length) * in.Dots();
        speaker.Rest(seconds);
        break;
      }
      case 'O': {
        const int n = in.Number();
        if (n >= 0 && n <= 6) octave = n;
        break;
      }
      case 'L': {
        const int n = in.Number();
        if (n >= 1 && n <= 64) length = n;
        break;
      }
      case 'T': {
        const int n = in.Number();
        if (n >= 32 && n <= 255) tempo = n;
        break;
      }
      case '<':
        octave = std::max(0, octave - 1);
        break;
      case '>':
        octave = std::min(6, octave + 1);
        break;
      case 'M': {
        const char m = in.Take();
        if (m == 'N') sounding = 7.0 / 8.0;
        if (m == 'L') sounding = 1.0;
        if (m == 'S') sounding = 3.0 / 4.0;
        break;  // MF and MB: music always plays in the foreground here
      }
      default:
        break;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Speakers.

namespace {

void SleepSeconds(os::Clock& clock, double seconds) {
  if (seconds > 0) clock.Sleep(std::llround(seconds * 1e6));
}

// Rings the bell (or nothing) and keeps the time a tone would take.
class PlainSpeaker final : public Speaker {
 public:
  PlainSpeaker(void (*bell)(void*), void* bell_context, os::Clock& clock)
      : bell_(bell), bell_context_(bell_context), clock_(clock) {}

  void Beep() override {
    Ring();
    SleepSeconds(clock_, kBeepSeconds);
  }
  void Tone(double, double ticks) override {
    Ring();
    SleepSeconds(clock_, ticks / os::kTicksPerSecond);
  }
  void Rest(double seconds) override { SleepSeconds(clock_, seconds); }

 private:
  void Ring() {
    if (bell_) bell_(bell_context_);
  }
  void (*bell_)(void*);
  void* bell_context_;
  os::Clock& clock_;
};

#if GMECM_HAS_SOUND
// The sound card, through its module (gmecm-sound.so, ALSA) loaded at the first sound: until
// then, and in a run that never sounds, ALSA is not mapped. A module that cannot be loaded
// leaves the bell for the rest of the run, as a card that cannot be opened does.
class CardSpeaker final : public Speaker {
 public:
  CardSpeaker(void (*bell)(void*), void* bell_context, os::Clock& clock)
      : fallback_(bell, bell_context, clock), clock_(clock) {}

  void Beep() override { Card().Beep(); }
  void Tone(double hz, double ticks) override { Card().Tone(hz, ticks); }
  void Rest(double seconds) override { SleepSeconds(clock_, seconds); }

 private:
  Speaker& Card() {
    if (card_ == nullptr && !failed_) {
      try {
        const auto make = reinterpret_cast<MakeCardSpeakerFunction>(
            os::ModuleEntry(kSoundModule, kMakeCardSpeakerName));
        card_.reset(make(fallback_, clock_));
      } catch (const std::runtime_error&) {
        // the module cannot be loaded: the bell, as for a card that cannot be opened
      }
      failed_ = card_ == nullptr;
    }
    return card_ != nullptr ? *card_ : fallback_;
  }

  PlainSpeaker fallback_;
  os::Clock& clock_;
  std::unique_ptr<Speaker> card_;  // made with fallback_, so gone before it
  bool failed_ = false;
};

#endif  // GMECM_HAS_SOUND

// Sound off: nothing sounds and nothing waits, so that keys typed ahead into a menu that
// beeps at each of them cost no time.
class SilentSpeaker final : public Speaker {
 public:
  void Beep() override {}
  void Tone(double, double) override {}
  void Rest(double) override {}
};

}  // namespace

std::unique_ptr<Speaker> MakeSpeaker(SoundMode mode, void (*bell)(void*), void* bell_context,
                                     os::Clock& clock) {
  switch (mode) {
    case SoundMode::kTone:
#if GMECM_HAS_SOUND
      return std::make_unique<CardSpeaker>(bell, bell_context, clock);
#else
      // Built without a sound card: the bell, as when the card cannot be opened.
      return std::make_unique<PlainSpeaker>(bell, bell_context, clock);
#endif
    case SoundMode::kBell:
      return std::make_unique<PlainSpeaker>(bell, bell_context, clock);
    case SoundMode::kOff:
      break;
  }
  return std::make_unique<SilentSpeaker>();
}

}  // namespace gmecm::peripherals
