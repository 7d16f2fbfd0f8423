/*
 * Runs Orca on top of a PulseAudio server and recovers what it speaks from its debug log. The
 * constructor opens a pseudo-terminal, starts a thread that drains it into log_text_, then starts
 * the sound server and Orca, which logs to the slave side. said() parses a copy of that text
 * afresh on each call and wait_until_said() polls it; mutex_ guards the text between the thread
 * and its callers.
 */
#include "screen_reader.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "command_runner.hpp"


namespace vek::test {

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::string_view kSpeechOutput = "SPEECH OUTPUT: '";

// The speech server runs on by itself once Orca has started it: it is ended by the number
// it leaves in the session's runtime folder.
void end_speech_server(const std::string& runtime) {
  std::ifstream file(runtime + "/speech-dispatcher/pid/speech-dispatcher.pid");
  pid_t pid = 0;
  // kill() takes 0 and negative numbers as process groups, and 1 is init, so only larger numbers
  // are signalled. A missing or unreadable file also ends here.
  if (!(file >> pid) || pid <= 1) return;
  ::kill(pid, SIGTERM);
  // Signal 0 only asks whether the process exists: it gets 100 waits of 20 ms, about 2 seconds,
  // before SIGKILL.
  for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(20ms);
  if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
}

}  // namespace

std::optional<std::string> ScreenReader::unavailable() {
  for (const char* program : {"orca", "pulseaudio", "speech-dispatcher", "espeak-ng"}) {
    if (!find_program(program)) return std::string(program) + " is not installed";
  }
  return std::nullopt;
}

ScreenReader::ScreenReader() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    failure_ = "no session of its own (XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS)";
    return;
  }
  runtime_ = runtime;
  char home[] = "/tmp/vek-screen-reader.XXXXXX";
  if (::mkdtemp(home) == nullptr) {
    failure_ = "no home folder for the screen reader";
    return;
  }
  home_ = home;
  auto pty = sim::open_pty_pair();
  if (!pty) {
    failure_ = "no pseudo-terminal for the screen reader's log: " + pty.error().message();
    return;
  }
  log_ = std::move(*pty);
  // Draining starts before Orca does, because a writer blocks once the terminal's buffer is full.
  reader_ = std::thread([this] { read_log(); });

  const std::vector<std::string> environment{"HOME=" + home_};
  try {
    ChildOptions sound;
    sound.arguments = {"-n", "--daemonize=no", "--exit-idle-time=-1", "--load=module-native-protocol-unix",
                       "--load=module-null-sink"};
    sound.environment = environment;
    sound_ = std::make_unique<ChildProcess>("pulseaudio", sound);
    ChildOptions orca;
    orca.arguments = {"--replace", "--debug-file", log_.slave_path};
    orca.environment = environment;
    orca_ = std::make_unique<ChildProcess>("orca", orca);
  } catch (const std::exception& error) {
    // The failure is kept rather than thrown on, so the object counts as constructed and its
    // destructor ends whatever had started.
    failure_ = error.what();
    return;
  }
  if (!wait_until_said("Screen reader on.", 0, 60s)) failure_ = "Orca did not say it was on";
}

ScreenReader::~ScreenReader() {
  // Orca first, which writes the last of its log as it ends; then what it spoke through.
  orca_.reset();
  if (!runtime_.empty()) end_speech_server(runtime_);
  sound_.reset();
  // Set only after Orca is gone, so that its last output is still drained while it ends.
  stopping_ = true;
  if (reader_.joinable()) reader_.join();
  std::error_code ignored;
  if (!home_.empty()) fs::remove_all(home_, ignored);
}

void ScreenReader::read_log() {
  char buffer[65536];
  while (!stopping_) {
    pollfd entry{log_.master.get(), POLLIN, 0};
    // The 50 ms limit lets the loop notice stopping_ while the log is silent.
    if (::poll(&entry, 1, 50) <= 0) continue;
    const ssize_t got = ::read(log_.master.get(), buffer, sizeof buffer);
    if (got <= 0) continue;
    std::lock_guard lock(mutex_);
    log_text_.append(buffer, static_cast<std::size_t>(got));
  }
}

std::vector<std::string> ScreenReader::said() const {
  std::string text;
  {
    // Copied under the lock, so that parsing does not hold up the reader thread.
    std::lock_guard lock(mutex_);
    text = log_text_;
  }
  std::vector<std::string> said;
  for (std::size_t at = text.find(kSpeechOutput); at != std::string::npos; at = text.find(kSpeechOutput, at + 1)) {
    const std::size_t from = at + kSpeechOutput.size();
    // The text ends with its quote, before the voice's settings: "'{'established': ...}".
    const std::size_t line_end = text.find('\n', from);
    if (line_end == std::string::npos) break;  // still being written
    const std::size_t settings = text.rfind("{'established'", line_end);
    // The last quote before the settings ends the text, so apostrophes within it survive. With the
    // marker at 0, "Saved." starts at 16, its quote is at 22 and the brace at 23: 6 characters are
    // taken. Settings found before `from` belong to an earlier line and do not count.
    const std::size_t quote = settings == std::string::npos || settings < from ? std::string::npos
                                                                              : text.rfind('\'', settings);
    if (quote == std::string::npos || quote < from) continue;
    std::string utterance = text.substr(from, quote - from);
    while (!utterance.empty() && utterance.back() == ' ') utterance.pop_back();
    said.push_back(utterance);
  }
  return said;
}

bool ScreenReader::wait_until_said(std::string_view text, std::size_t after, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    const auto so_far = said();
    for (std::size_t i = after; i < so_far.size(); ++i) {
      if (so_far[i] == text) return true;
    }
    // Checked after the search, so even a zero timeout looks once.
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(50ms);
  }
}

}  // namespace vek::test
