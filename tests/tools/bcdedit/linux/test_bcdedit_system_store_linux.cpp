// The system store without /store: in the image-disk sandbox, the store on the boot partition of
// the disk of the class "system" (Boot\BCD on an MBR disk's active partition, EFI\Microsoft\Boot\BCD
// on a GPT disk's EFI system partition). The images are made and read back with sfdisk, sgdisk,
// mkfs.fat and mtools; hivexregedit reads the store the tool wrote.
#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "tools/bcdedit/BcdTool.h"

namespace vk::test {
namespace {

int Sh(const std::string& command) {
  auto r = platform::RunAndCapture(platform::ShellCommandLine(command), "", 1 << 20);
  EXPECT_TRUE(r.ok()) << command;
  EXPECT_EQ(r ? r->exitCode : 1u, 0u) << command << "\n" << (r ? r->bytes : std::string());
  return r ? static_cast<int>(r->exitCode) : 1;
}

std::string Q(const std::string& s) { return platform::QuoteArgument(s); }

// Sets VELKARO_DISKS for the processes this test starts, and takes it away again.
class ScopedDisks {
 public:
  explicit ScopedDisks(const std::string& value) : old_(platform::GetEnv("VELKARO_DISKS")) {
    platform::SetEnv("VELKARO_DISKS", value);
  }
  ~ScopedDisks() { platform::SetEnv("VELKARO_DISKS", old_); }

 private:
  std::string old_;
};

struct Layout {
  const char* name;
  bool gpt;
  const char* storePath;  // inside the boot partition, for mtools
};

class BcdSystemStoreTest : public ::testing::TestWithParam<Layout> {
 protected:
  platform::TempFolder dir_ = MakeTempFolder();
};

TEST_P(BcdSystemStoreTest, EditsTheStoreOnTheSystemDisksBootPartition) {
  const Layout& layout = GetParam();
  const std::string disk = dir_ / "system.img";
  const std::string store = dir_ / "BCD";
  PrepareBaseStore(store);
  ASSERT_EQ(Sh("truncate -s 80M " + Q(disk)), 0);
  if (layout.gpt) {
    ASSERT_EQ(Sh("sgdisk -n1:2048:+64M -t1:EF00 " + Q(disk) + " >/dev/null"), 0);
  } else {
    ASSERT_EQ(Sh("printf 'label: dos\\nstart=2048, size=131072, type=c, bootable\\n' | sfdisk -q " + Q(disk)), 0);
  }
  const std::string part = Q(disk + "@@1M");
  ASSERT_EQ(Sh("mkfs.fat -F 32 --offset 2048 " + Q(disk) + " 65536 >/dev/null"), 0);
  const std::string folder = std::string(layout.storePath).substr(0, std::string(layout.storePath).rfind('/'));
  std::string made;
  for (const std::string& part_name : Split(folder.substr(1), '/')) {
    made += "/" + part_name;
    ASSERT_EQ(Sh("mmd -i " + part + " ::" + made), 0);
  }
  ASSERT_EQ(Sh("mcopy -i " + part + " " + Q(store) + " ::" + layout.storePath), 0);

  {
    ScopedDisks sandbox(disk + "|system|Test System");
    ToolRun set = RunBcdTool({"/set", "{bootmgr}", "nointegritychecks", "Yes"});
    ASSERT_EQ(set.exitCode, 0) << set.output;
    ToolRun list = RunBcdTool({"/enum"});
    ASSERT_EQ(list.exitCode, 0) << list.output;
    EXPECT_NE(list.output.find("nointegritychecks       Yes"), std::string::npos) << list.output;
    // A failing edit leaves the store on the partition as it was.
    ToolRun bad = RunBcdTool({"/set", "{bootmgr}", "timeout", "never"});
    EXPECT_EQ(bad.exitCode, 1) << bad.output;
  }

  const std::string back = dir_ / "back";
  ASSERT_EQ(Sh("mcopy -i " + part + " ::" + layout.storePath + " " + Q(back)), 0);
  auto r = platform::RunAndCapture(platform::ShellCommandLine("hivexregedit --export " + Q(back) + " '\\'"), "", 4 << 20);
  ASSERT_TRUE(r.ok());
  EXPECT_NE(r->bytes.find("[\\Objects\\{9dea862c-5cdd-4e70-acc1-f32b344d4795}\\Elements\\16000048]\n\"Element\"=hex(3):01"),
            std::string::npos)
      << r->bytes;
  EXPECT_NE(r->bytes.find("\\Elements\\25000004]\n\"Element\"=hex(3):1e,00"), std::string::npos)
      << "the time-out is still 30 after the failed edit";
}

INSTANTIATE_TEST_SUITE_P(Layouts, BcdSystemStoreTest,
                         ::testing::Values(Layout{"Mbr", false, "/Boot/BCD"},
                                           Layout{"Gpt", true, "/EFI/Microsoft/Boot/BCD"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BcdSystemStore, ASandboxWithoutASystemDiskGivesTheReason) {
  platform::TempFolder dir = MakeTempFolder();
  const std::string disk = dir / "data.img";
  ASSERT_EQ(Sh("truncate -s 8M " + Q(disk)), 0);
  ScopedDisks sandbox(disk + "|fixed|Data Disk");
  ToolRun run = RunBcdTool({"/enum"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_NE(run.LastLine().find("system"), std::string::npos) << run.output;
}

}  // namespace
}  // namespace vk::test
