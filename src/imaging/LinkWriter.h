// Writing a symbolic link or junction of an image, the one part of extraction each system does
// its own way (linux/ and win32/ hold the two back-ends).
#pragma once

#include <chrono>
#include <string>

#include "imaging/ReparseLink.h"
#include "platform/Result.h"

namespace vk::imaging {

struct LinkToWrite {
  std::string path;         // where the link is made (inside the staging folder)
  ReparseLink link;         // the decoded reparse data
  bool isDirectory = false; // a link to a folder (Windows tells the two apart)
  bool fixed = false;       // an absolute target the image made relative to its root
  std::string root;         // the absolute path of the final target folder
  std::chrono::system_clock::time_point writeTime;
};

// Makes the link and gives it its last-write time. Fails with kErrNotSupported where this system
// cannot have the link (the caller counts it as left out), otherwise with the system's reason.
Status WriteLink(const LinkToWrite& link);

}  // namespace vk::imaging
