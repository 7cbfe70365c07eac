// The rig of the ISO task's tests: a program folder with small component archives made with the
// real 7-Zip ("UD.7z", "Boot.7z", "Driver.7z"), the hash list recording every file of the
// program's data folder, the builder and its boot files in BinDir\Oscdimg, and a worker on the
// test's own main thread.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/uTaskProgress.h"
#include "engine/uWorkThread.h"
#include "platform/Dispatcher.h"
#include "platform/FileSystem.h"
#include "support/media/AdapterTestSupport.h"

namespace vk::test {

class IsoTaskRig {
 public:
  // `builder`: the program that stands in the Oscdimg folder as the builder; `bootFiles`: the
  // folder whose "etfsboot.com", "efisys.bin" and "grldr" go beside it (empty: small stand-ins
  // that only a stand-in builder accepts).
  explicit IsoTaskRig(const std::string& builder, const std::string& bootFiles = {});
  ~IsoTaskRig();

  TAppConfig& config() { return program_.config(); }
  TWorkThread& worker() { return *worker_; }
  const std::string& dir() const { return dir_.path(); }

  // The component archives; `ud` and `boot` map relative paths to contents. Each is recorded.
  void WriteUd(const std::map<std::string, std::string>& files,
               const std::string& password = {});
  void WriteBoot(const std::map<std::string, std::string>& files);
  void WriteDriver(const std::map<std::string, std::string>& files);
  // A file of the program's data folder (a PE image, ExTools.wim), recorded.
  void WriteData(const std::string& path, const std::string& bytes);
  // A file in the user's own personalisation folder.
  void WriteCustom(const std::string& name, const std::string& bytes);

  // Starts tkMakeIso with the target and waits for its end (bounded); false on time-out. The
  // progress texts it reported are in Steps, its end text in Error.
  bool Run(const std::string& target);
  std::vector<std::string> Steps;
  std::string Error;
  bool Ended = false;

  // Runs the main thread's calls until `done` holds; false when the bound passed first.
  bool PumpUntil(const std::function<bool()>& done, uint32_t boundMs = 60000);
  // Records the archive in the hash list (a component the test adds itself).
  void Record(const std::string& path);

 private:
  void Archive(const std::string& name, const std::map<std::string, std::string>& files,
               const std::string& password);

  ProgramSandbox program_;
  platform::TempFolder dir_;
  std::unique_ptr<platform::Dispatcher> dispatcher_;
  std::unique_ptr<TWorkThread> worker_;
};

// The folder "boottools/Oscdimg" with the project's builder and its boot files.
std::string ProjectOscdimgFolder();

// The task's rig with the project's builder, its boot files and the real CD boot file in
// "Boot.7z"; `loader` is the GRLDR of "UD.7z". The user's MESSAGE and MENU.LST are personalised.
struct BuildRig : IsoTaskRig {
  explicit BuildRig(const std::string& loader);
};

// The usual archives: the UD set with its loader, menu, picture and a personalised file; the boot
// set with the dual menu, the CD boot file and an EFI program; a driver set.
std::map<std::string, std::string> SampleUd();
std::map<std::string, std::string> SampleBoot();

}  // namespace vk::test
