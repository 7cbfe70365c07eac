// The FAT writer and the UD tool checked by readers that share no code with them: mtools, fsck.fat,
// the flock command, and QEMU booting the area's GRUB code under SeaBIOS.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "support/media/UdTestSupport.h"
#include "fs/fat/FatVolume.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

extern char** environ;

namespace vk::test {

namespace {

// mtools refuses geometries it finds odd unless told not to check; the stores are not partitions.
std::string MtoolsAt(const std::string& tool, const std::string& image, uint64_t offset,
                     const std::string& args) {
  return "env MTOOLS_SKIP_CHECK=1 " + tool + " -i " + platform::QuoteArgument(image + "@@" + std::to_string(offset)) +
         " " + args;
}

// Copies a region of the image into its own file for fsck.fat, which checks whole files.
std::string Extract(const std::string& image, uint64_t offset, uint64_t length, const std::string& to) {
  ToolRun dd = RunCommand("dd if=" + image + " of=" + to + " bs=512 skip=" + std::to_string(offset / 512) +
                          " count=" + std::to_string(length / 512) + " conv=sparse status=none");
  EXPECT_EQ(dd.exitCode, 0u) << dd.output;
  return to;
}

std::string Pattern(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) {
    seed = seed * 1664525u + 1013904223u;
    s[i] = char(seed >> 24);
  }
  return s;
}

}  // namespace

// Files written by the FAT writer are listed and copied out byte for byte by mtools, and
// fsck.fat finds nothing to repair, for FAT16 and FAT32 alike, after replacing and deleting.
TEST(FatIndependentReaders, MtoolsAndFsckAgree) {
  using namespace bootmedia::fat;
  for (FatChoice choice : {FatChoice::Fat16, FatChoice::Fat32}) {
    auto dir = MakeTempFolder();
    const std::string image = dir / "disk.img";
    MakeSparseImage(image, 80 * kMiB);
    ScopedDisks disks(image);
    const uint64_t offset = 3 * kMiB, length = 64 * kMiB;
    {
      auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
      ASSERT_TRUE(disk.ok());
      LayoutRequest r;
      r.type = choice;
      r.label = "TESTVOL";
      ASSERT_TRUE(FatVolume::Format(**disk, offset, length, r).ok());
      auto v = FatVolume::Open(**disk, offset, length);
      ASSERT_TRUE(v.ok());
      ASSERT_TRUE((*v)->AddBytes("IVKR/10PEx64.iso", Pattern(5 * kMiB + 3, 1)).ok());
      ASSERT_TRUE((*v)->AddBytes("IVKR/GRUB/MENU.LST", "title x\n").ok());
      ASSERT_TRUE((*v)->AddBytes("fb.cfg", "set timeout=1\n").ok());
      ASSERT_TRUE((*v)->AddBytes("Desk picture.jpg", Pattern(70000, 2)).ok());
      ASSERT_TRUE((*v)->AddBytes("Desk picture.jpg", Pattern(90000, 3)).ok());
      ASSERT_TRUE((*v)->AddBytes("gone.txt", "soon deleted").ok());
      ASSERT_TRUE((*v)->Remove("gone.txt").ok());
      ASSERT_TRUE((*v)->AddBytes("维卡罗.txt", "wide").ok());
    }
    const std::pair<std::string, std::string> expected[] = {
        {"::/IVKR/10PEx64.iso", Pattern(5 * kMiB + 3, 1)},
        {"::/IVKR/GRUB/MENU.LST", "title x\n"},
        {"::/fb.cfg", "set timeout=1\n"},
        {"::/Desk picture.jpg", Pattern(90000, 3)},
        {"::/维卡罗.txt", "wide"},
    };
    for (const auto& [path, content] : expected) {
      ToolRun copy =
          RunCommand(MtoolsAt("mcopy", image, offset, platform::QuoteArgument(path) + " -"));
      EXPECT_EQ(copy.exitCode, 0u) << path;
      EXPECT_TRUE(copy.output == content) << path << " (" << copy.output.size() << " bytes)";
    }
    ToolRun dirList = RunCommand(MtoolsAt("mdir", image, offset, "-b ::/"));
    EXPECT_EQ(dirList.exitCode, 0u) << dirList.output;
    EXPECT_NE(dirList.output.find("Desk picture.jpg"), std::string::npos) << dirList.output;
    EXPECT_EQ(dirList.output.find("gone.txt"), std::string::npos) << dirList.output;
    ToolRun label = RunCommand(MtoolsAt("mlabel", image, offset, "-s ::"));
    EXPECT_NE(label.output.find("TESTVOL"), std::string::npos) << label.output;
    ToolRun fsck = RunCommand("fsck.fat -n -v " + Extract(image, offset, length, dir / "region.img"));
    EXPECT_EQ(fsck.exitCode, 0u) << fsck.output;
    EXPECT_NE(fsck.output.find(choice == FatChoice::Fat16 ? "16 bit entries" : "32 bit entries"), std::string::npos)
        << fsck.output;
  }
}

// The tool's stores and data partition, read by mtools and checked by fsck.fat.
TEST(FbinstIndependentReaders, StoresReadBackWithMtools) {
  auto dir = MakeTempFolder();
  const std::string image = dir / "stick.img";
  MakeSparseImage(image, 1100 * kMiB);
  ScopedDisks disks(image);
  ASSERT_EQ(RunFbinst("(hd0) format --force --fat32 --align --primary 8M --extended 1024M").output, "");
  const std::string iso = dir / "8PEx86.iso";
  WriteFileOrFail(iso, Pattern(6 * kMiB + 511, 9));
  EXPECT_EQ(RunFbinst("(hd0) add IVKR/8PEx86.iso " + iso + " --extended").output, ".\n");
  const std::string menu = dir / "Fbinst.menu";
  WriteFileOrFail(menu, "menuentry \"x\" { true }\n");
  EXPECT_EQ(RunFbinst("(hd0) add-menu fb.cfg " + menu).output, "");

  const uint64_t primary = 2048 * 512, extended = 18432 * 512, data = (18432 + 2097152) * 512ull;
  EXPECT_TRUE(RunCommand(MtoolsAt("mcopy", image, extended, "::/IVKR/8PEx86.iso -")).output ==
              Pattern(6 * kMiB + 511, 9));
  EXPECT_EQ(RunCommand(MtoolsAt("mcopy", image, primary, "::/fb.cfg -")).output,
            "menuentry \"x\" { true }\n");
  EXPECT_EQ(RunCommand("fsck.fat -n " + Extract(image, primary, 8 * kMiB, dir / "p.img")).exitCode, 0u);
  EXPECT_EQ(RunCommand("fsck.fat -n " + Extract(image, extended, 1024 * kMiB, dir / "e.img")).exitCode, 0u);
  EXPECT_EQ(RunCommand("fsck.fat -n " + Extract(image, data, 1100 * kMiB - data, dir / "d.img")).exitCode, 0u);
  ToolRun dataDir = RunCommand(MtoolsAt("minfo", image, data, "::"));
  EXPECT_EQ(dataDir.exitCode, 0u) << dataDir.output;
}

// The flock command holds the image (as another program holding the stick would) while the tool
// tries to format it.
TEST(FbinstIndependentReaders, LockHeldByTheFlockCommand) {
  auto dir = MakeTempFolder();
  const std::string image = dir / "stick.img";
  MakeSparseImage(image, 64 * kMiB);
  ScopedDisks disks(image);
  ToolRun held = RunCommand("flock -x " + image + " " + platform::QuoteArgument(FbinstPath()) +
                            " (hd0) format --force --fat32 --align --primary 8M --extended 16M");
  EXPECT_EQ(held.output, "Fbinst: error: can't lock disk\n");
  EXPECT_NE(held.exitCode, 0u);
  EXPECT_EQ(ReadImage(image, 0, 4096), std::string(4096, '\0'));
  // Once the lock is gone the same command succeeds.
  EXPECT_EQ(RunFbinst("(hd0) format --force --fat32 --align --primary 8M --extended 16M").output, "");
}

// The area boots: SeaBIOS runs boot.img, GRUB's core reads the boot configuration sector, opens
// both stores and runs fb.cfg from the primary store, which prints a file of the extended store
// to the serial port.
TEST(FbinstIndependentReaders, AreaBootsUnderSeaBios) {
  auto dir = MakeTempFolder();
  const std::string image = dir / "stick.img";
  MakeSparseImage(image, 100 * kMiB);
  ScopedDisks disks(image);
  ASSERT_EQ(RunFbinst("(hd0) format --force --fat32 --align --primary 8M --extended 40M").output, "");
  WriteFileOrFail(dir / "fb.cfg",
                  "serial --unit=0 --speed=115200\n"
                  "terminal_output serial console\n"
                  "echo \"UDTEST-MENU uddisk=$uddisk\"\n"
                  "cat (ud1)/IVKR/marker.txt\n"
                  "halt\n");
  WriteFileOrFail(dir / "marker.txt", "UDTEST-EXTENDED-STORE-READ\n");
  ASSERT_EQ(RunFbinst("(hd0) add-menu fb.cfg " + dir / "fb.cfg").output, "");
  ASSERT_EQ(RunFbinst("(hd0) add IVKR/marker.txt " + dir / "marker.txt" + " --extended").output, "");

  const std::string log = dir / "serial.log";
  std::vector<std::string> args = {"qemu-system-i386", "-display", "none", "-no-reboot", "-m", "64",
                                   "-serial", "file:" + log, "-drive", "file=" + image + ",format=raw"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0)
      << "qemu-system-i386 is needed (Debian package qemu-system-x86)";
  // GRUB halts the machine after the menu ran, which ends QEMU; the wait is bounded only to
  // keep a broken boot from hanging the test run.
  int status = 0;
  bool exited = false;
  for (int i = 0; i < 1200 && !exited; ++i) {
    exited = waitpid(pid, &status, WNOHANG) == pid;
    if (!exited) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  auto serial = platform::ReadFileBytes(log);
  ASSERT_TRUE(serial.ok());
  EXPECT_NE(serial->find("UDTEST-MENU uddisk=hd0"), std::string::npos) << *serial;
  EXPECT_NE(serial->find("UDTEST-EXTENDED-STORE-READ"), std::string::npos) << *serial;
}

}  // namespace vk::test
