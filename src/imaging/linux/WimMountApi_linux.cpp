// The mount adapter on Linux. Where FUSE is usable (the device can be opened and fusermount is
// installed) an image is mounted read-write by Debian's wimlib-imagex, which also writes the
// changes back on a committing unmount. Elsewhere the image is extracted into the folder
// (ExtractMount.h), which shows the same files but cannot commit yet.
#include <unistd.h>

#include "imaging/ExtractMount.h"
#include "imaging/WimArchive.h"
#include "imaging/WimMountApi.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace vk::imaging {

namespace {

constexpr const char* kWimTool = "wimlib-imagex";
constexpr size_t kMaxToolOutput = 64 * 1024;

bool OnSearchPath(const std::string& program) {
  const std::string path = platform::GetEnv("PATH");
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// FUSE works for this process when its device can be opened for reading and writing and the
// helper that unmounts a FUSE file system is installed.
bool FuseUsable() {
  return access("/dev/fuse", R_OK | W_OK) == 0 &&
         (OnSearchPath("fusermount") || OnSearchPath("fusermount3"));
}

// Runs the tool; fails with its own last lines when it exits with another code than 0.
Status RunWimTool(const std::vector<std::string>& args, const std::string& what) {
  std::vector<std::string> command{kWimTool};
  command.insert(command.end(), args.begin(), args.end());
  auto run = platform::RunAndCapture(platform::JoinCommandLine(command), "", kMaxToolOutput);
  if (!run) {
    return MakeError(run.error().code,
                     std::string(kWimTool) + " cannot be started for " + what + ": " +
                         run.error().text);
  }
  if (run->exitCode != 0) {
    return MakeError(kErrGeneric, std::string(kWimTool) + " failed to " + what + " (exit code " +
                                      std::to_string(run->exitCode) + "): " +
                                      Trim(run->bytes));
  }
  return Status::Ok();
}

class WimMountApiLinux final : public WimMountApi {
 public:
  explicit WimMountApiLinux(bool fuse) : fuse_(fuse) {}

  // The project's library reads the header; wimlib-imagex needs no open flags.
  Result<uint32_t> ImageCount(const std::string& wimPath, const std::string&, void*) override {
    auto archive = WimArchive::Open(wimPath);
    if (!archive) return archive.error();
    return (*archive)->header().imageCount;
  }

  Status Mount(const std::string& wimPath, uint32_t index, const std::string& folder,
               const std::string& tempDir) override {
    if (!fuse_) return MountByExtracting(wimPath, index, folder);
    if (Status fresh = CheckFreshMountFolder(folder); !fresh) return fresh;
    // The tool wants an existing folder; one made here goes again when the mount fails.
    const bool made = !platform::DirExists(folder);
    if (made) {
      if (Status created = platform::CreateNewDir(folder); !created) return created;
    }
    // The tool keeps the changed files of a writable mount in a staging folder, which it makes
    // beside the WIM file unless told otherwise; the scratch folder keeps them off the WIM's own
    // medium, which may be read-only or small.
    std::vector<std::string> args{"mountrw", wimPath, std::to_string(index), folder};
    if (!tempDir.empty()) args.push_back("--staging-dir=" + tempDir);
    Status mounted = RunWimTool(args, "mount image " + std::to_string(index) + " of " + wimPath);
    if (!mounted && made) {
      IgnoreFailure(platform::RemoveEmptyDir(folder),
                    "only the empty folder made for the mount is left; the failure is reported");
    }
    return mounted;
  }

  Status Unmount(const std::string& folder, const std::string& /*wimPath*/, uint32_t /*index*/,
                 bool commit) override {
    // A folder mounted by extraction (FUSE was not usable then) is unmounted the same way.
    if (IsExtractMounted(folder)) return UnmountExtracted(folder, commit);
    if (!fuse_) return MakeError(kErrInvalidParameter, "no image is mounted at " + folder);
    std::vector<std::string> args{"unmount", folder};
    if (commit) args.push_back("--commit");
    return RunWimTool(args, std::string(commit ? "commit and unmount " : "unmount ") + folder);
  }

  std::string Describe() const override {
    return fuse_ ? std::string(kWimTool) + " mountrw (FUSE)"
                 : std::string("extraction by the imaging library (FUSE is not usable here)");
  }

 private:
  bool fuse_;
};

}  // namespace

Status WimMountApi::LoadProcessLibrary(const std::string& libraryPath) {
  return MakeError(kErrNotSupported, "the imaging library " + libraryPath +
                                         " is a Windows library; on Linux images are mounted "
                                         "through wimlib-imagex or by extraction");
}

bool WimMountApi::ProcessLibraryLoaded() { return false; }

Result<std::unique_ptr<WimMountApi>> WimMountApi::Load(const std::string& /*binDir*/) {
  // The FUSE mount needs the tool; without it the extracting mount still works.
  const bool fuse = FuseUsable() && OnSearchPath(kWimTool);
  return std::unique_ptr<WimMountApi>(std::make_unique<WimMountApiLinux>(fuse));
}

}  // namespace vk::imaging
