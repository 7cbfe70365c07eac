/*
 * Sets up a program folder in which a real worker thread can run the ISO-making task, and fills it
 * with sample archives and files. A test writes its inputs first, then calls Run, which queues the
 * task and pumps the dispatcher until the end is reported. The worker's events leave their results
 * in Steps, Error and Ended, which the test reads afterwards. BuildRig is the same set-up with the
 * project's own builder and boot files and a full set of samples.
 */
#include "engine/MakeIsoTestSupport.h"

#include <chrono>

#include "app/uAppConfig.h"
#include "bootmedia/uOscdimgClass.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskParams.h"
#include "engine/uTaskThread.h"
#include "support/TestSupport.h"
#include "support/media/SevenZipTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

// With an empty bootFiles the three boot files are short placeholder texts, otherwise they are
// taken from that folder. The name is appended directly, so bootFiles must end with a path
// delimiter.
IsoTaskRig::IsoTaskRig(const std::string& builder, const std::string& bootFiles)
    : dir_(MakeTempFolder()) {
  TAppConfig& c = config();
  const char d = platform::PathDelim();
  // Every folder the task deletes or fills lies inside the test's own folders.
  c.TempDir = program_.root() + "Temp" + d;
  c.PEDir = program_.root() + "Data" + d + "PE" + d;
  c.InstalledEdition = false;
  c.BranchMode = false;
  EXPECT_TRUE(platform::CreateDirs(c.TempDir).ok());
  EXPECT_TRUE(platform::CreateDirs(c.PEDir).ok());
  EXPECT_TRUE(platform::CreateDirs(c.CustomDir).ok());
  EXPECT_TRUE(InstallSevenZip(program_)) << kNoSevenZipForTests;
  // The component check removes every file of the data folder that the hash list does not know.
  program_.Record(c.BinDir + SevenZipProgramName());
  const std::string oscdimg = c.BinDir + "Oscdimg" + d;
  EXPECT_TRUE(platform::CreateDirs(oscdimg).ok());
  program_.Install(builder, oscdimg, OscdimgProgramName(), true);
  for (const char* name : {"etfsboot.com", "efisys.bin", "grldr"}) {
    if (bootFiles.empty()) {
      WriteFileOrFail(oscdimg + name, std::string("boot file ") + name);
      program_.Record(oscdimg + name);
    } else {
      program_.Install(bootFiles + name, oscdimg, name, true);
    }
  }
  auto made = platform::Dispatcher::Create();
  EXPECT_TRUE(made.ok());
  if (made.ok()) dispatcher_ = std::move(made.value());
  worker_ = std::make_unique<TWorkThread>(c, *dispatcher_);
  // Repeated reports of one status are folded together, so A, A, B, A is kept as A, B, A.
  worker_->Events.OnProgress = [this](const TTaskProgress& record) {
    if (Steps.empty() || Steps.back() != record.StatusText) Steps.push_back(record.StatusText);
  };
  // Ended means that the task reported its end, not that it succeeded; Error carries the task's
  // last error text.
  worker_->Events.OnIsoMade = [this](TTaskThread& task) {
    Ended = true;
    Error = task.LastError();
  };
}

// The worker goes first because its handlers write to this object and it was built on the
// dispatcher, so both must still exist while it shuts down.
IsoTaskRig::~IsoTaskRig() { worker_.reset(); }

// An empty password selects the component archive password from the settings. An archive of the
// same name is removed first so that no old entries remain, and the new one is recorded once it is
// complete.
void IsoTaskRig::Archive(const std::string& name, const std::map<std::string, std::string>& files,
                         const std::string& password) {
  const std::string archive = config().FileDir + name;
  (void)platform::RemoveFile(archive);
  MakeArchive(archive, files,
              password.empty() ? config().Settings().componentArchivePassword : password);
  program_.Record(archive);
}

void IsoTaskRig::WriteUd(const std::map<std::string, std::string>& files,
                         const std::string& password) {
  Archive("UD.7z", files, password);
}
void IsoTaskRig::WriteBoot(const std::map<std::string, std::string>& files) {
  Archive("Boot.7z", files, {});
}
void IsoTaskRig::WriteDriver(const std::map<std::string, std::string>& files) {
  Archive("Driver.7z", files, {});
}

void IsoTaskRig::WriteData(const std::string& path, const std::string& bytes) {
  WriteFileOrFail(path, bytes);
  program_.Record(path);
}

// Unlike WriteData, this leaves the file out of the hash list.
void IsoTaskRig::WriteCustom(const std::string& name, const std::string& bytes) {
  WriteFileOrFail(config().CustomDir + name, bytes);
}

// Clears the results of an earlier run, so one rig can run several times.
bool IsoTaskRig::Run(const std::string& target) {
  Steps.clear();
  Error.clear();
  Ended = false;
  const Status queued = worker_->StartTask(tkMakeIso, [&](TTaskThread& task) {
    task.ParamsAs<TMakeIsoParams>().TargetPath = target;
  });
  EXPECT_TRUE(Succeeded(queued));
  if (!queued) return false;
  worker_->SetRunning(true);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Waits for both the end report and an empty queue, so a finished task does not linger into the
  // next run. After 120 seconds the loop gives up, and the result is false if no end was reported.
  while (!(Ended && worker_->QueuedTasks() == 0)) {
    if (std::chrono::steady_clock::now() > end) break;
    dispatcher_->Pump(10);
  }
  worker_->SetRunning(false);
  return Ended;
}

// The condition is tested before the clock, so one that already holds succeeds without pumping.
bool IsoTaskRig::PumpUntil(const std::function<bool()>& done, uint32_t boundMs) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    dispatcher_->Pump(10);
  }
  return true;
}

void IsoTaskRig::Record(const std::string& path) { program_.Record(path); }

std::string ProjectOscdimgFolder() {
  return ProgramDir() + "boottools" + platform::PathDelim() + "Oscdimg" + platform::PathDelim();
}

// The base is built first, so the program folder exists before the archives are written. The given
// loader replaces the sample GRLDR, and the project's grldr_cd.bin replaces the sample text.
BuildRig::BuildRig(const std::string& loader)
    : IsoTaskRig(ProjectOscdimgFolder() + OscdimgProgramName(), ProjectOscdimgFolder()) {
  auto ud = SampleUd();
  ud["IVKR/GRLDR"] = loader;
  WriteUd(ud);
  auto boot = SampleBoot();
  boot["grldr_cd.bin"] =
      platform::ReadFileBytes(ProgramDir() + "boottools" + platform::PathDelim() + "grldr_cd.bin")
          .value_or("");
  WriteBoot(boot);
  WriteDriver({{"net/net.inf", "driver"}});
  // These texts differ from the menu and message in SampleUd, so a test can tell which copy
  // reached the result.
  WriteCustom("MESSAGE", "the user's message");
  WriteCustom("MENU.LST", "the user's menu");
}

// Keys are paths inside the archive and values are file contents. The map is returned by value, so
// a caller can change entries, as BuildRig does, without affecting others.
std::map<std::string, std::string> SampleUd() {
  return {
      {"IVKR/GRLDR", "loader\ntimeout 0\ntitle PE\n"},
      {"IVKR/IVKR/GRUB/MENU.LST", "the stick's menu"},
      {"IVKR/IVKR/GRUB/MESSAGE", "the stick's message"},
      {"IVKR/IVKR/Desk.jpg", "the archive's desktop picture"},
      {"IVKR/IVKR/IMGS/one.png", "picture one"},
      {"IVKR/IVKR/TOOLS/tool.exe", "a personalised tool"},
  };
}

std::map<std::string, std::string> SampleBoot() {
  return {
      {"DUAL/IVKR/GRUB/MENU.LST", "the dual-boot menu"},
      {"DUAL/EFI/BOOT/BOOTX64.EFI", "efi program"},
      {"grldr_cd.bin", "cd boot file"},
  };
}

}  // namespace vk::test
