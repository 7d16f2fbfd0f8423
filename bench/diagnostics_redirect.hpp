#pragma once
// The device link and the handlers write their diagnostic lines on standard output, many
// per frame. While the benchmark runs they go to a log file (or nowhere), and the table
// goes to the standard output the benchmark was started with.
#include <cstdio>
#include <memory>
#include <string>

#include "vek/device/unique_fd.hpp"

namespace vek::bench {

class DiagnosticsRedirect {
 public:
  // Throws std::system_error when the log cannot be opened.
  explicit DiagnosticsRedirect(const std::string& log_path);
  ~DiagnosticsRedirect();
  DiagnosticsRedirect(const DiagnosticsRedirect&) = delete;
  DiagnosticsRedirect& operator=(const DiagnosticsRedirect&) = delete;

  // The original standard output.
  std::FILE* table() const { return table_.get(); }

 private:
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  UniqueFd original_stdout_;
  std::unique_ptr<std::FILE, FileCloser> table_;
};

}  // namespace vek::bench
