/*
 * Points descriptor 1 at a log or /dev/null for the object's lifetime, while table_ still writes
 * to the earlier standard output.
 */
#include "diagnostics_redirect.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vek::bench {

namespace {
[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::system_category(), what); }
}  // namespace

DiagnosticsRedirect::DiagnosticsRedirect(const std::string& log_path) {
  // Text still buffered in stdout would otherwise come out in the log.
  std::fflush(stdout);
  original_stdout_.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3));
  if (!original_stdout_) fail("dup standard output");
  UniqueFd table_fd(::fcntl(original_stdout_.get(), F_DUPFD_CLOEXEC, 3));
  if (!table_fd) fail("dup standard output");
  table_.reset(::fdopen(table_fd.get(), "w"));
  if (!table_) fail("fdopen standard output");
  // The stream owns the descriptor now; keeping both owners would close it twice.
  table_fd.release();

  const std::string target = log_path.empty() ? "/dev/null" : log_path;
  UniqueFd log(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!log) fail("open " + target);
  if (::dup2(log.get(), STDOUT_FILENO) < 0) fail("redirect standard output");
}

DiagnosticsRedirect::~DiagnosticsRedirect() {
  // Flushed before the switch, so buffered diagnostics do not land in the restored output.
  std::fflush(stdout);
  [[maybe_unused]] const int restored = ::dup2(original_stdout_.get(), STDOUT_FILENO);
}

}  // namespace vek::bench
