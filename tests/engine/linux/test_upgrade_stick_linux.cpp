// The upgrade of a stick (tkUpgradeStick) on the chosen one of three image disks, read by the
// system's own tools: sfdisk for the partitions, fsck.fat for the file systems, mtools for the
// user's files (Chinese names, read back and compared byte for byte). The read-only check of the
// data partition runs fsck on a loop device here, which needs root rights (as the volume tests
// do); the Windows build's answer without a drive letter is in win32/.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <unistd.h>

#include "app/uDigestFunctions.h"
#include "disk/uDiskManager.h"
#include "disk/uPartitionManager.h"
#include "platform/FileSystem.h"
#include "engine/UpgradeTestSupport.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uTaskKinds.h"
#include "engine/uTaskTexts.h"
#include "engine/uUpgradeStickTask.h"
#include "engine/uUpgradeStickTexts.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

namespace {

constexpr int kChosen = StickTaskRig::kChosen;

std::string Q(const std::string& text) { return platform::QuoteArgument(text); }

std::string Mtools(const std::string& command) {
  return "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + command;
}

// The partitions of the chosen disk's MBR (slots in use, in slot order).
std::vector<StickTaskRig::Slot> Partitions(StickTaskRig& rig) {
  std::vector<StickTaskRig::Slot> slots;
  for (int i = 0; i < 4; ++i)
    if (StickTaskRig::Slot s = rig.MbrSlot(kChosen, i); s.type != 0) slots.push_back(s);
  return slots;
}

std::string Region(const StickTaskRig::Slot& slot) {
  return "@@" + std::to_string(uint64_t{slot.start} * 512);
}

// The user's files: names with Chinese characters in folders, contents that differ per file.
std::map<std::string, std::string> UserFiles() {
  std::map<std::string, std::string> files;
  std::string big;
  for (int i = 0; big.size() < (3u << 20); ++i) big += "照片数据 " + std::to_string(i) + "\n";
  files["我的文档/工作计划.txt"] = "第一季度计划\r\n";
  files["照片/旅行照片.bin"] = big;
  files["根目录文件.dat"] = std::string(200000, '\x5a');
  return files;
}

void PutUserFiles(StickTaskRig& rig, const std::map<std::string, std::string>& files) {
  const std::string target = rig.image(kChosen) + Region(Partitions(rig)[0]);
  auto temp = MakeTempFolder();
  int n = 0;
  for (const auto& [name, bytes] : files) {
    const std::string source = temp / ("f" + std::to_string(n++));
    WriteFileOrFail(source, bytes);
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
      RunTool(Mtools("mmd -D s -i " + Q(target) + " " + Q("::" + name.substr(0, slash)) +
                     " 2>/dev/null; true"));
    RunTool(Mtools("mcopy -i " + Q(target) + " " + Q(source) + " " + Q("::" + name)));
  }
}

// The SHA-1 of a file of the data partition as mtools reads it, and of the bytes it should hold.
std::string UserFileDigest(StickTaskRig& rig, const std::string& name) {
  return RunTool(Mtools("mtype -i " + Q(rig.image(kChosen) + Region(Partitions(rig)[0])) + " " +
                        Q("::" + name) + " | sha1sum | cut -c1-40"));
}

std::string DigestOf(StickTaskRig& rig, const std::string& bytes) {
  const std::string file = rig.dir() + "expected";
  WriteFileOrFail(file, bytes);
  return RunTool("sha1sum " + Q(file) + " | cut -c1-40");
}

// fsck.fat in its read-only mode finds nothing to repair. Its one complaint about a sound stick
// is the volume label, kept in code page 936 as Chinese Windows keeps it, which dosfstools does
// not accept; any other line fails.
void ExpectCleanFat(StickTaskRig& rig, const StickTaskRig::Slot& slot, const std::string& name) {
  const std::string copy = ExtractRegion(rig.image(kChosen), uint64_t{slot.start} * 512,
                                         uint64_t{slot.count} * 512, rig.dir() + name);
  auto run = platform::RunAndCapture(
      platform::ShellCommandLine("fsck.fat -n " + Q(copy) + " 2>&1"), "", 1 << 20);
  ASSERT_TRUE(run.ok());
  for (std::string line : Split(run->bytes, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool expected = line.empty() || line.rfind("fsck.fat ", 0) == 0 ||
                          line.find(" files, ") != std::string::npos ||
                          line == "Leaving filesystem unchanged." ||
                          (line.rfind("Volume label '", 0) == 0 &&
                           line.find("' stored in root directory is not valid.") !=
                               std::string::npos) ||
                          line == "  Auto-removing label.";
    EXPECT_TRUE(expected) << name << ": " << line << "\n" << run->bytes;
  }
}

// Runs the upgrade on the test's thread with the branch's EFI size set to `efiMiB`.
std::unique_ptr<TTaskThread> Upgrade(StickTaskRig& rig, bool efi, uint64_t efiMiB) {
  TUpgradeStickParams params;
  params.Efi = efi;
  params.OperationId = "0123456789abcdef0123456789abcdef";
  auto task = NewKindTask(rig, tkUpgradeStick, params);
  TMakeStickParts parts = rig.Parts();
  parts.sizes.EFISize = efiMiB;
  RunUpgradeStick(*task, parts);
  return task;
}

bool Has(const std::vector<std::string>& steps, const char* text) {
  return std::find(steps.begin(), steps.end(), text) != steps.end();
}

// The upgrade's checks need fsck on a loop device.
void RequireRoot() { ASSERT_EQ(::geteuid(), 0u) << "the data partition's check needs root rights for a loop device"; }

}  // namespace

// The three ways an upgrade treats the EFI partition, each with the user's files on the data
// partition: an EFI partition of the branch's size is only emptied (its old files go), a smaller
// one goes with every partition after the first and the data partition gives up the room for a
// new one at its end, and a stick without one gets one carved the same way — also when another
// tool left the data partition typed as CHS FAT32 (0x0B), which the inventory's last resort for
// the EFI partition would name: the data partition is never taken for the EFI partition and
// emptied. The user's files are byte for byte what they were, the data partition's file system
// stays sound, and the new EFI partition is the hidden FAT32 partition "EFI" at the end of the
// disk.
TEST(UpgradeStickLinux, EfiPartitionRenewedUserFilesKept) {
  RequireRoot();
  const struct {
    const char* name;
    bool madeWithEfi;    // the stick's EFI partition is the rig's 40 MiB
    uint64_t efiMiB;     // the branch's size at the upgrade
    bool carves;         // step 3c runs
    uint8_t dataType;    // the data partition's MBR type, 0: as the build left it
  } cases[] = {
      {"EFI partition of the size: cleared", true, 40, false, 0},
      {"EFI partition too small: replaced", true, 64, true, 0},
      {"no EFI partition: carved", false, 40, true, 0},
      {"no EFI partition, data partition typed 0x0B: carved", false, 40, true, 0x0B},
  };
  const auto files = UserFiles();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StickTaskRig rig;
    MakeStickLayout(rig, c.madeWithEfi);
    if (c.dataType != 0) {
      std::fstream mbr(rig.image(kChosen), std::ios::in | std::ios::out | std::ios::binary);
      mbr.seekp(446 + 4);
      mbr.put(static_cast<char>(c.dataType));
      ASSERT_TRUE(mbr.good());
      mbr.close();
      rig.Rescan();
    }
    PutUserFiles(rig, files);
    if (c.madeWithEfi) {
      // An old boot file on the EFI partition, which an upgrade must not leave behind.
      const std::string old = rig.dir() + "old.efi";
      WriteFileOrFail(old, "old boot file");
      RunTool(Mtools("mcopy -i " + Q(rig.image(kChosen) + Region(Partitions(rig)[1])) + " " +
                     Q(old) + " ::OLD.EFI"));
    }
    const auto others = OtherDigests(rig);
    const uint32_t dataStart = Partitions(rig)[0].start;

    auto task = Upgrade(rig, true, c.efiMiB);
    EXPECT_EQ(task->LastError(), "");
    EXPECT_TRUE(Has(rig.Steps, kTextUpgradeCheckingData));
    EXPECT_TRUE(Has(rig.Steps, kTextUpgradeClearingUd));
    EXPECT_EQ(Has(rig.Steps, kTextUpgradeClearingEfi), !c.carves);
    EXPECT_EQ(Has(rig.Steps, kTextStickCreatingEfi), c.carves);
    EXPECT_EQ(rig.Steps.back(), kTextFinalStep);

    const auto parts = Partitions(rig);
    ASSERT_EQ(parts.size(), 2u);
    // The data partition keeps its start and its first slot; the EFI partition ends the disk.
    EXPECT_EQ(parts[0].start, dataStart);
    EXPECT_EQ(parts[0].boot, 0x80);
    EXPECT_EQ(parts[1].type, 0x1B);
    EXPECT_GE(uint64_t{parts[1].count} * 512 * 100, c.efiMiB * kStickMiB * 98);
    EXPECT_GE(uint64_t{parts[1].start} + parts[1].count, uint64_t{256} * 2048 - 2048);
    EXPECT_LE(uint64_t{parts[0].start} + parts[0].count, parts[1].start);
    ExpectCleanFat(rig, parts[0], "data.part");
    ExpectCleanFat(rig, parts[1], "efi.part");
    const std::string efiRoot = RunTool(Mtools("mdir -a -b -i " +
                                               Q(rig.image(kChosen) + Region(parts[1])) + " ::/"));
    EXPECT_EQ(efiRoot.find("OLD.EFI"), std::string::npos) << efiRoot;
    // The renewed partition holds the boot set's UEFI files.
    EXPECT_EQ(RunTool(Mtools("mtype -i " + Q(rig.image(kChosen) + Region(parts[1])) +
                             " ::/efi/boot/bootx64.efi")),
              kUefiLoader);
    EXPECT_EQ(Trim(RunTool("fatlabel " + Q(rig.dir() + "efi.part"))), "EFI");
    for (const auto& [name, bytes] : files)
      EXPECT_EQ(UserFileDigest(rig, name), DigestOf(rig, bytes)) << name << " changed";
    // The UD area is there, renewed: the version marker of this upgrade in its primary store.
    const std::string info = RunFbinst("(hd1) info").output;
    const size_t at = info.find("primary data start: ");
    ASSERT_NE(at, std::string::npos) << info;
    const uint64_t primary = std::stoull(info.substr(at + 20)) * 512;
    const std::string marker = RunTool(Mtools("mdir -a -b -i " + Q(rig.image(kChosen) + "@@" +
                                                                   std::to_string(primary)) +
                                              " ::/IVKR"));
    EXPECT_NE(marker.find("Ver_"), std::string::npos) << marker;
    EXPECT_EQ(OtherDigests(rig), others);
  }
}

// The refusals before the first change, on one stick: first the user's files occupy the end of
// the data partition, where the EFI partition would go, though the partition has room enough
// elsewhere; then its file system needs repair (a cluster marked used that no file owns, in the
// first table only), and the refusal carries what fsck found. Nothing changes either time.
TEST(UpgradeStickLinux, RefusalsBeforeFirstChangeLeaveStickUnchanged) {
  RequireRoot();
  StickTaskRig rig;
  MakeStickLayout(rig, false);
  const std::string target = rig.image(kChosen) + Region(Partitions(rig)[0]);
  // mtools fills a FAT from its start: a first file, then one up to near the end; the first goes
  // again and leaves room only at the start.
  const uint64_t free = rig.worker().PartitionManager().Item(kChosen, 0)->FreeBytes;
  RunTool("truncate -s 80M " + Q(rig.dir() + "a") + " && truncate -s " +
          std::to_string(free - (84 << 20)) + " " + Q(rig.dir() + "b"));
  RunTool(Mtools("mcopy -i " + Q(target) + " " + Q(rig.dir() + "a") + " ::A.BIN"));
  RunTool(Mtools("mcopy -i " + Q(target) + " " + Q(rig.dir() + "b") + " ::B.BIN"));
  RunTool(Mtools("mdel -i " + Q(target) + " ::A.BIN"));
  rig.Rescan();
  ASSERT_EQ(rig.worker().DiskManager().CheckCapacity(kChosen, cpUpgradeStick,
                                                     SelectedBranchSizes(rig.config())),
            1)
      << "the stick should look as if it had room for the EFI partition";
  auto before = rig.Digests();
  auto task = Upgrade(rig, true, StickTaskRig::kEfiMiB);
  EXPECT_EQ(task->LastError().rfind(kTextUpgradeNoRoomForEfi, 0), 0u) << task->LastError();
  EXPECT_FALSE(Has(rig.Steps, kTextUpgradeClearingUd));
  EXPECT_EQ(rig.Digests(), before);

  const uint64_t data = uint64_t{Partitions(rig)[0].start} * 512;
  const std::string boot = ReadImage(rig.image(kChosen), data, 512);
  const uint64_t reserved = uint8_t(boot[14]) | uint64_t(uint8_t(boot[15])) << 8;
  WriteImage(rig.image(kChosen), data + reserved * 512 + 60000 * 4, std::string("\xff\xff\xff\x0f", 4));
  rig.Rescan();
  before = rig.Digests();
  rig.Steps.clear();
  task = Upgrade(rig, true, StickTaskRig::kEfiMiB);
  EXPECT_EQ(task->LastError().rfind(kTextUpgradeDataNeedsRepair, 0), 0u) << task->LastError();
  EXPECT_GT(task->LastError().size(), std::string(kTextUpgradeDataNeedsRepair).size() + 2)
      << "fsck's findings are missing";
  EXPECT_FALSE(Has(rig.Steps, kTextUpgradeClearingUd));
  EXPECT_EQ(rig.Digests(), before);
}

// The stick is pulled out while the upgrade clears its UD area: the end text of a stick that is
// gone, and no second attempt (an upgrade is never retried).
TEST(UpgradeStickLinux, PulledOutEndsWithoutRetry) {
  RequireRoot();
  StickTaskRig rig;
  MakeStickLayout(rig, false);
  const auto others = OtherDigests(rig);
  rig.OnStep = [&](const std::string& text) {
    if (text == kTextUpgradeClearingUd) {
      ASSERT_TRUE(platform::RemoveFile(rig.image(kChosen)).ok());
    }
  };
  WorkerRun run;
  ASSERT_TRUE(RunThroughWorker(rig, tkUpgradeStick, [](TTaskThread& task) {
    task.ParamsAs<TUpgradeStickParams>().Efi = true;
  }, run));
  ASSERT_EQ(run.Ended, std::vector<uint8_t>{tkUpgradeStick});
  EXPECT_EQ(run.EndTexts[0].rfind(kTextStickUnusable, 0), 0u) << run.EndTexts[0];
  EXPECT_EQ(std::count(rig.Steps.begin(), rig.Steps.end(), std::string(kTextStickInit)), 1);
  EXPECT_EQ(OtherDigests(rig), others);
}

}  // namespace vk::test
