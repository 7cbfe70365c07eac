// The partition and boot tools run through their adapters on image disks, with what they wrote
// checked by independent readers: sfdisk for the table, fsck.fat for the file systems, mtools
// for the files and labels.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <string>
#include <vector>

#include "disk/DiskToolTestSupport.h"
#include "disk/uBooticeClass.h"
#include "disk/uGDiskClass.h"
#include "disk/uPartAssistClass.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

// An independent tool that must succeed; a missing tool fails the test.
std::string Tool(const std::string& command) {
  auto run = platform::RunAndCapture(platform::ShellCommandLine(command), "", 1 << 20);
  EXPECT_TRUE(run.ok()) << command;
  if (!run.ok()) return {};
  EXPECT_EQ(run->exitCode, 0u) << command << "\n" << run->bytes;
  return run->bytes;
}

struct Part {
  uint64_t start, size;
  std::string type;
  bool bootable;
};

// The table as sfdisk reads it, in the order of the MBR's slots.
std::vector<Part> Table(const std::string& image) {
  std::vector<Part> parts;
  auto json = nlohmann::json::parse(Tool("sfdisk --json '" + image + "'"), nullptr, false);
  if (json.is_discarded() || !json["partitiontable"].contains("partitions")) return parts;
  for (const auto& p : json["partitiontable"]["partitions"])
    parts.push_back({p["start"].get<uint64_t>(), p["size"].get<uint64_t>(),
                     p["type"].get<std::string>(), p.value("bootable", false)});
  return parts;
}

// fsck.fat on a copy of the partition; its verdict line.
std::string CheckFat(const std::string& image, const Part& p, const std::string& scratch) {
  Tool("dd if='" + image + "' of='" + scratch + "' bs=512 skip=" + std::to_string(p.start) +
       " count=" + std::to_string(p.size) + " status=none");
  return Tool("fsck.fat -n '" + scratch + "'");
}

std::string At(const std::string& image, const Part& p) {
  return "'" + image + "@@" + std::to_string(p.start * 512) + "'";
}

}  // namespace

// Scheme 0 with an EFI partition, then the upgrade's renewal of it: shrink, hidden EFI partition,
// files copied in; then delete, extend, shrink and create again, with the data partition's files
// kept throughout.
TEST(PartitionToolsLinux, EfiPartitionMadeAndRenewedAroundTheUsersFiles) {
  DiskToolRig rig(256 * kMiB);
  const std::string scratch = rig.dir / "part.img";
  TGDiskClass gdisk(rig.config());
  TPartAssistClass pa(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  {
    const auto parts = Table(rig.image);
    ASSERT_EQ(parts.size(), 1u);
    const std::string user = rig.dir / "notes.txt";
    WriteFileOrFail(user, "the user's own file");
    Tool("mcopy -i " + At(rig.image, parts[0]) + " '" + user + "' ::/notes.txt");
  }

  ASSERT_TRUE(Succeeded(pa.Resize(0, 0, -64, 1)));
  ASSERT_TRUE(Succeeded(pa.CreateHiddenEfi(0)));
  const std::string file = rig.dir / "IEFI.EFI";
  WriteFileOrFail(file, "");
  ASSERT_TRUE(Succeeded(pa.CopyToPartition(0, 1, 30000, "EFI\\IEFI.EFI", file)));

  auto parts = Table(rig.image);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].start, 2048u);
  EXPECT_EQ(parts[0].start + parts[0].size, parts[1].start);
  EXPECT_EQ(parts[1].size, 64u * 2048);
  EXPECT_EQ(parts[1].start + parts[1].size, 256u * 2048);
  EXPECT_EQ(parts[1].type, "1b");
  EXPECT_NE(CheckFat(rig.image, parts[0], scratch).find("1 files"), std::string::npos);
  CheckFat(rig.image, parts[1], scratch);
  EXPECT_NE(Tool("mlabel -s -i " + At(rig.image, parts[1]) + " ::").find("EFI"), std::string::npos);
  EXPECT_NE(Tool("mdir -b -i " + At(rig.image, parts[1]) + " ::/EFI").find("IEFI.EFI"),
            std::string::npos);

  // The upgrade: partitions after the first go, the first grows back and shrinks again.
  ASSERT_TRUE(Succeeded(pa.Delete(0, 1)));
  ASSERT_TRUE(Succeeded(pa.Resize(0, 0, 0, 1)));
  parts = Table(rig.image);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].start + parts[0].size, 256u * 2048);
  CheckFat(rig.image, parts[0], scratch);
  ASSERT_TRUE(Succeeded(pa.Resize(0, 0, -40, 1)));
  ASSERT_TRUE(Succeeded(pa.CreateHiddenEfi(0)));
  parts = Table(rig.image);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].size, 40u * 2048);
  CheckFat(rig.image, parts[0], scratch);
  CheckFat(rig.image, parts[1], scratch);
  EXPECT_EQ(Tool("mtype -i " + At(rig.image, parts[0]) + " ::/notes.txt"), "the user's own file");
}

// Files in the space a shrink would free are not moved: the tool refuses and changes nothing.
TEST(PartitionToolsLinux, ShrinkRefusedWhenFilesLieInTheFreedSpace) {
  DiskToolRig rig(128 * kMiB);
  TGDiskClass gdisk(rig.config());
  TPartAssistClass pa(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  auto before = Table(rig.image);
  ASSERT_EQ(before.size(), 1u);
  const std::string big = rig.dir / "big.bin";
  WriteFileOrFail(big, std::string(100 * kMiB, 'b'));
  Tool("mcopy -i " + At(rig.image, before[0]) + " '" + big + "' ::/big.bin");

  EXPECT_EQ(FailureText(pa.Resize(0, 0, -64, 1)),
            "Partition resize error: files occupy the space to be freed; they would have to be "
            "moved first, which this tool does not do");
  const auto after = Table(rig.image);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].size, before[0].size);
  CheckFat(rig.image, after[0], rig.dir / "part.img");
}

// The boot tool's entries as sfdisk reads them, and a tool the system refuses to start.
TEST(PartitionToolsLinux, BootToolEntriesAndTheSystemsMessage) {
  DiskToolRig rig(64 * kMiB);
  TGDiskClass gdisk(rig.config());
  TBooticeClass bootice(rig.config());
  ASSERT_TRUE(Succeeded(gdisk.WipeDisk(0)));
  ASSERT_TRUE(Succeeded(gdisk.CreateEfi(0, 16)));
  ASSERT_TRUE(Succeeded(gdisk.CreatePartition(0, 0, 0)));
  ASSERT_TRUE(Succeeded(bootice.SetFirstPartition(0, 1)));
  ASSERT_TRUE(Succeeded(bootice.Activate(0)));
  const auto parts = Table(rig.image);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].start, 2048u);
  EXPECT_TRUE(parts[0].bootable);
  EXPECT_FALSE(parts[1].bootable);

  // Without any execute permission even root cannot start the tool: error 5 and its message.
  ASSERT_EQ(::chmod(bootice.ToolPath.c_str(), 0644), 0);
  Status activated = bootice.Activate(0);
  ASSERT_FALSE(activated.ok());
  EXPECT_EQ(activated.error().code, 5u);
  EXPECT_EQ(activated.error().text,
            std::string("Activate partition error: ") + std::strerror(EACCES));
}

}  // namespace vk::test
