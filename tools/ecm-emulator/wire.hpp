#pragma once
// The emulator's end of the line: a pseudo-terminal master, written at the pace of the
// wire (10 bits a byte at the chosen baud) or at once.

#include <cstdint>
#include <string>
#include <vector>

namespace ecm_emulator {

// Monotonic nanoseconds.
std::int64_t NowNs();
// Sleeps until the monotonic time `ns`.
void SleepUntilNs(std::int64_t ns);

class Wire {
 public:
  Wire(int baud, bool timing, std::string link_path, std::string path_file)
      : byte_ns_(10'000'000'000LL / baud),
        timing_(timing),
        link_path_(std::move(link_path)),
        path_file_(std::move(path_file)) {}
  ~Wire();
  Wire(const Wire&) = delete;
  Wire& operator=(const Wire&) = delete;

  // A new pseudo-terminal, raw; its path is printed on stdout and written to the link
  // and the path file. False with the words in `error` when it could not be made.
  bool Open(std::string& error);
  // The device goes away: the master is closed and the link removed.
  void Close();

  int Descriptor() const { return fd_; }
  const std::string& Path() const { return path_; }

  // Sends one byte once the line is free and the byte has crossed it.
  void Send(std::uint8_t byte);
  // Keeps the line idle for `ms` milliseconds after what is queued.
  void Pause(double ms);
  // When the line last carried a byte (sent or received).
  std::int64_t LastActivityNs() const { return last_activity_ns_; }
  void NoteActivity() { last_activity_ns_ = NowNs(); }

 private:
  std::int64_t byte_ns_;
  bool timing_;
  std::string link_path_;
  std::string path_file_;
  int fd_ = -1;
  std::string path_;
  // The devices that went away, kept open on their far side until the emulator ends, so
  // that the kernel does not give their numbers to the next pseudo-terminals made on the
  // machine: a program that opens its old path again finds nothing there, never someone
  // else's terminal (which it would set up, flush and poll).
  std::vector<int> gone_;
  std::int64_t next_free_ns_ = 0;
  std::int64_t last_activity_ns_ = 0;
};

}  // namespace ecm_emulator
