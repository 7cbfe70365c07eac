// The machine of the local PE tests: a program folder holding a copy of the sample component set,
// and a disk sandbox of three disks built from scratch — the system disk (an MBR disk whose
// active FAT32 partition holds Boot\BCD and which has a second data partition, a GPT disk whose
// EFI system partition holds EFI\Microsoft\Boot\BCD, or an MBR disk that boots through boot.ini),
// a fixed data disk whose FAT partition receives the PE folder, and a stick that nothing may
// touch. The install and removal run with the adapters of that program over that sandbox.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/uAppConfig.h"
#include "bootmedia/uCustomDiyClass.h"
#include "bootmedia/uGrubInstClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "localboot/uBCDEditClass.h"
#include "localboot/uLocalPEInstall.h"
#include "localboot/uLocalPEManagerClass.h"
#include "support/media/AdapterTestSupport.h"
#include "tooling/uSevenZipClass.h"
#include "tools/components/SampleTree.h"

namespace vk::test {

enum class SystemDisk { MbrBcd, GptBcd, MbrBootIni };

// Where the partitions lie (bytes).
inline constexpr uint64_t kLpeBootStart = 1ull << 20;
inline constexpr uint64_t kLpeBootLength = 64ull << 20;
inline constexpr uint64_t kLpeSecondStart = kLpeBootStart + kLpeBootLength;
inline constexpr uint64_t kLpeSecondLength = 32ull << 20;
inline constexpr uint64_t kLpeDataStart = 1ull << 20;
inline constexpr uint64_t kLpeDataLength = 48ull << 20;

class LocalPEMachine {
 public:
  // `where`: the build's own sample tree, which the local PE only reads (the backup task file
  // goes to the machine's own folder), or a copy for a test that alters a component.
  explicit LocalPEMachine(SystemDisk kind,
                          SampleProgram::Where where = SampleProgram::Where::BuildTree);
  ~LocalPEMachine();

  // The adapters and the parts over them, made anew (as a new run of the program would).
  void Restart();
  TLocalPEParts Parts();
  // The install with the usual request on partition 0 of the data disk (disk 1); "" on success.
  TLocalPERequest Request() const;
  std::string Install(const TLocalPERequest& request);
  Status Remove(bool removeFiles);

  // The system disk's store file, copied out of the image, and its verbose listing by the
  // project's bcdedit.
  std::string StoreCopy();
  std::string Listing();
  // A file of the system disk's boot partition or of the data disk's partition; "" when missing.
  std::string BootFile(const std::string& path);
  std::string DataFile(const std::string& path);
  bool DataExists(const std::string& path);
  // The digest of each disk image with the ranges the local PE may write blanked out: the system
  // disk's boot-code area and boot partition, the data disk's partition. Equal before and after
  // a run when nothing else changed.
  std::vector<std::string> UntouchedBytes();

  SampleProgram program;
  platform::TempFolder dir;
  SystemDisk kind;
  std::string systemImage, dataImage, stickImage;
  std::string windowsLoader;  // the identifier of the system's own loader entry (BCD disks)
  std::vector<std::string> steps;  // the progress texts of the last run
  std::unique_ptr<ScopedEnv> sandbox;
  std::unique_ptr<TPartitionManager> partitions;
  std::unique_ptr<TDiskManager> disks;
  std::unique_ptr<TBCDEditClass> bcd;
  std::unique_ptr<TGrubInstClass> grub;
  std::unique_ptr<TOscdimgClass> oscdimg;
  std::unique_ptr<TSevenZipClass> sevenZip;
  std::unique_ptr<TCustomDiyClass> customDiy;
  std::unique_ptr<TLocalPEManagerClass> manager;
};

// The store path on the boot partition of the kind.
const char* StorePathOf(SystemDisk kind);

// The boot manager's identifier as a verbose listing shows it ({bootmgr}).
inline constexpr const char* kBootMgrId = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}";

// The number of entries of a listing whose identifier is `id` (any case).
int CountIds(const std::string& listing, const std::string& id);
// The value of `element` in the entry `id` of a verbose listing, "" when none.
std::string ElementOf(const std::string& listing, const std::string& id,
                      const std::string& element);
// Whether a run reported the progress text.
bool HasStep(const std::vector<std::string>& steps, const std::string& text);
// A file of the sample set by its path below Data ("PE/10PE64.wim").
std::string SampleFile(LocalPEMachine& m, const std::string& relative);

}  // namespace vk::test
