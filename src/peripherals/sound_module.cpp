// gmecm-sound.so (os/module): the speaker on the sound card, with ALSA. The program loads it
// at its first sound (peripherals/speaker); `fallback`, the bell, sounds when the card
// cannot be used.
#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <type_traits>
#include <vector>

#include "os/clock.hpp"
#include "peripherals/speaker.hpp"

namespace gmecm::peripherals {
namespace {

void SleepSeconds(os::Clock& clock, double seconds) {
  if (seconds > 0) clock.Sleep(std::llround(seconds * 1e6));
}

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
  AlsaSpeaker(Speaker& fallback, os::Clock& clock) : fallback_(fallback), clock_(clock) {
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

  Speaker& fallback_;
  os::Clock& clock_;
  snd_pcm_t* pcm_ = nullptr;
  bool failed_ = false;
};

}  // namespace
}  // namespace gmecm::peripherals

extern "C" __attribute__((visibility("default"))) gmecm::peripherals::Speaker* GmecmMakeCardSpeaker(
    gmecm::peripherals::Speaker& fallback, gmecm::os::Clock& clock) {
  try {
    return new gmecm::peripherals::AlsaSpeaker(fallback, clock);
  } catch (const std::exception&) {
    return nullptr;  // no exception crosses to the program (os/module): the bell it is
  }
}

static_assert(
    std::is_same_v<decltype(&GmecmMakeCardSpeaker), gmecm::peripherals::MakeCardSpeakerFunction>,
    "the entry point is what the program calls");
