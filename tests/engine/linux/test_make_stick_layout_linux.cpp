// The layouts the partitioning phases leave, read by the system's own tools: sfdisk for the
// partition table (data partition first and active, EFI partition last), fsck.fat, fatlabel
// and fsck.exfat for the file systems, each partition copied out of the image first (the checkers
// read whole devices).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/StickTaskTestSupport.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uStickPartitioning.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

struct SfdiskPartition {
  uint64_t start = 0, size = 0;  // sectors
  std::string type;
  bool bootable = false;
};

// The partitions of `sfdisk --dump`, in table order.
std::vector<SfdiskPartition> Sfdisk(const std::string& image) {
  std::vector<SfdiskPartition> parts;
  for (const std::string& line : Split(RunTool("sfdisk --dump " + platform::QuoteArgument(image)), '\n')) {
    if (line.find(" : start=") == std::string::npos) continue;
    SfdiskPartition p;
    for (std::string field : Split(line.substr(line.find(':') + 1), ',')) {
      field = Trim(field);
      if (field == "bootable") p.bootable = true;
      const size_t eq = field.find('=');
      if (eq == std::string::npos) continue;
      const std::string name = Trim(field.substr(0, eq)), value = Trim(field.substr(eq + 1));
      if (name == "start") p.start = uint64_t(ParseInt(value).value_or(0));
      if (name == "size") p.size = uint64_t(ParseInt(value).value_or(0));
      if (name == "type") p.type = value;
    }
    parts.push_back(p);
  }
  return parts;
}

void Check(const std::string& checker, StickTaskRig& rig, const SfdiskPartition& p,
           const std::string& name) {
  const std::string copy = ExtractRegion(rig.image(StickTaskRig::kChosen), p.start * 512,
                                         p.size * 512, rig.dir() + name);
  RunTool(checker + " -n " + platform::QuoteArgument(copy));
}

}  // namespace

TEST(MakeStickLayoutLinux, SystemToolsReadEachScheme) {
  const struct {
    const char* name;
    uint8_t scheme;
    bool efi;
    uint8_t fileSystem;
    const char* dataChecker;
    bool formatStep;  // "正在格式化分区": scheme 0 formats after the UD tool unless FAT32
  } cases[] = {
      {"scheme 0, EFI, FAT32", 0, true, 0, "fsck.fat", false},
      {"scheme 1, EFI, FAT32", 1, true, 0, "fsck.fat", false},
      {"scheme 0, no EFI, exFAT", 0, false, 1, "fsck.exfat", true},
      {"scheme 1, no EFI, exFAT", 1, false, 1, "fsck.exfat", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StickTaskRig rig;
    TMakeStickParams params;
    params.Scheme = c.scheme;
    params.Efi = c.efi;
    params.FileSystem = c.fileSystem;
    auto task = rig.NewTask(params);
    ASSERT_TRUE(c.scheme == 1 ? PartitionWithDiskTool(*task, rig.Parts())
                              : PartitionWithUdTool(*task, rig.Parts()))
        << task->LastError();
    EXPECT_EQ(std::count(rig.Steps.begin(), rig.Steps.end(), kTextStickFormatting),
              c.formatStep ? 1 : 0);
    const auto parts = Sfdisk(rig.image(StickTaskRig::kChosen));
    ASSERT_EQ(parts.size(), c.efi ? 2u : 1u);
    // The data partition: first in the table and in the disk, active, after the UD area.
    EXPECT_TRUE(parts[0].bootable);
    EXPECT_GE(parts[0].start * 512, StickTaskRig::kUdMiB * kStickMiB);
    Check(c.dataChecker, rig, parts[0], "data.part");
    if (c.efi) {
      const SfdiskPartition& efi = parts[1];
      EXPECT_FALSE(efi.bootable);
      EXPECT_GT(efi.start, parts[0].start + parts[0].size - 1);
      EXPECT_EQ(efi.size * 512, StickTaskRig::kEfiMiB * kStickMiB);
      // At the end of the disk (within the last MiB of alignment).
      EXPECT_GE((efi.start + efi.size) * 512, 255 * kStickMiB);
      if (c.scheme == 0) {
        EXPECT_TRUE(efi.type == "b" || efi.type == "1b") << efi.type;
      }
      Check("fsck.fat", rig, efi, "efi.part");
      EXPECT_EQ(Trim(RunTool("fatlabel " + platform::QuoteArgument(rig.dir() + "efi.part"))), "EFI");
    }
  }
}

}  // namespace vk::test
