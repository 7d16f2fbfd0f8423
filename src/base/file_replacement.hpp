#pragma once
// Writing a whole file so that it is either all there or not changed at all.
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace vek {

// Writes the bytes to a new file beside `target` (in the same folder, so that the rename
// cannot cross file systems), flushes it to the disk, and renames it over `target`. On any
// failure (no permission, disk full, the folder gone) nothing is left behind and `target`
// is as it was; the error's detail is the system's reason in words. A target that is a
// symbolic link stays one: the file it names is replaced. The file keeps the permissions
// of the one it replaces; a new one gets the usual permissions (0666 less the umask the
// process started with). The process's umask is never changed.
Result<void> replace_file(const std::string& target, std::string_view bytes);

}  // namespace vek
