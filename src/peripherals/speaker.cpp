#include "peripherals/speaker.hpp"

#if GMECM_HAS_SOUND
#include <alsa/asoundlib.h>
#endif
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "os/clock.hpp"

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

constexpr double kBeepHz = 800.0;
constexpr double kBeepSeconds = 0.25;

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
// ALSA reports errors through this handler; the default one prints to stderr, which is
// the terminal the screen is drawn on.
void SilentAlsaError(const char*, int, const char*, int, const char*, ...) {}

// Points stderr at /dev/null while ALSA loads its configuration and plugins: a sound
// server client may print on its own, bypassing the error handler.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    if (null >= 0) close(null);
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

class AlsaSpeaker final : public Speaker {
 public:
  AlsaSpeaker(void (*bell)(void*), void* bell_context, os::Clock& clock)
      : fallback_(bell, bell_context, clock), clock_(clock) {
    snd_lib_error_set_handler(SilentAlsaError);
  }
  ~AlsaSpeaker() override { Close(); }
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  void Beep() override {
    if (!Play(kBeepHz, kBeepSeconds)) fallback_.Beep();
  }
  void Tone(double hz, double ticks) override {
    if (!Play(hz, ticks / os::kTicksPerSecond)) fallback_.Tone(hz, ticks);
  }
  void Rest(double seconds) override { SleepSeconds(clock_, seconds); }

 private:
  static constexpr unsigned kRate = 44100;
  static constexpr std::int16_t kAmplitude = 6000;
  static constexpr snd_pcm_uframes_t kChunk = 1024;

  bool Open() {
    if (pcm_) return true;
    if (failed_) return false;
    QuietStderr quiet;
    // Opened without blocking so that a busy device fails instead of hanging.
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
      failed_ = true;
      return false;
    }
    if (snd_pcm_nonblock(pcm_, 0) < 0 ||
        snd_pcm_set_params(pcm_, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                           100'000) < 0) {
      Fail();
      return false;
    }
    return true;
  }

  void Close() {
    if (pcm_) snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }
  void Fail() {
    Close();
    failed_ = true;
  }

  // Plays a square wave and waits until it has sounded; false when the sound card
  // cannot be used (the caller falls back to the bell).
  bool Play(double hz, double seconds) {
    if (!(seconds > 0)) return true;
    if (!Open()) return false;
    if (!(hz > 0) || hz >= kRate / 2.0) {
      SleepSeconds(clock_, seconds);  // inaudible: keep the time
      return true;
    }
    const auto total = static_cast<snd_pcm_uframes_t>(std::llround(seconds * kRate));
    const double step = hz / kRate;  // cycles per frame
    std::vector<std::int16_t> chunk(kChunk);
    double phase = 0;
    for (snd_pcm_uframes_t done = 0; done < total;) {
      const snd_pcm_uframes_t n = std::min(kChunk, total - done);
      for (snd_pcm_uframes_t i = 0; i < n; ++i) {
        chunk[i] = phase < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude);
        phase += step;
        if (phase >= 1.0) phase -= 1.0;
      }
      for (snd_pcm_uframes_t written = 0; written < n;) {
        snd_pcm_sframes_t r = snd_pcm_writei(pcm_, chunk.data() + written, n - written);
        if (r < 0) r = snd_pcm_recover(pcm_, static_cast<int>(r), 1);
        if (r < 0) {
          Fail();
          return false;
        }
        written += static_cast<snd_pcm_uframes_t>(r);
      }
      done += n;
    }
    // Drain waits for the last frame to sound; prepare readies the stream for the next.
    if (snd_pcm_drain(pcm_) < 0 || snd_pcm_prepare(pcm_) < 0) {
      Fail();
      return false;
    }
    return true;
  }

  PlainSpeaker fallback_;
  os::Clock& clock_;
  snd_pcm_t* pcm_ = nullptr;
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
      return std::make_unique<AlsaSpeaker>(bell, bell_context, clock);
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
