// Labels and attribute bits written by the project's FAT code, read by tools that share no code
// with it: blkid and mlabel for the label, mattrib and mdir for the attributes, and fsck.fat
// finding nothing to repair afterwards.
#include <gtest/gtest.h>

#include "fs/fat/FatVolume.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "support/TestSupport.h"
#include "support/media/UdTestSupport.h"

namespace vk::test {

namespace {

// "维卡罗U盘" in code page 936.
const std::string kGbkLabel = "\xCE\xAC\xBF\xA8\xC2\xDE\x55\xC5\xCC";

std::string Mtools(const std::string& tool, const std::string& image, uint64_t offset,
                   const std::string& args) {
  return "env MTOOLS_SKIP_CHECK=1 LC_ALL=C.UTF-8 " + tool + " -i " +
         platform::QuoteArgument(image + "@@" + std::to_string(offset)) + " " + args;
}

std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace

// A label replaces the one the volume was made with, is added where there was none, and goes
// again when empty: the root folder's entry (where Windows and blkid look) and the boot sector's
// copy agree, and the file system stays clean.
TEST(FatMarks, LabelsOnFat16AndFat32) {
  using namespace bootmedia::fat;
  // fsck.fat 4.2 decodes labels with single-byte code pages only and calls every double-byte
  // label invalid, so the file system's soundness is checked with a plain label as well.
  for (const std::string& label : {kGbkLabel, std::string("VELKARO USB")}) {
    for (FatChoice choice : {FatChoice::Fat16, FatChoice::Fat32}) {
      for (const std::string& madeWith : {std::string("OLD LABEL"), std::string()}) {
        SCOPED_TRACE(std::string(choice == FatChoice::Fat16 ? "FAT16" : "FAT32") + " made with '" +
                     madeWith + "', labelled '" + label + "'");
        auto dir = MakeTempFolder();
        const std::string image = dir / "disk.img";
        MakeSparseImage(image, 64 * kMiB);
        ScopedDisks disks(image);
        const uint64_t offset = 0, length = 64 * kMiB;
        const uint64_t labelField = offset + (choice == FatChoice::Fat32 ? 71 : 43);
        {
          auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
          ASSERT_TRUE(disk.ok());
          LayoutRequest r;
          r.type = choice;
          r.label = madeWith;
          ASSERT_TRUE(FatVolume::Format(**disk, offset, length, r).ok());
          auto v = FatVolume::Open(**disk, offset, length);
          ASSERT_TRUE(v.ok());
          ASSERT_TRUE((*v)->AddBytes("readme.txt", "a file before the label").ok());
          ASSERT_TRUE((*v)->SetLabel(label).ok());
          EXPECT_FALSE((*v)->SetLabel("TWELVE BYTES").ok());
        }
        ToolRun blkid = RunCommand("blkid -p -o value -s LABEL -O " + std::to_string(offset) + " " +
                                   platform::QuoteArgument(image));
        EXPECT_EQ(Trimmed(blkid.output), label);
        EXPECT_EQ(ReadImage(image, labelField, 11), label + std::string(11 - label.size(), ' '));
        ToolRun file = RunCommand(Mtools("mtype", image, offset, "::/readme.txt"));
        EXPECT_EQ(file.output, "a file before the label");
        if (label != kGbkLabel) {
          ToolRun fsck = RunCommand("fsck.fat -n " + platform::QuoteArgument(image));
          EXPECT_EQ(fsck.exitCode, 0u) << fsck.output;
        }
        {
          auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
          ASSERT_TRUE(disk.ok());
          auto v = FatVolume::Open(**disk, offset, length);
          ASSERT_TRUE(v.ok());
          ASSERT_TRUE((*v)->SetLabel("").ok());
        }
        ToolRun none = RunCommand(Mtools("mlabel", image, offset, "-s ::"));
        EXPECT_NE(none.output.find("has no label"), std::string::npos) << none.output;
        EXPECT_EQ(ReadImage(image, labelField, 11), "NO NAME    ");
        ToolRun fsck = RunCommand("fsck.fat -n " + platform::QuoteArgument(image));
        EXPECT_EQ(fsck.exitCode, 0u) << fsck.output;
      }
    }
  }
}

// Attribute bits of a file and a folder: set and cleared as asked, the folder stays a folder and
// keeps its contents, and fsck.fat finds nothing to repair.
TEST(FatMarks, AttributesOfFilesAndFolders) {
  using namespace bootmedia::fat;
  auto dir = MakeTempFolder();
  const std::string image = dir / "disk.img";
  MakeSparseImage(image, 64 * kMiB);
  ScopedDisks disks(image);
  const uint64_t length = 64 * kMiB;
  {
    auto disk = platform::PhysicalDisk::Open(0, platform::DiskAccess::ReadWrite);
    ASSERT_TRUE(disk.ok());
    LayoutRequest r;
    r.type = FatChoice::Fat32;
    ASSERT_TRUE(FatVolume::Format(**disk, 0, length, r).ok());
    auto v = FatVolume::Open(**disk, 0, length);
    ASSERT_TRUE(v.ok());
    ASSERT_TRUE((*v)->AddBytes("VKR/我的工具/说明.txt", "note").ok());
    ASSERT_TRUE((*v)->AddBytes("VKR/Icon.ico", "icon").ok());
    ASSERT_TRUE((*v)->SetAttributes("VKR", 0x04 | 0x01).ok());
    ASSERT_TRUE((*v)->SetAttributes("VKR/我的工具", 0x04 | 0x01).ok());
    ASSERT_TRUE((*v)->SetAttributes("VKR/Icon.ico", 0x02 | 0x20).ok());
    ASSERT_TRUE((*v)->SetAttributes("VKR/Icon.ico", 0x20).ok());
    EXPECT_FALSE((*v)->SetAttributes("VKR/missing.txt", 0x01).ok());
    EXPECT_FALSE((*v)->SetAttributes("", 0x01).ok());
  }
  const std::pair<const char*, const char*> expected[] = {
      {"::/VKR", "S R"}, {"::/VKR/我的工具", "S R"}, {"::/VKR/Icon.ico", "A"}};
  for (const auto& [path, flags] : expected) {
    ToolRun r = RunCommand(Mtools("mattrib", image, 0, platform::QuoteArgument(path)));
    EXPECT_EQ(r.exitCode, 0u) << path;
    std::string shown = r.output.substr(0, r.output.find("::"));
    std::string letters;
    for (char c : shown)
      if (c != ' ') letters += c;
    std::string want;
    for (const char* f = flags; *f; ++f)
      if (*f != ' ') want += *f;
    EXPECT_EQ(letters, want) << path << ": " << r.output;
  }
  ToolRun listing = RunCommand(Mtools("mdir", image, 0, "-a -b ::/VKR"));
  EXPECT_NE(listing.output.find("::/VKR/我的工具/"), std::string::npos) << listing.output;
  ToolRun note = RunCommand(Mtools("mtype", image, 0, "::/VKR/我的工具/说明.txt"));
  EXPECT_EQ(note.output, "note");
  ToolRun fsck = RunCommand("fsck.fat -n " + platform::QuoteArgument(image));
  EXPECT_EQ(fsck.exitCode, 0u) << fsck.output;
}

}  // namespace vk::test
