// Reading a UUCP lock file, whatever lies in the lock folder under its name: any content is
// read without a crash and names at most one process, a number written as text with blanks
// of any kind around it reads as that number, four bytes that are not all text read as the
// binary int they are, and the file itself is read no further than kLockFileBytesRead.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

#include "fuzz_check.hpp"
#include "ports/lock_file.hpp"

using vek::fuzz::require;

namespace {

std::filesystem::path lock_path;

void text_forms(pid_t pid, FuzzedDataProvider& input) {
  static constexpr const char* kForms[] = {"%10d\n", "%d", "%d\n", "\t%d\n", "%d\r\n", " %d \r\n", "\n%d\t"};
  char text[32];
  std::snprintf(text, sizeof text, kForms[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kForms) - 1)], pid);
  require(vek::lock_file_process(text) == pid, "a number written as text reads as that number");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/vek-lock-fuzz.XXXXXX";
  if (::mkdtemp(folder) == nullptr) std::abort();
  lock_path = std::filesystem::path(folder) / "LCK..ttyUSB0";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  if (const auto pid = vek::lock_file_process(content)) require(*pid > 0, "a lock names a process number above 0");

  if (size >= sizeof(int)) {
    FuzzedDataProvider input(data, size);
    const auto pid = input.ConsumeIntegralInRange<pid_t>(1, 4194304);
    text_forms(pid, input);
    char binary[sizeof(int)];
    std::memcpy(binary, &pid, sizeof binary);
    const std::string_view as_bytes(binary, sizeof binary);
    const bool all_text = as_bytes.find_first_not_of("0123456789 \t\n\r\v\f") == std::string_view::npos;
    if (!all_text) require(vek::lock_file_process(as_bytes) == pid, "an old program's binary int reads as its number");
  }

  {
    std::ofstream(lock_path, std::ios::binary | std::ios::trunc) << content;
  }
  const vek::LockFileRead read = vek::read_lock_file(lock_path);
  require(read.content.has_value() && read.not_a_lock.empty(), "a regular file is a lock file");
  require(*read.content == content.substr(0, vek::kLockFileBytesRead), "a lock file is read no further than its start");
  return 0;
}
