// A child program that runs beside the caller: started without waiting, watched while it runs,
// and ended by its owner. The owner is the ChildProcess object: destroying it ends a child that
// still runs (on Linux its whole process group), so no child outlives the code that started it
// by accident.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "Result.h"

namespace vk::platform {

class ChildProcess {
 public:
  // Starts the command line (Windows quoting rules; on Linux split and started without a shell)
  // in `workDir` (empty: the current folder). On Windows the child gets no console window; its
  // own windows show as it makes them. The child's output goes where the caller's goes. Fails
  // with the system's text when the program cannot be started.
  static Result<std::unique_ptr<ChildProcess>> Start(const std::string& commandLine,
                                                     const std::string& workDir);
  virtual ~ChildProcess() = default;

  // The system's process id.
  virtual uint32_t Id() const = 0;
  // True while the child runs; never waits.
  virtual bool Running() = 0;
  // The exit code once the child has ended (on Linux 128 + the signal for a killed child).
  virtual std::optional<uint32_t> ExitCode() = 0;
  // Ends the child at once and waits until it is gone. Nothing happens when it has ended.
  virtual void Terminate() = 0;
};

}  // namespace vk::platform
