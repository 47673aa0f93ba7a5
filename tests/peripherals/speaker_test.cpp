#include "peripherals/speaker.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "os/clock.hpp"
#include "support/recording_speaker.hpp"
#include "support/temp_dir.hpp"
#include "util/one_based.hpp"

namespace gmecm::peripherals {
namespace {

using test::RecordingSpeaker;
using test::SpeakerEvent;

// A sound as the tests write it: a frequency, or 0 for a rest, and its length.
struct Sound {
  double hz;
  double seconds;
};

std::vector<Sound> Play(std::string_view music) {
  RecordingSpeaker speaker;
  PlayNotes(speaker, music);
  std::vector<Sound> out;
  for (const SpeakerEvent& e : speaker.events) {
    EXPECT_NE(e.kind, SpeakerEvent::Kind::kBeep);
    out.push_back({e.kind == SpeakerEvent::Kind::kTone ? e.hz : 0.0, e.seconds});
  }
  return out;
}

void ExpectSounds(std::string_view music, const std::vector<Sound>& want) {
  const std::vector<Sound> got = Play(music);
  ASSERT_EQ(got.size(), want.size()) << music;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i].hz, want[i].hz, 0.005) << music << " sound " << i;
    EXPECT_NEAR(got[i].seconds, want[i].seconds, 1e-9) << music << " sound " << i;
  }
}

TEST(PlayNotes, ErrorSoundIsAThenFEachAFortyEighthNoteAt120) {
  RecordingSpeaker speaker;
  PlayNotes(speaker, kErrorSoundMusic);
  ASSERT_EQ(speaker.events.size(), 4u);
  const double note = 60.0 / 120 * 4 / 48;  // 41.67 ms
  const double hz[] = {440.0, 349.2282};
  for (int i = 0; i < 2; ++i) {
    const SpeakerEvent& tone = util::At(speaker.events, 2 * i);
    const SpeakerEvent& rest = util::At(speaker.events, 2 * i + 1);
    ASSERT_EQ(tone.kind, SpeakerEvent::Kind::kTone);
    EXPECT_NEAR(tone.hz, hz[i], 0.0001);
    EXPECT_NEAR(tone.ticks, note * 7 / 8 * 18.2, 1e-9);  // 36.46 ms
    ASSERT_EQ(rest.kind, SpeakerEvent::Kind::kRest);
    EXPECT_NEAR(rest.seconds, note / 8, 1e-9);  // 5.21 ms
  }
}

TEST(PlayNotes, MusicLanguage) {
  const double c4 = 261.6256, a4 = 440.0, bb4 = 466.1638, cs4 = 277.1826, e4 = 329.6276;
  const double c5 = 523.2511, b6 = 3951.0664, c1 = 32.7032;
  struct Case {
    std::string_view music;
    std::vector<Sound> want;
  };
  const Case cases[] = {
      // Defaults: O4, L4, T120, MN.
      {"A", {{2 * a4, 0.4375}, {0, 0.0625}}},
      {"o3 c", {{c4, 0.4375}, {0, 0.0625}}},
      {"ML O3 A > A < < A", {{a4, 0.5}, {2 * a4, 0.5}, {a4 / 2, 0.5}}},
      {"ML O6 > B O0 < C", {{b6, 0.5}, {c1, 0.5}}},
      {"ML O3 A# B- C+ F- B#", {{bb4, 0.5}, {bb4, 0.5}, {cs4, 0.5}, {e4, 0.5}, {c5, 0.5}}},
      // Lengths: a note's own length is for that note only; dots; tempo.
      {"ML T60 O3 L8 A. A..", {{a4, 0.75}, {a4, 1.125}}},
      {"MS T240 O3 A16 A", {{a4, 0.046875}, {0, 0.015625}, {a4, 0.1875}, {0, 0.0625}}},
      // Pauses and note numbers; N0 rests for the current length.
      {"ML P4 P8. N46 N0 N84 N1",
       {{0, 0.5}, {0, 0.375}, {a4, 0.5}, {0, 0.5}, {b6, 0.5}, {c1, 0.5}}},
      // Accepted without effect, or ignored when out of range.
      {"MF MB ML O3 T20 L0 L65 O7 N85 A", {{a4, 0.5}}},
  };
  for (const Case& c : cases) ExpectSounds(c.music, c.want);
}

TEST(Speaker, TheBellKeepsTheTimeOfEverySoundAndSoundOffTakesNone) {
  for (const SoundMode mode : {SoundMode::kBell, SoundMode::kOff}) {
    const bool bell = mode == SoundMode::kBell;
    os::ManualClock clock;
    int rings = 0;
    const auto speaker = MakeSpeaker(
        mode, [](void* count) { ++*static_cast<int*>(count); }, &rings, clock);
    speaker->Tone(440, 18.2);
    EXPECT_EQ(clock.MonotonicMicros(), bell ? 1'000'000 : 0);
    speaker->Rest(0.5);
    EXPECT_EQ(clock.MonotonicMicros(), bell ? 1'500'000 : 0);
    speaker->Beep();
    EXPECT_EQ(clock.MonotonicMicros(), bell ? 1'750'000 : 0);
    // Forty keys typed ahead into a menu, each beeped at: no time at all with sound off.
    for (int key = 0; key < 40; ++key) speaker->Beep();
    EXPECT_EQ(clock.MonotonicMicros(), bell ? 11'750'000 : 0);
    EXPECT_EQ(rings, bell ? 42 : 0);
  }
}

#if GMECM_HAS_SOUND
// The sound card's library comes with its module at the first sound, not with the speaker:
// a run that never sounds does not map ALSA (HeadlessLog.MapsNoneOfTheDesktopsLibraries
// sees it of the program; this test binary has ALSA through SDL2 anyway).
TEST(Speaker, TheSoundCardsModuleIsLoadedAtTheFirstSound) {
  const auto mapped = [](const char* name) {
    return test::ReadText("/proc/self/maps").find(name) != std::string::npos;
  };
  os::ManualClock clock;
  int rings = 0;
  const auto speaker = MakeSpeaker(
      SoundMode::kTone, [](void* count) { ++*static_cast<int*>(count); }, &rings, clock);
  speaker->Rest(0.5);
  EXPECT_FALSE(mapped("gmecm-sound.so"));
  speaker->Beep();
  EXPECT_TRUE(mapped("gmecm-sound.so"));
  // Without a card to be had the bell stands in and keeps the beep's time; with one, the
  // card sounds and the bell stays silent.
  EXPECT_LE(rings, 1);
  EXPECT_EQ(clock.MonotonicMicros(), rings == 1 ? 750'000 : 500'000);
}
#endif

}  // namespace
}  // namespace gmecm::peripherals
