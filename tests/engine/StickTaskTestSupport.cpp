/*
 * Builds a throw-away program folder and three sparse disk images, registers the images as the
 * disks the program sees, and drives the stick build against them. The constructor goes from
 * configuration to images, tools, dispatcher and worker, and scans the disks last. Progress,
 * question and end handlers feed Steps, Questions and EndText, which a test reads afterwards.
 * RunBuild wraps two of those handlers for one build and pumps the dispatcher on the calling
 * thread, while NewTask and Parts let a test run the phases itself.
 */
#include "engine/StickTaskTestSupport.h"

#include <chrono>

#include "app/uAppConfig.h"
#include "app/uDigestFunctions.h"
#include "disk/uDiskManager.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uTaskKinds.h"
#include "platform/RawFile.h"
#include "support/TestSupport.h"
#include "support/media/SevenZipTestSupport.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

// A tool of the project built beside the tests.
std::string BuiltTool(const char* folder, const std::string& name) {
  // No delimiter is put between the first two parts, so ProgramDir() has to end with one.
  return ProgramDir() + folder + platform::PathDelim() + name;
}

}  // namespace

StickTaskRig::StickTaskRig(uint64_t diskSize, const std::vector<std::string>& classes)
    : dir_(MakeTempFolder()), root_(MakeTempFolder()) {
  const char d = platform::PathDelim();
  TAppHooks hooks;
  // The hooks do nothing, so no message box can block a test and no exit request can end the test
  // program.
  hooks.showMessage = [](const std::string&, NoticeIcon) {};
  hooks.revealFile = [](const std::string&) {};
  hooks.exitNow = [] {};
  config_ = std::make_unique<TAppConfig>(TAppEnvironment{root_ / "Velkaro.exe", {}},
                                         LoadAppSettings(), hooks);
  std::string definition;
  for (int i = 0; i < kDisks; ++i) {
    images_.push_back(dir_ / ("stick" + std::to_string(i) + ".img"));
    MakeSparseImage(images_.back(), diskSize);
    // One entry per disk, as path|class|name and a closing semicolon: disk 1 gives
    // "...stick1.img|removable|Velkaro StickB;". `classes` needs at least kDisks items, since at()
    // throws on a missing one.
    definition += images_.back() + "|" + classes.at(size_t(i)) + "|Velkaro Stick" +
                  std::string(1, char('A' + i)) + ";";
  }
  disks_ = std::make_unique<ScopedDisks>(definition);

  TAppConfig& c = config();
  c.TempDir = root() + "Temp" + d;
  c.PEDir = root() + "Data" + d + "PE" + d;
  // The user's profile folders lie inside the test's own folder too.
  c.AppDataDir = root() + "AppData" + d;
  c.CustomDir = c.AppDataDir + "Custom" + d;
  c.InstalledEdition = false;
  c.BranchMode = false;
  for (const std::string* folder : {&c.TempDir, &c.PEDir, &c.CustomDir, &c.BinDir, &c.FileDir})
    EXPECT_TRUE(platform::CreateDirs(*folder).ok()) << *folder;
  // Every tool of the data folder is recorded: the component check removes what the hash list
  // does not know, and each adapter verifies its tool before it runs it.
  const std::string sevenZip = SevenZipForTests();
  EXPECT_FALSE(sevenZip.empty()) << kNoSevenZipForTests;
  Install(sevenZip, c.BinDir, SevenZipProgramName());
  const std::string fbinst = FbinstPath();
  // Without a separator in the path, find_last_of gives npos, and npos + 1 wraps to 0: the folder
  // is then empty and the whole string is the file name.
  const std::string fbinstDir = fbinst.substr(0, fbinst.find_last_of("/\\") + 1);
  Install(fbinst, c.BinDir, fbinst.substr(fbinstDir.size()));
  EXPECT_TRUE(platform::CreateDirs(c.BinDir + "udboot").ok());
  for (const char* name : {"core.img", "boot.img"})
    Install(fbinstDir + "udboot" + d + name, c.BinDir + "udboot" + d, name);
  Install(BuiltTool("gdisk32", ToolProgramName("GDisk32")), c.BinDir,
                   ToolProgramName("GDisk32"));
  Install(BuiltTool("disktools", ToolProgramName("BOOTICEx86")), c.BinDir,
                   ToolProgramName("BOOTICEx86"));
  Install(BuiltTool("disktools", "PACmd.7z"), c.BinDir, "PACmd.7z");

  auto made = platform::Dispatcher::Create();
  EXPECT_TRUE(made.ok());
  if (made.ok()) dispatcher_ = std::move(made.value());
  worker_ = std::make_unique<TWorkThread>(c, *dispatcher_);
  // The text is recorded on the main thread, but Answer runs on the asking thread, so an Answer
  // that touches the test's data must allow for that.
  worker_->Hooks.askQuestion = [this](const TQuestion& question) {
    worker_->Synchronize([&] { Questions.push_back(question.Text); });
    return Answer ? Answer(question) : qaNo;
  };
  // Only consecutive repeats are dropped: reports A, A, B, A leave A, B, A in Steps. OnStep runs
  // after the text is stored, so it already finds it at the end of the list.
  worker_->Events.OnProgress = [this](const TTaskProgress& record) {
    if (!Steps.empty() && Steps.back() == record.StatusText) return;
    Steps.push_back(record.StatusText);
    if (OnStep) OnStep(record.StatusText);
  };
  worker_->Events.OnMakeStickDone = [this](TTaskThread&) {
    EndText = worker_->LastError();
  };
  Rescan();
}

// The worker goes first, while the dispatcher, the configuration and the lists its handlers write
// to still exist.
StickTaskRig::~StickTaskRig() { worker_.reset(); }

std::string StickTaskRig::root() const {
  return root_.path();
}

// `folder` must end with a delimiter. An existing file is overwritten, and the hash is taken from
// the copy afterwards, so installing another file under the same name leaves a matching record. A
// failed step is reported without stopping the test, and the path is returned all the same.
std::string StickTaskRig::Install(const std::string& source, const std::string& folder,
                                  const std::string& name) {
  const std::string target = folder + name;
  Status copied = platform::CopyOneFile(source, target, true);
  EXPECT_TRUE(copied.ok()) << source << ": " << (copied.ok() ? "" : copied.error().text);
  Status recorded = config_->RecordHash(target);
  EXPECT_TRUE(recorded.ok()) << (recorded.ok() ? "" : recorded.error().text);
  return target;
}

void StickTaskRig::Rescan() {
  worker_->DiskManager().Refresh();
  worker_->DiskManager().ReadLayoutsAndMarkNew({});
}

void StickTaskRig::UseStub(const std::string& installedName) {
  Install(BuiltTool("disktools", ToolProgramName("vk_stub_tool")), config().BinDir, installedName);
}

std::vector<std::string> StickTaskRig::Digests() const {
  std::vector<std::string> digests;
  for (const std::string& image : images_) digests.push_back(SHA1OfFile(image));
  return digests;
}

// The partition table starts at byte 446 of the first sector with 16 bytes per slot, so slot 1 is
// read from 462; valid slots are 0 to 3. Start and count are little-endian sector numbers: bytes
// 00 08 00 00 give 2048. Each char becomes uint8_t first, because a negative char would otherwise
// spread its sign into the higher bytes.
StickTaskRig::Slot StickTaskRig::MbrSlot(int number, int slot) const {
  const std::string b = ReadImage(image(number), 446 + 16 * uint64_t(slot), 16);
  auto le32 = [&](size_t at) {
    return uint32_t{uint8_t(b[at])} | uint32_t{uint8_t(b[at + 1])} << 8 |
           uint32_t{uint8_t(b[at + 2])} << 16 | uint32_t{uint8_t(b[at + 3])} << 24;
  };
  return {uint8_t(b[0]), uint8_t(b[4]), le32(8), le32(12)};
}

// An unlisted disk is reported but still yields a task, with Disk unset. Its handler only fills
// Steps; Attempts and OnStep play no part here.
std::unique_ptr<TTaskThread> StickTaskRig::NewTask(const TMakeStickParams& params, int number) {
  auto task = std::make_unique<TTaskThread>(*worker_);
  task->Kind = tkMakeStick;
  task->Params = params;
  task->Disk = worker_->DiskManager().Find(number);
  EXPECT_TRUE(task->Disk) << "disk " << number << " is not listed";
  task->OnProgress = [this](TTaskThread&, const TTaskProgress& record) {
    if (Steps.empty() || Steps.back() != record.StatusText) Steps.push_back(record.StatusText);
  };
  return task;
}

TMakeStickParts StickTaskRig::Parts() {
  TWorkThread& w = *worker_;
  return TMakeStickParts{config(),    w.DiskManager(), w.PartitionManager(), w.GDisk(),
                         w.Bootice(), w.PartAssist(),  w.Fbinst(),           w.SevenZip(),
                         w.CustomDiy(), w.Oscdimg(),   w.BCDEdit(),          SelectedBranchSizes(config()),
                         w.Hooks.askQuestion,          config().Channel};
}

bool StickTaskRig::RunBuild(const TMakeStickParams& params, int number) {
  Steps.clear();
  EndText.clear();
  Attempts = 0;
  bool ended = false;
  const auto previousDone = worker_->Events.OnMakeStickDone;
  // The earlier handler runs first, so EndText is already set when `ended` stops the waiting loop.
  worker_->Events.OnMakeStickDone = [&](TTaskThread& task) {
    previousDone(task);
    ended = true;
  };
  const auto countAttempts = worker_->Events.OnProgress;
  // Counting comes before the call that stores the text. The other way round, Steps.back() would
  // always equal the new text and no attempt would count. A start text reported twice in a row
  // counts once.
  worker_->Events.OnProgress = [&](const TTaskProgress& record) {
    // Each attempt opens with one of the two texts of the start.
    if (record.StatusText == kTextStickInit ||
        record.StatusText.find("次重试") != std::string::npos) {
      if (Steps.empty() || Steps.back() != record.StatusText) ++Attempts;
    }
    countAttempts(record);
  };
  const Status queued = worker_->StartTask(tkMakeStick, [&](TTaskThread& task) {
    task.Disk = worker_->DiskManager().Find(number);
    task.ParamsAs<TMakeStickParams>() = params;
  });
  EXPECT_TRUE(Succeeded(queued));
  bool done = false;
  if (queued) {
    worker_->SetRunning(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(4);
    // The handlers and synchronised calls need this thread, so it pumps rather than sleeps. An
    // announced end is not enough to leave early: the queue must be empty too.
    while (!(ended && worker_->QueuedTasks() == 0) && std::chrono::steady_clock::now() < end)
      dispatcher_->Pump(10);
    worker_->SetRunning(false);
    done = ended;
  }
  // The wrappers hold references to this function's locals, so they must be taken out before it
  // returns.
  worker_->Events.OnMakeStickDone = previousDone;
  worker_->Events.OnProgress = countAttempts;
  return done;
}

std::string ExtractRegion(const std::string& image, uint64_t offset, uint64_t size,
                          const std::string& target) {
  auto in = platform::RawFile::Open(image, platform::RawFile::Mode::Read);
  EXPECT_TRUE(in.ok());
  auto out = platform::RawFile::Open(target, platform::RawFile::Mode::CreateReadWrite);
  EXPECT_TRUE(out.ok());
  if (!in.ok() || !out.ok()) return target;
  std::vector<char> buffer(4 * kStickMiB);
  // Reads start at `offset`, writes at 0. With the buffer of 4 MiB, a size of 10 MiB is copied as
  // 4, 4 and 2; a size of 0 leaves an empty file.
  for (uint64_t done = 0; done < size;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), size - done));
    EXPECT_TRUE((*in)->ReadAt(offset + done, buffer.data(), n).ok());
    EXPECT_TRUE((*out)->WriteAt(done, buffer.data(), n).ok());
    done += n;
  }
  return target;
}

}  // namespace vk::test
