// The boot payloads of the sample component set, booted in QEMU: the NT6 and NT5 ISOs the stick
// build makes of each PE image (the tree's own builder through the adapter's command lines), the
// UEFI tree the EFI partition receives, and a UD area made by the tree's UD tool with the sample
// menu and an ISO, whose default entry boots within its time-out; and the dual-boot ISO that
// "velkaro iso make" makes of the sample set.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ostream>

#include "app/uFileFunctions.h"
#include "bootmedia/uFbinstClass.h"
#include "bootmedia/uOscdimgClass.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "support/CliProgram.h"
#include "support/QemuRunner.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"
#include "support/media/UdTestSupport.h"
#include "tools/components/SampleTree.h"

namespace vk::test {

namespace {

// A bound on a hanging boot, not a speed target: TCG on a busy machine is slow.
constexpr auto kBootTimeout = std::chrono::seconds(120);

void CopyOrFail(const std::string& source, const std::string& target) {
  Status copied = platform::CopyOneFile(source, target, true);
  ASSERT_TRUE(copied.ok()) << source << " -> " << target << ": "
                           << (copied.ok() ? "" : copied.error().text);
}

std::string Quoted(const std::string& s) { return platform::QuoteArgument(s); }

// Boots the machine and waits for the marker; the serial log is the failure message.
void BootAndExpect(const QemuOptions& options, const std::string& marker) {
  QemuRunner qemu;
  Status started = qemu.Start(options);
  ASSERT_TRUE(started.ok()) << started.error().text;
  EXPECT_TRUE(qemu.WaitFor(marker, kBootTimeout)) << qemu.SerialLog();
}

// The ISO of one PE image as the stick build makes it: Boot.7z unpacked into a work folder, the
// image copied into the BIOS folder (and the prepared store into place), the builder run by the
// adapter with an empty label.
struct PeIso {
  const char* image;        // in PE/
  const char* biosFolder;   // in Boot.7z
  const char* copiedAs;     // below the BIOS folder
  const char* store;        // in Boot.7z, or nullptr
  bool nt6;
  const char* marker;
};

void PrintTo(const PeIso& pe, std::ostream* os) { *os << pe.image; }

class SampleIsoBoot : public ::testing::TestWithParam<PeIso> {};

TEST_P(SampleIsoBoot, TheIsoOfThePeImageBootsToItsMarker) {
  const PeIso& pe = GetParam();
  SampleProgram program(SampleProgram::Where::BuildTree);
  platform::TempFolder folder = MakeTempFolder();
  const std::string work = IncludeTrailingDelimiter(folder.path());
  program.Unpack("Boot.7z", work);
  const std::string bios = work + pe.biosFolder + "/";
  CopyOrFail(program.Data(std::string("PE/") + pe.image), bios + pe.copiedAs);
  if (pe.store != nullptr) CopyOrFail(work + pe.store, bios + "boot/BCD");
  TOscdimgClass oscdimg(program.config());
  const std::string iso = work + "pe.iso";
  Status made = pe.nt6 ? oscdimg.MakeNt6Iso(bios, iso, "") : oscdimg.MakeNt5Iso(bios, iso, "");
  ASSERT_TRUE(Succeeded(made));
  BootAndExpect({QemuFirmware::Bios, {"-cdrom", iso, "-boot", "d"}, 256}, pe.marker);
}

INSTANTIATE_TEST_SUITE_P(
    Images, SampleIsoBoot,
    ::testing::Values(PeIso{"10PE64.wim", "BIOS/NT6", "winpe_x64.wim", "BCD/UD_10PEx64", true,
                            "VELKARO-SAMPLE-PE 10PEx64"},
                      PeIso{"8PE32.wim", "BIOS/NT6", "winpe_x86.wim", "BCD/UD_8PEx86", true,
                            "VELKARO-SAMPLE-PE 8PEx86"},
                      PeIso{"03PE.wim", "BIOS/NT5", "boot/03PE.wim", nullptr, false,
                            "VELKARO-SAMPLE-PE 03PE"}),
    [](const auto& info) { return std::string(info.param.nt6 ? "Nt6_" : "Nt5_") +
                                  (info.index == 0 ? "10PE64" : info.index == 1 ? "8PE32" : "03PE"); });

TEST(SampleIsoBootEdge, AnNt6IsoWithoutAPeImageSaysSo) {
  SampleProgram program(SampleProgram::Where::BuildTree);
  platform::TempFolder folder = MakeTempFolder();
  const std::string work = IncludeTrailingDelimiter(folder.path());
  program.Unpack("Boot.7z", work);
  TOscdimgClass oscdimg(program.config());
  const std::string iso = work + "empty.iso";
  ASSERT_TRUE(Succeeded(oscdimg.MakeNt6Iso(work + "BIOS/NT6", iso, "")));
  BootAndExpect({QemuFirmware::Bios, {"-cdrom", iso, "-boot", "d"}, 256},
                "VELKARO-SAMPLE-PE: neither /winpe_x64.wim nor /winpe_x86.wim");
}

// The EFI partition's UEFI files (Boot.7z's UEFI folder) on a FAT disk image.
class SampleUefiBoot : public ::testing::TestWithParam<QemuFirmware> {};

TEST_P(SampleUefiBoot, TheUefiTreeBootsToTheUefiMarker) {
  SampleProgram program(SampleProgram::Where::BuildTree);
  platform::TempFolder folder = MakeTempFolder();
  const std::string work = IncludeTrailingDelimiter(folder.path());
  program.Unpack("Boot.7z", work);
  const std::string image = work + "efi.img";
  RunTool("mkfs.fat -C -F 32 -S 512 -s 1 -n EFI " + Quoted(image) + " 40960 >/dev/null");
  RunTool("MTOOLS_SKIP_CHECK=1 mcopy -s -i " + Quoted(image) + " " + Quoted(work + "UEFI/efi") +
          " " + Quoted(work + "UEFI/boot") + " ::/");
  BootAndExpect({GetParam(), {"-drive", "file=" + image + ",format=raw,if=ide"}, 256},
                "VELKARO-SAMPLE-PE UEFI");
}

INSTANTIATE_TEST_SUITE_P(Firmwares, SampleUefiBoot,
                         ::testing::Values(QemuFirmware::Uefi64, QemuFirmware::Uefi32),
                         [](const auto& info) {
                           return info.param == QemuFirmware::Uefi64 ? "Uefi64" : "Uefi32";
                         });

// A stick image whose UD area the tree's UD tool made, with the sample menu, memdisk and the
// 10PEx64 ISO as the stick build names them, and no 8PEx86 ISO.
class SampleUdArea : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = IncludeTrailingDelimiter(folder_.path());
    program_.Unpack("UD.7z", work_);
    program_.Unpack("Boot.7z", work_);
    const std::string bios = work_ + "BIOS/NT6/";
    CopyOrFail(program_.Data("PE/10PE64.wim"), bios + "winpe_x64.wim");
    CopyOrFail(work_ + "BCD/UD_10PEx64", bios + "boot/BCD");
    TOscdimgClass oscdimg(program_.config());
    ASSERT_TRUE(Succeeded(oscdimg.MakeNt6Iso(bios, work_ + "10PEx64.iso", "")));

    stick_ = work_ + "stick.img";
    MakeSparseImage(stick_, 96ull << 20);
    ScopedDisks disks(stick_);
    TFbinstClass fbinst(program_.config());
    ASSERT_TRUE(Succeeded(fbinst.Format(0, false, true, false, 48ull << 20)));
    ASSERT_TRUE(Succeeded(fbinst.AddMenu(0, work_ + "Fbinst.menu")));
    // UD.7z's IVKR\IVKR\X lands in the extended store as IVKR\X.
    ASSERT_TRUE(Succeeded(fbinst.AddFile(0, "IVKR\\memdisk", work_ + "IVKR/IVKR/memdisk", true)));
    ASSERT_TRUE(Succeeded(fbinst.AddFile(0, "IVKR/10PEx64.iso", work_ + "10PEx64.iso", true)));
  }

  SampleProgram program_{SampleProgram::Where::BuildTree};
  platform::TempFolder folder_ = MakeTempFolder();
  std::string work_, stick_;
};

TEST_F(SampleUdArea, TheMenusDefaultEntryIs10PEx64AndBootsAfterAtMostFiveSeconds) {
  // The menu's own settings: the first entry, started by the time-out when nobody chooses.
  auto read = platform::ReadFileBytes(work_ + "Fbinst.menu");
  ASSERT_TRUE(read.ok()) << read.error().text;
  const std::string menu = *read;
  EXPECT_NE(menu.find("\nset default=0\n"), std::string::npos) << menu;
  const size_t at = menu.find("\nset timeout=");
  ASSERT_NE(at, std::string::npos) << menu;
  const int timeout = std::atoi(menu.c_str() + at + std::string("\nset timeout=").size());
  EXPECT_GT(timeout, 0);
  EXPECT_LE(timeout, 5);
  BootAndExpect({QemuFirmware::Bios, {"-drive", "file=" + stick_ + ",format=raw,if=ide"}, 256},
                "VELKARO-SAMPLE-PE 10PEx64");
}

TEST_F(SampleUdArea, AnEntryWhoseIsoIsMissingSaysSoAndReturnsToTheMenu) {
  QemuRunner qemu;
  Status started =
      qemu.Start({QemuFirmware::Bios, {"-drive", "file=" + stick_ + ",format=raw,if=ide"}, 256});
  ASSERT_TRUE(started.ok()) << started.error().text;
  ASSERT_TRUE(qemu.WaitFor("VELKARO-SAMPLE-MENU", kBootTimeout)) << qemu.SerialLog();
  // The second entry, before the time-out starts the first.
  ASSERT_TRUE(qemu.SendKeys({"down", "ret"}).ok());
  EXPECT_TRUE(qemu.WaitFor("VELKARO-SAMPLE-MENU: IVKR/8PEx86.iso is missing", kBootTimeout))
      << qemu.SerialLog();
  EXPECT_EQ(qemu.SerialLog().find("VELKARO-SAMPLE-PE "), std::string::npos) << qemu.SerialLog();
}

// "velkaro iso make" run from a program folder holding the sample set: the dual-boot ISO boots
// the 2003-based PE under BIOS and the UEFI script under UEFI.
class SampleDualIso : public ::testing::TestWithParam<QemuFirmware> {};

TEST_P(SampleDualIso, TheIsoTaskMakesAnIsoThatBootsOnEachFirmware) {
  SampleProgram program;
  const std::string velkaro = program.root() + "velkaro";
  CopyOrFail(CliProgram(), velkaro);
  // The personalisation cache goes to the user's profile: here, the test's own folder.
  platform::TempFolder home = MakeTempFolder();
  ScopedEnv homeEnv("HOME", home.path());
  ScopedEnv configEnv("XDG_CONFIG_HOME", home / ".config");
  const std::string iso = program.root() + "Velkaro.iso";
  auto run = platform::RunAndCapture(Quoted(velkaro) + " iso make " + Quoted(iso), program.root(),
                                     1 << 20);
  ASSERT_TRUE(run.ok()) << run.error().text;
  ASSERT_EQ(run->exitCode, 0u) << run->bytes;
  ASSERT_TRUE(platform::FileExists(iso)) << run->bytes;
  const std::vector<std::string> markers =
      GetParam() == QemuFirmware::Bios
          ? std::vector<std::string>{"VK-LOADER-MENU", "VELKARO-SAMPLE-PE 03PE"}
          : std::vector<std::string>{"VELKARO-SAMPLE-PE UEFI"};
  QemuRunner qemu;
  Status started = qemu.Start({GetParam(), {"-cdrom", iso, "-boot", "d"}, 256});
  ASSERT_TRUE(started.ok()) << started.error().text;
  for (const std::string& marker : markers) {
    EXPECT_TRUE(qemu.WaitFor(marker, kBootTimeout)) << marker << "\n" << qemu.SerialLog();
  }
}

INSTANTIATE_TEST_SUITE_P(Firmwares, SampleDualIso,
                         ::testing::Values(QemuFirmware::Bios, QemuFirmware::Uefi64),
                         [](const auto& info) {
                           return info.param == QemuFirmware::Bios ? "Bios" : "Uefi64";
                         });

}  // namespace

}  // namespace vk::test
