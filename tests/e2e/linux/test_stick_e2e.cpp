// Whole boot sticks made by the command-line program from the sample component set, on image
// disks, checked by readers that are not the project's (sfdisk, fsck, mtools) and booted in QEMU
// to the sample PE's marker. Three image disks are registered in every case, and the two that
// were not chosen must come out byte-identical.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/uFileFunctions.h"
#include "e2e/linux/StickImage.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/CliProgram.h"
#include "support/QemuRunner.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

// `mdir -a -b` of a folder in the FAT file system at `offset` of the image: one path per line,
// hidden and system entries included (the tool folders are marked system to show their icons).
std::string ListFat(const std::string& image, uint64_t offset, const std::string& folder) {
  return RunTool("MTOOLS_SKIP_CHECK=1 mdir -a -b -i " +
                 ShellQuote(image + "@@" + std::to_string(offset)) + " " +
                 ShellQuote("::" + folder) + " 2>&1");
}

bool ContainsNoCase(std::string text, std::string part) {
  for (auto* s : {&text, &part})
    for (char& c : *s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.find(part) != std::string::npos;
}

// The fields of the UD tool's "info" as name → value.
std::map<std::string, std::string> ParseInfo(const std::string& text) {
  std::map<std::string, std::string> fields;
  for (const std::string& line : OutputLines(text)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    fields[line.substr(0, colon)] = value;
  }
  return fields;
}

// A program folder with the command-line program and the sample component set, three image
// disks (the chosen stick in the middle) and a private home and temporary folder for the runs.
class StickRig {
 public:
  StickRig() : folder_(MakeTempFolder()) {
    const std::string dir = folder_.path();
    program_ = dir + "program/";
    RunTool("mkdir -p " + ShellQuote(program_) + " && cp " + ShellQuote(CliProgram()) + " " +
            ShellQuote(program_) + " && cp -r " +
            ShellQuote(ExtractFileDir(CliProgram()) + "/Data") + " " + ShellQuote(program_));
    RunTool("mkdir -p " + ShellQuote(dir + "home") + " " + ShellQuote(dir + "tmp"));
    images_ = {dir + "other-stick.img", dir + "stick.img", dir + "fixed.img"};
    // The neighbours carry data of their own, so that a write to them changes their digest.
    RunTool("truncate -s 64M " + ShellQuote(images_[0]) + " && truncate -s " +
            std::to_string(kStickBytes) + " " + ShellQuote(images_[1]) + " && truncate -s 96M " +
            ShellQuote(images_[2]));
    for (int i : {0, 2})
      RunTool("printf 'velkaro neighbour %d' " + std::to_string(i) +
              " | dd of=" + ShellQuote(images_[i]) + " bs=1 seek=1048576 conv=notrunc status=none");
    disks_ = images_[0] + "|removable|Other Stick;" + images_[1] + "|removable|Velkaro Stick;" +
             images_[2] + "|fixed|Fixed Disk";
    for (int i : {0, 2}) neighbourDigests_.push_back(Digest(images_[i]));
  }

  const std::string& stick() const { return images_[1]; }
  std::string dir() const { return folder_.path(); }

  // Runs the program with the sandbox; answers the exit code and the output.
  int Run(const std::string& arguments, std::string& output) {
    const std::string dir = folder_.path();
    output = RunTool("cd " + ShellQuote(dir) + " && VELKARO_DISKS=" + ShellQuote(disks_) +
                     " HOME=" + ShellQuote(dir + "home") + " TMPDIR=" + ShellQuote(dir + "tmp") +
                     " XDG_CONFIG_HOME=" + ShellQuote(dir + "home/.config") + " " +
                     ShellQuote(program_ + "velkaro") + " " + arguments +
                     " </dev/null 2>&1; echo \"exit=$?\"");
    const auto at = output.rfind("exit=");
    return at == std::string::npos ? -1 : std::stoi(output.substr(at + 5));
  }

  // The UD tool of the program folder, on the sandbox.
  std::string Fbinst(const std::string& arguments) {
    return RunTool("VELKARO_DISKS=" + ShellQuote(disks_) + " " +
                   ShellQuote(program_ + "Data/Bin/fbinst") + " " + arguments);
  }

  void ExpectNeighboursUnchanged() {
    EXPECT_EQ(Digest(images_[0]), neighbourDigests_[0]) << "the other stick was written";
    EXPECT_EQ(Digest(images_[2]), neighbourDigests_[1]) << "the fixed disk was written";
  }

  // Boots a snapshot of the stick (nothing reaches the image) and waits for the marker.
  void ExpectBoot(QemuFirmware firmware, const std::string& marker) {
    const Status available = QemuRunner::Available(firmware);
    ASSERT_TRUE(available.ok()) << available.error().text;
    QemuRunner qemu;
    const Status started = qemu.Start(
        {firmware, {"-drive", "file=" + stick() + ",format=raw,if=ide,snapshot=on"}, 512});
    ASSERT_TRUE(started.ok()) << started.error().text;
    EXPECT_TRUE(qemu.WaitFor(marker, kBootTimeout))
        << "no " << marker << " on the serial port:\n" << qemu.SerialLog() << "\n"
        << qemu.EmulatorOutput();
  }

 private:
  static std::string Digest(const std::string& image) {
    return RunTool("sha256sum " + ShellQuote(image) + " | cut -d' ' -f1");
  }

  platform::TempFolder folder_;
  std::string program_;
  std::vector<std::string> images_;
  std::string disks_;
  std::vector<std::string> neighbourDigests_;
};

// What every finished stick has: a UD area ahead of the first partition whose extended store
// holds the three PE images and whose primary store holds the menu and the version marker.
void ExpectUdArea(StickRig& rig, uint64_t firstPartitionStart) {
  auto info = ParseInfo(rig.Fbinst("'(hd1)' info"));
  ASSERT_TRUE(info.count("primary data start") && info.count("extended data start"))
      << "no UD area on the stick";
  const uint64_t primary = std::stoull(info["primary data start"]) * 512;
  const uint64_t extended = std::stoull(info["extended data start"]) * 512;
  EXPECT_LE(std::stoull(info["area end"]) * 512, firstPartitionStart);
  const std::string root = ListFat(rig.stick(), primary, "/");
  EXPECT_NE(root.find("fb.cfg"), std::string::npos) << root;
  const std::string marker = ListFat(rig.stick(), primary, "/IVKR");
  EXPECT_NE(marker.find("Ver_"), std::string::npos) << marker;
  const std::string images = ListFat(rig.stick(), extended, "/IVKR");
  for (const char* iso : {"10PEx64.iso", "8PEx86.iso", "03PE.iso", "ExTools.wim"})
    EXPECT_NE(images.find(iso), std::string::npos) << iso << " missing:\n" << images;
}

void ExpectDataFolders(StickRig& rig, uint64_t offset) {
  const std::string vkr = ListFat(rig.stick(), offset, "/VKR");
  for (const char* name : {"我的工具", "VKRRV", "Soft"})
    EXPECT_NE(vkr.find(name), std::string::npos) << name << " missing:\n" << vkr;
}

}  // namespace

// Scheme 0 (the UD tool partitions first), FAT32, with the EFI partition: the layout the later
// steps rely on, clean file systems, and both firmwares boot the sample PE.
TEST(StickEndToEnd, UdToolFirstFat32WithEfiBootsBiosAndUefi) {
  StickRig rig;
  std::string output;
  ASSERT_EQ(rig.Run("stick make --disk 1 --scheme 0 --fs fat32 --efi --yes --verify", output), 0)
      << output;
  EXPECT_NE(output.find("恭喜您，启动U盘制作成功！"), std::string::npos) << output;
  rig.ExpectNeighboursUnchanged();

  const auto parts = ReadTable(rig.stick());
  ASSERT_EQ(parts.size(), 2u);
  // The data partition comes first, in the first slot, active; the EFI partition ends the disk.
  EXPECT_TRUE(parts[0].bootable);
  EXPECT_EQ(parts[0].type, "c");
  EXPECT_LT(parts[0].start, parts[1].start);
  EXPECT_FALSE(parts[1].bootable);
  EXPECT_TRUE(parts[1].type == "1b" || parts[1].type == "b") << parts[1].type;
  EXPECT_GE(parts[1].start + parts[1].size + kMiB, kStickBytes);
  EXPECT_GE(parts[1].size, 0.98 * 300 * kMiB);

  const std::string data = ExtractPartition(rig.stick(), parts[0], rig.dir() + "data.part");
  const std::string efi = ExtractPartition(rig.stick(), parts[1], rig.dir() + "efi.part");
  ExpectCleanFat(data);
  ExpectCleanFat(efi);
  ExpectUdArea(rig, parts[0].start);
  ExpectDataFolders(rig, parts[0].start);
  const std::string efiBoot = ListFat(rig.stick(), parts[1].start, "/EFI/BOOT");
  EXPECT_TRUE(ContainsNoCase(efiBoot, "/EFI/BOOT/BOOTX64.EFI")) << efiBoot;
  const std::string efiImages = ListFat(rig.stick(), parts[1].start, "/boot");
  EXPECT_TRUE(ContainsNoCase(efiImages, "/boot/10PE64.wim")) << efiImages;

  rig.ExpectBoot(QemuFirmware::Bios, "VELKARO-SAMPLE-PE 10PEx64");
  rig.ExpectBoot(QemuFirmware::Uefi64, "VELKARO-SAMPLE-PE UEFI");
}

// Scheme 1 (the disk tool partitions first) with exFAT and no EFI partition: one data partition,
// clean, and the BIOS path boots.
TEST(StickEndToEnd, DiskToolFirstExfatBootsBios) {
  StickRig rig;
  std::string output;
  ASSERT_EQ(rig.Run("stick make --disk 1 --scheme 1 --fs exfat --yes", output), 0) << output;
  EXPECT_NE(output.find("恭喜您，启动U盘制作成功！"), std::string::npos) << output;
  rig.ExpectNeighboursUnchanged();

  const auto parts = ReadTable(rig.stick());
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_TRUE(parts[0].bootable);
  EXPECT_EQ(parts[0].type, "7");
  RunTool("fsck.exfat -n " +
          ShellQuote(ExtractPartition(rig.stick(), parts[0], rig.dir() + "data.part")));
  ExpectUdArea(rig, parts[0].start);

  rig.ExpectBoot(QemuFirmware::Bios, "VELKARO-SAMPLE-PE 10PEx64");
}

// A disk that is not removable is refused before anything is written.
TEST(StickEndToEnd, FixedDiskIsRefusedUntouched) {
  StickRig rig;
  std::string output;
  EXPECT_EQ(rig.Run("stick make --disk 2 --yes", output), 2) << output;
  rig.ExpectNeighboursUnchanged();
  EXPECT_EQ(RunTool("cmp -n 1048576 " + ShellQuote(rig.stick()) + " /dev/zero >/dev/null; echo $?"),
            "0\n")
      << "the stick was written";
}

}  // namespace vk::test
