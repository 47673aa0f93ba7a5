#pragma once
// The whole program object on the headless screen, with scripted keys on a manual clock
// and its files in a temporary directory. Keys are scripted one millisecond apart and a
// copy of the screen is kept as each one is taken (see WatchedInput), so a test sees what
// a screen showed while it waited for that key.

#include <string>

#include "config/settings.hpp"
#include "shell/program.hpp"
#include "support/kit_bench.hpp"
#include "support/recording_speaker.hpp"
#include "support/temp_dir.hpp"

namespace gmecm::test {

struct ProgramBench {
  explicit ProgramBench(platform::LocalTime start = {2026, 12, 21, 10, 0, 0, 300'000})
      : clock(start) {}

  TempDir dir;
  platform::ManualClock clock;
  ScriptedInput script{clock};
  platform::TextScreen screen;
  WatchedInput input{script, screen};
  platform::Keyboard keyboard{input};
  RecordingSpeaker speaker;
  shell::Program program{screen, keyboard, clock, speaker, dir.path()};

  // The defaults for the bench's day (LogFileName GM122101.csv on 21 December).
  config::Settings Defaults() const;
  // Writes DEFAULT.DAT.
  void StoreSettings(config::Settings settings) const;
  // Writes KLEUR.TAB with the built-in scheme.
  void StoreColours() const;
  // The program as the start-up leaves it, without the splash: constants, the colour file
  // read, the settings and the form file loaded, the disk buffer allocated. Stores the
  // defaults and the colours first unless the files are there already.
  void Ready();

  void Key(const std::string& key) { script.Key(key, 1); }
  void Type(const std::string& chars) {
    for (char c : chars) Key(std::string(1, c));
  }
  void Extended(int scan_code, int times = 1) {
    for (int i = 0; i < times; ++i) Key(platform::ExtendedKey(scan_code));
  }
  // A left click on a cell: press and release. Needs the mouse (InstallMouse).
  void Click(int row, int column) {
    script.Mouse({row, column, 0, true}, 1);
    script.Mouse({row, column, 0, false}, 1);
  }
  void InstallMouse();

  // The screen as it was when scripted event `i` (from 0) was taken.
  const platform::TextScreen& Seen(std::size_t i) const { return input.seen.at(i); }
  const platform::TextScreen& LastSeen() const { return input.seen.back(); }
};

// The files a program that was set up once leaves in `dir`: DEFAULT.DAT with today's
// defaults and KLEUR.TAB with the built-in scheme. The real binary started there goes from
// the splash screen straight to the main menu.
void StoreSettledFiles(const std::filesystem::path& dir);

// Row `row` of the screen from column `column` on, `length` characters, as UTF-8.
std::string TextAt(const platform::TextScreen& screen, int row, int column, int length);
// True when the text stands somewhere on the screen (CP437 bytes compared).
bool Shows(const platform::TextScreen& screen, const std::string& text);

}  // namespace gmecm::test
