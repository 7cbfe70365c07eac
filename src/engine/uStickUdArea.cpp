// Phase D of a stick build: the UD area. The boot menu, the personalised loader files, one ISO per
// PE image, the extra tools image and the version marker go into the UD area's stores through the
// disk inventory's UD slots (the UD tool). A failing UD tool call does not end the build; only the
// stick's readiness afterwards does. docs/stick-layout.md lists what ends up where.
#include <string>
#include <vector>

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "bootmedia/uCustomDiyClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "disk/uDiskManager.h"
#include "engine/uMakeIsoTask.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickFiles.h"
#include "engine/uStickWriter.h"
#include "engine/uTaskThread.h"
#include "localboot/uBCDEditClass.h"
#include "platform/FileSystem.h"
#include "tooling/uSevenZipClass.h"

namespace vk {

// One row of step 7's table: where the image goes in the BIOS boot folder, which prepared store
// it boots with and which ISO is made of the folder.
struct TStickPeImage {
  const char* wim;          // in PEDir
  const char* folder;       // the BIOS boot folder, below the work folder
  const char* imageTarget;  // where the image is copied, below the work folder
  const char* bcdTemplate;  // the prepared store in "Boot.7z"; null: the folder needs none
  const char* iso;          // the ISO's file name in the work folder
  bool nt6;                 // NT6 form (boot sector "etfsboot.com"), else NT5 ("grldr")
  bool x86;                 // the 32-bit PE, whose store differs in the edits
};

namespace {

// Why a write of the UD tool does not end the build by itself: only WaitDiskReady does (a stick
// that stopped answering), and a file that did not arrive stays recorded, so that the read-back
// check names it.
constexpr const char* kUdWriteDecidedLater =
    "the stick's readiness decides the build, and the read-back names a missing file";

const TStickPeImage* PeImages();

// The program's file version for the marker's name. The Linux program has no version resource;
// it carries the same number as the Windows program's resource (the project's version).
std::string ProgramFileVersion(const TAppConfig& config) {
  std::string version = FileVersionOf(config.Environment().exePath);
  if (version.empty()) version = VK_PROGRAM_FILE_VERSION;
  return version;
}

}  // namespace

bool TStickWriter::WriteUdArea() {
  task_.ReportProgress(kTextStickWritingUd, 30, 180000, 70);
  const int disk = Disk();
  const std::string& work = Work();
  // 1. The pictures of the menu items the user left out stay off the stick (here and in F).
  Result<std::vector<std::string>> excluded = parts_.customDiy.ExcludedImages();
  IgnoreFailure(excluded, "without the user's choices no picture is left out");
  task_.ExcludedImages = excluded.value_or({});
  // 2. Without the UD set the stick still gets its PE images (step 7).
  if (parts_.sevenZip.ExtractUD(task_.ExcludedImages)) {
    // 3.
    const std::string menu = work + "Fbinst.menu";
    IgnoreFailure(parts_.disks.SetUdMenu(disk, menu), kUdWriteDecidedLater);
    Record(TWrittenFile::UdPrimary, -1, "fb.cfg", menu);
    if (!task_.WaitDiskReady()) return false;
    // 4.
    IgnoreFailure(parts_.customDiy.ClearStaleCache(),
                  "a stale cache is only slower: the next personalisation rebuilds it");
    // 5.
    if (Status copied = CopyCustomFiles(parts_.config.CustomDir, work); !copied) {
      task_.SetLastError(copied.error().text);
      return false;
    }
    // 6. The extended part takes the loader files under their paths below the work's IVKR.
    const std::string base = InFolder(work, "IVKR");
    const std::vector<std::string> files = FilesBelow(base);
    IgnoreFailure(parts_.disks.AddUdFiles(disk, files, "", base), kUdWriteDecidedLater);
    for (const std::string& file : files)
      Record(TWrittenFile::UdExtended, -1, RelativeName(file, base), file);
    if (!task_.WaitDiskReady()) return false;
  }
  // 7.
  for (const TStickPeImage* image = PeImages(); image->wim; ++image) {
    if (!WritePeImage(*image)) return false;
    if (task_.Terminated()) return false;
  }
  // 8. The extra tools image only when it is intact.
  const std::string& exTools = parts_.config.ExToolsWim;
  if (parts_.config.VerifyFile(exTools)) {
    IgnoreFailure(AddUd(true, "IVKR\\" + FileNameOf(exTools), exTools), kUdWriteDecidedLater);
    if (!task_.WaitDiskReady()) return false;
  }
  // 9.
  WriteVersionMarker();
  return task_.WaitDiskReady();
}

bool TStickWriter::WritePeImage(const TStickPeImage& image) {
  const std::string& pe = parts_.config.PEDir;
  const std::string& work = Work();
  if (!platform::FileExists(pe + image.wim)) return true;
  // Each image starts from a fresh copy of the boot set; an image without one is left out.
  IgnoreFailure(parts_.config.ClearTempDir(),
                "the boot set's files overwrite what is left of the image before");
  if (!parts_.sevenZip.ExtractBoot()) return true;
  const std::string iso = work + image.iso;
  const std::string target = InFolder(work, image.imageTarget);
  // The ISO builder only reads the image, so a second name for it in the boot folder serves as
  // well as a copy and, where the program folder and the work folder share a volume, spares a
  // write of the whole image (hundreds of MiB) before the builder reads it.
  Status copied = platform::CreateDirs(ParentOf(target));
  if (copied) copied = platform::LinkOrCopyFile(pe + image.wim, target);
  if (!copied) {
    task_.SetLastError(IsoCreateFailedText(image.iso, copied.error().text));
    return false;
  }
  if (image.bcdTemplate) {
    const std::string store = InFolder(work, std::string(image.folder) + "\\boot\\BCD");
    Status placed = platform::CreateDirs(ParentOf(store));
    if (placed)
      placed = platform::CopyOneFile(InFolder(work, std::string("BCD\\") + image.bcdTemplate),
                                     store, true);
    if (!placed) placed = EditBiosStore(image, store);
    if (!placed) {
      task_.SetLastError(IsoCreateFailedText(image.iso, placed.error().text));
      return false;
    }
  }
  const std::string folder = InFolder(work, image.folder);
  const Status built = image.nt6 ? parts_.oscdimg.MakeNt6Iso(folder, iso, "")
                                 : parts_.oscdimg.MakeNt5Iso(folder, iso, "");
  if (!built) {
    task_.SetLastError(IsoCreateFailedText(image.iso, built.error().text));
    return false;
  }
  IgnoreFailure(AddUd(true, std::string("IVKR/") + image.iso, iso), kUdWriteDecidedLater);
  if (!task_.WaitDiskReady()) return false;
  IgnoreFailure(parts_.config.ClearTempDir(),
                "the next image's clearing of the work folder tries again");
  return true;
}

Status TStickWriter::EditBiosStore(const TStickPeImage& image, const std::string& store) {
  // The store of the boot folder itself (from "Boot.7z") is edited; the adapter refuses a path
  // that holds no store, so a missing one never turns into an edit of the machine's own store.
  TBCDEditClass& bcd = parts_.bcdEdit;
  if (image.x86) {
    IgnoreFailure(bcd.DeleteValue(store, kPETemplateEntryId, "locale"),
                  "an entry without a locale is what the 32-bit PE needs");
    if (Status set = bcd.SetDefault(store, kPETemplateEntryId); !set) return set;
  }
  if (Status set = bcd.SetTimeout(store, 0); !set) return set;
  return bcd.SetValue(store, "{bootmgr}", "nointegritychecks", "Yes");
}

void TStickWriter::WriteVersionMarker() {
  std::string name = "Ver_" + ProgramFileVersion(parts_.config);
  if (!parts_.channel.empty()) name += "_" + parts_.channel;
  // A folder of its own in the system's temporary folder: two builds at once never share a
  // marker file, and the folder goes with everything in it.
  auto folder = platform::TempFolder::Create("velkaro-marker");
  if (!folder) return;
  auto made = platform::CreateUniqueFile(folder->path(), "ver");
  if (!made) return;
  const std::string marker = folder->path() + name;
  if (!platform::WriteFileBytes(*made, FileNameOf(*made) + "\r\n") ||
      !platform::RenamePath(*made, marker))
    return;
  IgnoreFailure(AddUd(false, "IVKR/" + name, marker), kUdWriteDecidedLater);
}

namespace {

const TStickPeImage* PeImages() {
  static const TStickPeImage kImages[] = {
      {"10PE64.wim", "BIOS\\NT6", "BIOS\\NT6\\winpe_x64.wim", "UD_10PEx64", "10PEx64.iso", true,
       false},
      {"8PE32.wim", "BIOS\\NT6", "BIOS\\NT6\\winpe_x86.wim", "UD_8PEx86", "8PEx86.iso", true, true},
      {"03PE.wim", "BIOS\\NT5", "BIOS\\NT5\\boot\\03PE.wim", nullptr, "03PE.iso", false, false},
      {nullptr, nullptr, nullptr, nullptr, nullptr, false, false},
  };
  return kImages;
}

}  // namespace

}  // namespace vk
