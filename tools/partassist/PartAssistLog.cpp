#include "PartAssistLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/FileSystem.h"
#include "platform/Process.h"

namespace vk::partassist {

void TRunLog::Add(const std::string& name, const std::string& value) {
  lines_.emplace_back(name, value);
}

bool TRunLog::Open() {
  if (!platform::CreateDirs(folder_)) return false;
  // Time to the millisecond, then the process id: names of two runs never collide, and a
  // later run's name sorts after an earlier one's.
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // The tool runs one thread, so the shared result of gmtime is safe here.
  const std::tm utc = *std::gmtime(&seconds);
  char name[64];
  std::snprintf(name, sizeof name, "PA%04d%02d%02d-%02d%02d%02d-%03d-%u.log", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms), platform::CurrentProcessId());
  file_ = folder_ + name;
  return platform::WriteFileBytes(file_, "").ok();
}

bool TRunLog::Save() const {
  if (file_.empty()) return false;
  std::string text;
  for (const auto& [n, v] : lines_) text += n + ": " + v + "\r\n";
  return platform::WriteFileBytes(file_, text).ok();
}

std::string FormatMb(unsigned long long bytes) {
  char text[48];
  std::snprintf(text, sizeof text, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
  return text;
}

}  // namespace vk::partassist
