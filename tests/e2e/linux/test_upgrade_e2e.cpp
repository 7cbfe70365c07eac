// The upgrade and the restore of a whole boot stick by the command-line program, from the sample
// component set, on image disks: a stick made without EFI gets the user's files (Chinese names,
// several MiB, written by mtools), is upgraded with the EFI partition, keeps every file byte for
// byte and boots under SeaBIOS and OVMF; then it is restored to a plain stick. Three image disks
// are registered, and the two that were not chosen come out byte-identical (a refused upgrade of
// one of them included).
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

// The branch's default EFI partition, in MiB.
constexpr uint64_t kEfiMiB = 300;

std::string Q(const std::string& text) { return platform::QuoteArgument(text); }

std::string Mtools(const std::string& command) {
  return "LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 " + command;
}

// A program folder with the command-line program and the sample component set, and three image
// disks: another stick (never made by the program), the chosen stick, a fixed disk.
class UpgradeRig {
 public:
  UpgradeRig() : folder_(MakeTempFolder()) {
    const std::string dir = folder_.path();
    program_ = dir + "program/";
    RunTool("mkdir -p " + Q(program_) + " " + Q(dir + "home") + " " + Q(dir + "tmp") +
            " && cp " + Q(CliProgram()) + " " + Q(program_) + " && cp -r " +
            Q(ExtractFileDir(CliProgram()) + "/Data") + " " + Q(program_));
    images_ = {dir + "other-stick.img", dir + "stick.img", dir + "fixed.img"};
    RunTool("truncate -s 64M " + Q(images_[0]) + " && truncate -s " +
            std::to_string(kStickBytes) + " " + Q(images_[1]) + " && truncate -s 96M " +
            Q(images_[2]));
    for (int i : {0, 2})
      RunTool("printf 'velkaro neighbour %d' " + std::to_string(i) + " | dd of=" +
              Q(images_[i]) + " bs=1 seek=1048576 conv=notrunc status=none");
    disks_ = images_[0] + "|removable|Other Stick;" + images_[1] + "|removable|Velkaro Stick;" +
             images_[2] + "|fixed|Fixed Disk";
    for (int i : {0, 2}) neighbours_.push_back(Digest(images_[i]));
  }

  const std::string& stick() const { return images_[1]; }
  std::string dir() const { return folder_.path(); }

  int Run(const std::string& arguments, std::string& output) {
    const std::string dir = folder_.path();
    output = RunTool("cd " + Q(dir) + " && VELKARO_DISKS=" + Q(disks_) + " HOME=" +
                     Q(dir + "home") + " TMPDIR=" + Q(dir + "tmp") + " XDG_CONFIG_HOME=" +
                     Q(dir + "home/.config") + " " + Q(program_ + "velkaro") + " " + arguments +
                     " </dev/null 2>&1; echo \"exit=$?\"");
    const auto at = output.rfind("exit=");
    return at == std::string::npos ? -1 : std::stoi(output.substr(at + 5));
  }

  std::string Fbinst(const std::string& arguments) {
    return RunTool("VELKARO_DISKS=" + Q(disks_) + " " + Q(program_ + "Data/Bin/fbinst") + " " +
                   arguments + " 2>&1; true");
  }

  void ExpectNeighboursUnchanged() {
    EXPECT_EQ(Digest(images_[0]), neighbours_[0]) << "the other stick was written";
    EXPECT_EQ(Digest(images_[2]), neighbours_[1]) << "the fixed disk was written";
  }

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
    return RunTool("sha256sum " + Q(image) + " | cut -d' ' -f1");
  }

  platform::TempFolder folder_;
  std::string program_;
  std::vector<std::string> images_;
  std::string disks_;
  std::vector<std::string> neighbours_;
};

// The user's files: Chinese names, folders, several MiB in all, contents that differ per file.
std::map<std::string, std::string> UserFiles() {
  std::map<std::string, std::string> files;
  std::string photo;
  for (int i = 0; photo.size() < (4u << 20); ++i) photo += "旅行照片 " + std::to_string(i * 7919) + "\n";
  std::string table;
  for (int i = 0; table.size() < (1u << 20); ++i) table += std::to_string(i) + ",工资,奖金\r\n";
  files["我的文档/工作计划.txt"] = "第一季度计划\r\n";
  files["我的文档/财务/工资表.csv"] = table;
  files["照片/旅行照片.bin"] = photo;
  files["驱动备份.dat"] = std::string(3u << 20, '\x5a');
  return files;
}

}  // namespace

TEST(UpgradeEndToEnd, MadeWithoutEfiUpgradedWithEfiKeepsFilesAndBoots) {
  UpgradeRig rig;
  std::string output;
  ASSERT_EQ(rig.Run("stick make --disk 1 --scheme 0 --fs fat32 --yes", output), 0) << output;
  auto parts = ReadTable(rig.stick());
  ASSERT_EQ(parts.size(), 1u);
  const Partition data = parts[0];

  // The user's files, written by mtools as any other system would write them.
  const auto files = UserFiles();
  const std::string volume = Q(rig.stick() + "@@" + std::to_string(data.start));
  int n = 0;
  for (const auto& [name, bytes] : files) {
    const std::string source = rig.dir() + "user" + std::to_string(n++);
    WriteFileOrFail(source, bytes);
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      RunTool(Mtools("mmd -i " + volume + " " + Q("::" + name.substr(0, slash)) + " 2>/dev/null; true"));
    RunTool(Mtools("mcopy -i " + volume + " " + Q(source) + " " + Q("::" + name)));
  }

  // A stick the program never made is refused, and stays as it was.
  EXPECT_EQ(rig.Run("stick upgrade --disk 0 --efi --yes", output), 2) << output;
  EXPECT_NE(output.find("未安装或空间不足，请使用全新制作。"), std::string::npos) << output;

  ASSERT_EQ(rig.Run("stick upgrade --disk 1 --efi --yes --verify", output), 0) << output;
  EXPECT_NE(output.find("恭喜您，启动U盘升级成功！"), std::string::npos) << output;
  EXPECT_NE(output.find("正在创建EFI区"), std::string::npos) << output;
  rig.ExpectNeighboursUnchanged();

  parts = ReadTable(rig.stick());
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].start, data.start);
  EXPECT_TRUE(parts[0].bootable);
  EXPECT_LE(parts[0].size, data.size - kEfiMiB * kMiB);
  EXPECT_TRUE(parts[1].type == "1b" || parts[1].type == "b") << parts[1].type;
  EXPECT_GE(parts[1].size * 100, kEfiMiB * kMiB * 98);
  EXPECT_GE(parts[1].start + parts[1].size + kMiB, kStickBytes);
  // Compared by digest: mtools reads each file back, sha1sum digests it and the bytes it should
  // hold.
  for (const auto& [name, bytes] : files) {
    const std::string expected = rig.dir() + "expected";
    WriteFileOrFail(expected, bytes);
    EXPECT_EQ(RunTool(Mtools("mtype -i " + volume + " " + Q("::" + name) + " | sha1sum | cut -c1-40")),
              RunTool("sha1sum " + Q(expected) + " | cut -c1-40"))
        << name << " is not what the user wrote";
  }
  ExpectCleanFat(ExtractPartition(rig.stick(), parts[0], rig.dir() + "data.part"));
  ExpectCleanFat(ExtractPartition(rig.stick(), parts[1], rig.dir() + "efi.part"));
  const std::string efi = Q(rig.stick() + "@@" + std::to_string(parts[1].start));
  // FAT does not tell names apart by letter case; the listing is compared in lower case.
  std::string efiFiles = RunTool(Mtools("mdir -a -b -/ -i " + efi + " ::/"));
  for (char& c : efiFiles) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* file : {"/efi/boot/bootx64.efi", "/boot/10pe64.wim", "/efi/iefi.efi"})
    EXPECT_NE(efiFiles.find(file), std::string::npos) << file << " missing:\n" << efiFiles;
  EXPECT_NE(rig.Fbinst("'(hd1)' info").find("extended data start"), std::string::npos);

  rig.ExpectBoot(QemuFirmware::Bios, "VELKARO-SAMPLE-PE 10PEx64");
  rig.ExpectBoot(QemuFirmware::Uefi64, "VELKARO-SAMPLE-PE UEFI");

  // The restore makes it a plain stick: one partition over the disk, no UD area.
  ASSERT_EQ(rig.Run("stick restore --disk 1 --yes", output), 0) << output;
  EXPECT_NE(output.find("还原U盘空间成功！"), std::string::npos) << output;
  parts = ReadTable(rig.stick());
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_GE(parts[0].start + parts[0].size + kMiB, kStickBytes);
  ExpectCleanFat(ExtractPartition(rig.stick(), parts[0], rig.dir() + "plain.part"));
  EXPECT_NE(rig.Fbinst("'(hd1)' info").find("fb mbr not initialized"), std::string::npos);
  rig.ExpectNeighboursUnchanged();
}

}  // namespace vk::test
