// The disk tool GDisk32 run as a process on image disks, with the command lines of the disk-tool
// adapter, and checked with independent readers: sfdisk for the table, fsck.fat and mtools for
// the file systems it formats.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "disk/DiskTestSupport.h"
#include "platform/Process.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

constexpr uint64_t kImageSize = 128u << 20;

struct ToolRun {
  std::string output;
  uint32_t exitCode = 0;
};

ToolRun RunCommand(const std::string& commandLine) {
  auto run = platform::RunAndCapture(commandLine, "", 1 << 20);
  if (!run.ok()) {
    ADD_FAILURE() << "cannot run: " << commandLine << ": " << run.error().text;
    return {};
  }
  return {run->bytes, run->exitCode};
}

// An independent tool that must succeed; a missing tool fails the test.
std::string Tool(const std::string& command) {
  ToolRun r = RunCommand(platform::ShellCommandLine(command));
  EXPECT_EQ(r.exitCode, 0u) << command << "\n" << r.output;
  return r.output;
}

struct Part {
  uint64_t start, size;
  std::string type;
};

// The table as sfdisk reads it; "dos" is expected as its label.
std::vector<Part> Table(const std::string& image) {
  std::vector<Part> parts;
  auto json = nlohmann::json::parse(Tool("sfdisk --json '" + image + "'"), nullptr, false);
  if (json.is_discarded()) {
    ADD_FAILURE() << "sfdisk printed no JSON";
    return parts;
  }
  EXPECT_EQ(json["partitiontable"]["label"], "dos");
  if (!json["partitiontable"].contains("partitions")) return parts;
  for (const auto& p : json["partitiontable"]["partitions"])
    parts.push_back({p["start"].get<uint64_t>(), p["size"].get<uint64_t>(),
                     p["type"].get<std::string>()});
  return parts;
}

class GDisk32Tool : public testing::Test {
 protected:
  void SetUp() override {
    image_ = folder_.path() + "stick.img";
    test::MakeImage(image_, kImageSize);
  }
  // Runs the tool on disk 0 of the sandbox, which the tool calls disk 1.
  ToolRun GDisk(const std::string& switches) {
    return RunCommand(platform::QuoteArgument(test::ProgramDir() + "gdisk32/GDisk32") + " 1 " +
                      switches);
  }
  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string image_;
};

TEST_F(GDisk32Tool, WipeTurnsAGptDiskIntoAnEmptyMbrDisk) {
  Tool("sgdisk --clear --new=1:2048:+20M --typecode=1:ef00 --new=2:0:+20M '" + image_ + "'");
  test::ScopedSandbox sandbox({image_});
  ToolRun r = GDisk("/y /mbr /wipe /p");
  EXPECT_EQ(r.exitCode, 0u) << r.output;
  EXPECT_NE(r.output.find("reinitialised"), std::string::npos) << r.output;
  EXPECT_TRUE(Table(image_).empty());
  // Neither GPT copy survives: the independent reader finds no valid GPT, and the sectors of
  // both headers are blank.
  const std::string verdict = Tool("sgdisk --print '" + image_ + "' 2>&1 || true");
  EXPECT_NE(verdict.find("Found invalid GPT and valid MBR"), std::string::npos) << verdict;
  EXPECT_EQ(test::ReadAt(image_, 512, 512), std::vector<uint8_t>(512, 0));
  EXPECT_EQ(test::ReadAt(image_, kImageSize - 512, 512), std::vector<uint8_t>(512, 0));
}

// The sequence of the stick build that partitions with the disk tool: EFI partition at the end,
// a reserving partition, the data partition over the rest, then partition 1 deleted.
TEST_F(GDisk32Tool, BuildsTheStickLayoutAndFormatsFat) {
  test::ScopedSandbox sandbox({image_});
  ASSERT_EQ(GDisk("/y /mbr /wipe /p").exitCode, 0u);
  ToolRun efi = GDisk("/y /cre /pri /for /q /y /sz:40 /v:EFI /end");
  EXPECT_EQ(efi.exitCode, 0u) << efi.output;
  EXPECT_NE(efi.output.find("*CREATED*"), std::string::npos) << efi.output;
  ToolRun reserve = GDisk("/y /cre /pri /for /q /y /sz:8");
  EXPECT_NE(reserve.output.find("*CREATED*"), std::string::npos) << reserve.output;
  ToolRun data = GDisk("/y /cre /pri /for /q /y");
  EXPECT_NE(data.output.find("*CREATED*"), std::string::npos) << data.output;

  auto parts = Table(image_);
  ASSERT_EQ(parts.size(), 3u);
  const uint64_t sectors = kImageSize / 512;
  // Slot order: EFI (slot 1), reserve (slot 2), data (slot 3).
  EXPECT_EQ(parts[0].size, 40u * 2048);
  EXPECT_LE(parts[0].start + parts[0].size, sectors);
  EXPECT_GT(parts[0].start + parts[0].size, sectors - 2048);  // ends in the disk's last MiB
  EXPECT_EQ(parts[0].start % 2048, 0u);
  EXPECT_EQ(parts[1].start, 2048u);
  EXPECT_EQ(parts[1].size, 8u * 2048);
  EXPECT_EQ(parts[2].start, 2048u + 8 * 2048);
  EXPECT_EQ(parts[2].start + parts[2].size, parts[0].start);
  EXPECT_EQ(parts[0].type, "c");
  EXPECT_EQ(parts[1].type, "e");  // 8 MiB is too small for FAT32
  EXPECT_EQ(parts[2].type, "c");

  for (const Part& p : parts) {
    const std::string at = "'" + image_ + "@@" + std::to_string(p.start * 512) + "'";
    const std::string extracted = folder_.path() + "part.img";
    Tool("dd if='" + image_ + "' of='" + extracted + "' bs=512 skip=" + std::to_string(p.start) +
         " count=" + std::to_string(p.size) + " status=none");
    Tool("fsck.fat -n '" + extracted + "'");
    if (&p == &parts[0]) {
      EXPECT_NE(Tool("mlabel -s -i " + at + " ::").find("EFI"), std::string::npos);
    }
  }

  ToolRun del = GDisk("/y /del /p:1");
  EXPECT_EQ(del.exitCode, 0u) << del.output;
  parts = Table(image_);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[1].start, 2048u + 8 * 2048);  // the reserve at 1 MiB was partition 1

  EXPECT_EQ(GDisk("/y /del /all").exitCode, 0u);
  EXPECT_TRUE(Table(image_).empty());
}

// Refusals: the tool says why in its last line, exits 1 and leaves the table as it was.
struct Refusal {
  const char* name;
  const char* switches;
  const char* text;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class GDisk32Refusal : public GDisk32Tool, public testing::WithParamInterface<Refusal> {};

TEST_P(GDisk32Refusal, ChangesNothing) {
  test::ScopedSandbox sandbox({image_});
  ASSERT_EQ(GDisk("/y /mbr /wipe").exitCode, 0u);
  ASSERT_EQ(GDisk("/y /cre /pri /sz:100").exitCode, 0u);
  const auto before = test::ReadAt(image_, 0, 512);
  ToolRun r = GDisk(GetParam().switches);
  EXPECT_EQ(r.exitCode, 1u) << r.output;
  EXPECT_NE(r.output.find(GetParam().text), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("*CREATED*"), std::string::npos);
  EXPECT_EQ(test::ReadAt(image_, 0, 512), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GDisk32Refusal,
    testing::Values(Refusal{"NoConfirmation", "/cre /pri /sz:8", "add /y"},
                    Refusal{"NtfsFormat", "/y /cre /pri /for /q /y /ntfs", "NTFS"},
                    Refusal{"NoRoom", "/y /cre /pri /sz:100", "no free space"},
                    Refusal{"NoSuchPartition", "/y /del /p:4", "no partition 4"},
                    Refusal{"UnknownSwitch", "/y /cre /pri /bogus", "unknown switch"}),
    [](const testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vk
