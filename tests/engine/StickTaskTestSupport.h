// The rig of the stick build's tests: a program folder with the project's own UD, disk, boot and
// partition tools where the adapters look for them (all recorded in the hash list, so the
// component check passes), three image disks registered as removable sticks, small branch sizes
// (UD 64 MiB; EFI 40 MiB, a round size the partition tool can format as FAT32), and a worker on
// the test's own main thread. The phases can run on the test's thread (a task that is never
// started) or the whole build through the worker.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/uMakeStickTask.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "engine/uWorkThread.h"
#include "platform/Dispatcher.h"
#include "platform/FileSystem.h"
#include "app/uAppConfig.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

class StickTaskRig {
 public:
  static constexpr int kDisks = 3;
  // The disk every test builds on; the others must stay as they were.
  static constexpr int kChosen = 1;
  static constexpr uint64_t kUdMiB = 64;
  static constexpr uint64_t kEfiMiB = 40;

  // `classes`: the sandbox class of each image disk ("removable", "fixed" or "system").
  explicit StickTaskRig(uint64_t diskSize = 256 * kStickMiB,
                        const std::vector<std::string>& classes = {"removable", "removable",
                                                                   "removable"});
  ~StickTaskRig();

  TAppConfig& config() { return *config_; }
  // The program folder (where "Velkaro.exe" would be), with the delimiter.
  std::string root() const;
  // Copies a file into `folder` under `name` and records it in the hash list; its path.
  std::string Install(const std::string& source, const std::string& folder,
                      const std::string& name);
  TWorkThread& worker() { return *worker_; }
  const std::string& image(int number) const { return images_[static_cast<size_t>(number)]; }
  const std::string& dir() const { return dir_.path(); }

  // Puts the project's stand-in tool (tests/disk/stub) in BinDir under `installedName`, recorded,
  // for the answers the project's own tools never give.
  void UseStub(const std::string& installedName);

  // The SHA-1 of every image disk, in disk order.
  std::vector<std::string> Digests() const;
  // The raw MBR slot `slot` of image disk `number`: boot flag, type, start and count.
  struct Slot {
    uint8_t boot = 0, type = 0;
    uint32_t start = 0, count = 0;
  };
  Slot MbrSlot(int number, int slot) const;
  // Rescans the disks (after an image was swapped or removed).
  void Rescan();

  // A stick build on disk `number` that is never started: its phases run on the test's thread.
  // Its progress texts go to Steps.
  std::unique_ptr<TTaskThread> NewTask(const TMakeStickParams& params, int number = kChosen);
  // The parts a build works with, from the worker's adapters; questions go to Answer.
  TMakeStickParts Parts();

  // Runs a whole build through the worker, with its automatic retries, until the chain's end
  // was announced (bounded; false on a time-out). Attempts counts the attempts started, EndText
  // is the worker's LastError at the end.
  bool RunBuild(const TMakeStickParams& params, int number = kChosen);

  std::vector<std::string> Steps;
  std::vector<std::string> Questions;
  std::string EndText;
  int Attempts = 0;
  // The answer to the task's questions (asked on the task's thread); empty answers No.
  std::function<TQuestionAnswer(const TQuestion&)> Answer;
  // Called on the main thread with each new progress text of a build run by the worker, before
  // the task goes on.
  std::function<void(const std::string& text)> OnStep;

 private:
  ScopedEnv udSize_{"VELKARO_UD_SIZE", std::to_string(kUdMiB)};
  ScopedEnv efiSize_{"VELKARO_EFI_SIZE", std::to_string(kEfiMiB)};
  platform::TempFolder dir_;
  std::vector<std::string> images_;
  std::unique_ptr<ScopedDisks> disks_;
  platform::TempFolder root_;
  // Made with the settings of the environment, so that the branch sizes above apply.
  std::unique_ptr<TAppConfig> config_;
  std::unique_ptr<platform::Dispatcher> dispatcher_;
  std::unique_ptr<TWorkThread> worker_;
};

// Copies `size` bytes at `offset` of an image into a file of its own (for the file-system
// checkers, which read whole devices).
std::string ExtractRegion(const std::string& image, uint64_t offset, uint64_t size,
                          const std::string& target);

}  // namespace vk::test
