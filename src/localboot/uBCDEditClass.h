// TBCDEditClass: the adapter of the boot configuration data (BCD) store. Every change goes through
// the tool bcdedit, run hidden with its output captured through the tool runner
// (docs/tool-runner.md); on top of the bare commands the adapter answers whether this machine
// boots through a BCD store, whether the program's own PE entry is present and the default, and
// which entry was the default before (docs/bcd-adapter.md).
//
// The tool is the system's bcdedit when the system folder has one (a copy in the temporary
// folder is run, deleted again with the adapter), else the program's own copy in BinDir, which
// must match the hash list.
//
// Stores: every command takes a store path. An empty path means the system store (no /store
// argument). A path that is given must name a registry hive (a readable file whose first four
// bytes are "regf"); otherwise the command fails with a text and runs nothing, so that a store
// file that is missing or damaged never turns an edit meant for it into an edit of the
// machine's own boot configuration.
//
// Threads: one instance lives in the background worker; commands come from the task threads,
// one boot-entry task at a time; each command returns its own failure. The detection result is
// computed once, under a lock, and kept.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Result.h"
#include "tooling/ToolRunner.h"

namespace vk {

class TAppConfig;
class TDiskManager;
class TPartitionManager;

// The program's PE boot entry in the system store (boot-sector or OS-loader entry).
inline constexpr const char* kPEEntryId = "{D25EDA3E-B348-49DD-92C8-7C15E4659D17}";
// The program's ramdisk options entry in the system store.
inline constexpr const char* kRamdiskOptionsId = "{1AF47092-5207-4FE6-BA1C-710DFC63A0C3}";
// The PE entry inside the 32-bit PE template store.
inline constexpr const char* kPETemplateEntryId = "{1C047ABA-C8FA-4A4D-9D84-E6933E246AE4}";

// The answers of LocalPEState.
enum TLocalPEState : uint8_t {
  lpsAbsent = 0,      // the program's entry is not there
  lpsPresent = 1,     // there, but another entry is the default
  lpsDefault = 2,     // there and the default
};

class TBCDEditClass {
 public:
  // Locates bcdedit (see the file's comment). The configuration, the disk inventory and its
  // partition manager must outlive the adapter.
  TBCDEditClass(const TAppConfig& config, TDiskManager& disks, TPartitionManager& partitions);
  // Deletes the temporary copy of the system's tool.
  ~TBCDEditClass();
  TBCDEditClass(const TBCDEditClass&) = delete;
  TBCDEditClass& operator=(const TBCDEditClass&) = delete;

  // Fields, in the order the adapter defines them.
  std::string BcdeditPath;    // the bcdedit that is run
  bool Detected = false;      // IsBcdSystem has been computed
  bool IsBcdSystem = false;   // the cached answer of DetectBcd
  bool TempCopy = false;      // BcdeditPath is the copy in the temporary folder
  std::string BootMgrDevice;  // the device of {bootmgr}, as ReadBootDisk read it

  // The tool may run: always for the temporary copy of the system's tool, else when the own copy
  // matches the hash list. Fails with "File verify error".
  Status CheckTool();

  // The commands. Each fails with "File verify error" when the tool does not check, with a text
  // naming the store when a given store is not a readable hive (nothing runs then), with the
  // start's error when the tool cannot run, and otherwise when the tool's trimmed output is not
  // exactly one line: the error is the last line of that output.
  //
  // Copies the entry `sourceId` with a new description; the answer is the new identifier.
  Result<std::string> CopyEntry(const std::string& store, const std::string& sourceId,
                                const std::string& description);
  // Creates an entry: with the identifier `id` when it is not empty, the application type
  // `application` ("BOOTSECTOR", "OSLOADER", …) when not empty, the description when not empty;
  // a dashed identifier without an application type is made a device options entry ("/device").
  // The answer is the identifier the tool reports.
  Result<std::string> CreateEntry(const std::string& store, const std::string& id,
                                  const std::string& application, const std::string& description);
  Status SetDefault(const std::string& store, const std::string& id);
  Status DeleteEntry(const std::string& store, const std::string& id);
  Status DeleteValue(const std::string& store, const std::string& id, const std::string& element);
  Status SetValue(const std::string& store, const std::string& id, const std::string& element,
                  const std::string& value);
  Status AddToDisplayOrder(const std::string& store, const std::string& id);
  Status SetTimeout(const std::string& store, int seconds);
  // Writes a copy of the system store to `file`.
  Status ExportStore(const std::string& file);
  // The tool's listing: the active entries, or with `all` every entry; identifiers by their
  // real values when `verbose`. The answer is the raw output whenever the tool ran (the listing
  // of a tool that failed is its error text); fails only when the tool could not be checked or
  // run, or the store is not a hive.
  Result<std::string> Enumerate(const std::string& store, bool all, bool verbose);

  // Questions asked of the verbose (EntryExists) or plain listing of all entries. Each fails with
  // Enumerate's error when the listing cannot be had.
  //
  // An entry's identifier equals `id` in any letter case.
  Result<bool> EntryExists(const std::string& store, const std::string& id);
  // The identifier of the entry with that description (any case); "" when none.
  Result<std::string> FindByDescription(const std::string& store, const std::string& description);
  // The target of an element of the entry `id` (BCDElementTarget: "partition=C:" gives "C:",
  // "ramdisk=[C:]\IVKR\x.wim,{guid}" gives "C:\IVKR\x.wim"); "" when there is none.
  Result<std::string> GetElement(const std::string& store, const std::string& id,
                                 const std::string& element, bool verbose);
  Result<std::string> GetDevice(const std::string& store, const std::string& id, bool verbose);
  Result<std::string> GetPath(const std::string& store, const std::string& id, bool verbose);
  // Deletes every entry with that description, one after the other; fails with the first
  // delete that fails. Nothing found is a success.
  Status DeleteAllByDescription(const std::string& store, const std::string& description);

  // Whether the machine boots through a BCD store: DetectBcd, computed on first use and kept.
  bool IsBcd();
  // Looks for the system's BCD store (docs/bcd-adapter.md): the loaded BCD hive in the
  // registry (Windows 6.0 and later, outside WinPE and outside the image-disk sandbox), else the
  // boot partition: MBR with "bootmgr" in its first sector and a store Boot\BCD that lists an
  // entry, or GPT (EFI\Microsoft\Boot\BCD). When found, reads the boot disk (ReadBootDisk).
  // Failures of the detection (no boot partition, unreadable sector) answer false.
  bool DetectBcd();
  // Once (while BootMgrDevice is empty): reads the device of {bootmgr}, marks the disk of the
  // boot partition it names as the one holding the boot manager with that partition's style,
  // and then, outside WinPE, sets that disk's style from the running system's loader
  // (winload.exe: BIOS, winload.efi: UEFI).
  void ReadBootDisk(const std::string& store);
  // The state of the program's PE entry (TLocalPEState). Records the entry that was the default
  // before, when the PE entry is not the default, as `Default` in the section `Velkaro` of the
  // PE task file (PETaskFile). On machines without a BCD store the entry is the boot.ini key of
  // the GRUB loader on the boot partition.
  uint8_t LocalPEState(const std::string& store);

  // The backup task file: BackupDir + "System\Config.ini"; "" while the data folder (and so
  // BackupDir) is not known yet, and then nothing is recorded.
  std::string PETaskFile() const;

  // The command line of a command (without the store's check), for the record and the tests:
  // the tool's path, the store argument when `store` is not empty, then `arguments`.
  ToolCommand Command(const std::string& store, std::vector<std::string> arguments) const;

 private:
  // Checks the tool and the store, runs the command with its output captured and judges it by
  // the one-line rule; the answer is the output.
  Result<std::string> RunCommand(const std::string& store, std::vector<std::string> arguments);
  // Runs the command without judging the output (the listing).
  Result<std::string> RunListing(const std::string& store, std::vector<std::string> arguments);
  Result<std::string> PrepareAndRun(const std::string& store, std::vector<std::string> arguments);
  // /create and /copy: the identifier in the output of a successful run.
  Result<std::string> NewIdentifier(Result<std::string> output);
  // The previous default, recorded when different from what the task file holds.
  void RecordPreviousDefault(const std::string& value);
  uint8_t BootIniState();
  bool DetectFromRegistry();
  bool DetectFromBootPartition();

  const TAppConfig& config_;
  TDiskManager& disks_;
  TPartitionManager& partitions_;
  ToolRunner runner_;
  std::optional<platform::TempFolder> tempCopyFolder_;  // holds the copy of the system's tool
  std::mutex detectLock_;
};

// The store argument rule: an empty path is the system store; a given path must be a readable
// file whose first four bytes are "regf". Fails with a text that names the path.
Status CheckBCDStoreFile(const std::string& store);

}  // namespace vk
