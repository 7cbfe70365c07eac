/*
 * Answers the builder's questions about source files through POSIX calls, each function on its own
 * and without shared state.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "SourceFacts.h"

namespace vk::iso {

bool IsHiddenEntry(const std::string&, const std::string& name) { return !name.empty() && name[0] == '.'; }

// stat follows links, so a link reports the time of its target. Fractions of a second are dropped.
Result<int64_t> ModifiedTime(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    return MakeError(kErrFileNotFound, "Cannot read the facts of \"" + path + "\": " + std::strerror(errno) + ".");
  }
  return static_cast<int64_t>(st.st_mtime);
}

Status CheckReadable(const std::string& path) {
  // O_NONBLOCK keeps a named pipe from blocking the open; the scan refuses such entries anyway.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return MakeError(kErrAccessDenied, "The file \"" + path + "\" cannot be read: " + std::strerror(errno) + ".");
  }
  ::close(fd);
  return Status::Ok();
}

// The offset is the one in force at the given moment, daylight saving included: 7200 seconds east
// give 120. A time that cannot be converted counts as UTC.
int LocalOffsetMinutes(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  struct tm local {};
  if (!::localtime_r(&t, &local)) return 0;
  return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace vk::iso
