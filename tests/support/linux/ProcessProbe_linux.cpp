#include "support/ProcessProbe.h"

#include <fstream>
#include <string>

namespace vk::test {

bool ProcessAlive(uint32_t pid) {
  // The state field of /proc/PID/stat follows the command name in parentheses; "Z" and "X" are
  // processes that have ended but are not yet reaped.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  if (!stat) return false;
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  const char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace vk::test
