/*
 * Creates a symbolic link to the target PosixLinkTarget works out, then sets its write time; when
 * that second step fails, the link stays on disk and an error is returned.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "imaging/LinkWriter.h"

namespace vk::imaging {

Status WriteLink(const LinkToWrite& link) {
  const std::string target = PosixLinkTarget(link.link, link.fixed, link.root);
  if (::symlink(target.c_str(), link.path.c_str()) != 0) {
    return MakeError("cannot make the symbolic link " + link.path + ": " + std::strerror(errno));
  }
  // The link's own time, not its target's.
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      link.writeTime.time_since_epoch()).count();
  struct timespec times[2];
  times[0].tv_sec = 0;
  // Keeps the access time as it is.
  times[0].tv_nsec = UTIME_OMIT;
  // Rounds down for negative times so that tv_nsec stays within 0 to 999999999: ns = -1 gives -1
  // and 999999999.
  times[1].tv_sec = static_cast<time_t>(ns >= 0 ? ns / 1000000000 : (ns - 999999999) / 1000000000);
  times[1].tv_nsec = static_cast<long>(ns - static_cast<int64_t>(times[1].tv_sec) * 1000000000);
  if (::utimensat(AT_FDCWD, link.path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
    return MakeError("cannot set the time of the symbolic link " + link.path + ": " +
                     std::strerror(errno));
  }
  return Status::Ok();
}

}  // namespace vk::imaging
