// OpenSystemBootVolume on sandbox system disks made by the system's own tools — sfdisk (MBR,
// active partition), sgdisk (GPT, EFI system partition), mkfs.fat — and checked with mtools and
// fsck.fat as independent readers: a file mtools put there is read, the store written through
// the boot volume is what mtools reads, the file system stays clean, and the disk beside it and
// the rest of the system disk stay unchanged. These tests fail, never skip, when a tool is
// missing.
#include <gtest/gtest.h>

#include <string>

#include "disk/DiskManagerTestSupport.h"
#include "disk/uSystemBootVolume.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

using test::kMiB;

using test::RunTool;

// The boot partition of the system images: 2..42 MiB, behind a small partition at 1..2 MiB.
constexpr uint64_t kBootStart = 2, kBootSize = 40, kImageMiB = 44;

std::string Quoted(const std::string& s) { return "'" + s + "'"; }
std::string At(const std::string& image) {
  return Quoted(image + "@@" + std::to_string(kBootStart * kMiB));
}

void Sfdisk(const std::string& image, const std::string& folder, const std::string& layout) {
  const std::string script = folder + "layout.sfdisk";
  test::WriteFileOrFail(script, "label: dos\n" + layout);
  RunTool("sfdisk --quiet --no-reread --no-tell-kernel " + Quoted(image) + " < " + Quoted(script));
}

void MakeMbrImage(const std::string& image, const std::string& folder) {
  Sfdisk(image, folder, "start=2048, size=2048, type=7\nstart=4096, size=81920, type=c, bootable\n");
}

void MakeGptImage(const std::string& image, const std::string&) {
  RunTool("sgdisk -n 1:2048:4095 -t 1:0700 -n 2:4096:86015 -t 2:ef00 " + Quoted(image) +
          " >/dev/null");
}

// The bytes of `image` without the boot partition.
std::string Sha1OutsideBoot(const std::string& image) {
  auto bytes = platform::ReadFileBytes(image);
  EXPECT_TRUE(bytes.ok());
  if (!bytes) return {};
  bytes->erase(kBootStart * kMiB, kBootSize * kMiB);
  return platform::Sha1Hex(*bytes);
}

TEST(SystemBootVolumeLinux, WritesTheStoreWhereTheToolsFindIt) {
  const struct {
    const char* name;
    void (*partition)(const std::string& image, const std::string& folder);
    bool gpt;
    const char* folder;  // the store's folder, as the boot managers look for it
  } cases[] = {
      {"MBR by sfdisk", MakeMbrImage, false, "Boot"},
      {"GPT by sgdisk", MakeGptImage, true, "EFI/Microsoft/Boot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::TempFolder folder = test::MakeTempFolder();
    const std::string data = folder / "data.img", sys = folder / "sys.img";
    test::MakeImage(data, 8 * kMiB);
    test::MakeImage(sys, kImageMiB * kMiB);
    // The other fixed disk has an active partition too and is listed first.
    Sfdisk(data, folder / "", "start=2048, size=8192, type=c, bootable\n");
    c.partition(sys, folder / "");
    RunTool("mkfs.fat -F 32 -s 1 -n SYSTEM --offset " + std::to_string(kBootStart * 2048) + " " +
            Quoted(sys) + " " + std::to_string(kBootSize * 1024) + " >/dev/null");
    const std::string store = std::string(c.folder) + "/BCD";
    std::string folders, path;
    for (const std::string& part : Split(c.folder, '/')) {
      path += (path.empty() ? "" : "/") + part;
      folders += " ::/" + path;
    }
    test::WriteFileOrFail(folder / "note.txt", "from mtools\n");
    RunTool("MTOOLS_SKIP_CHECK=1 mmd -i " + At(sys) + folders);
    RunTool("MTOOLS_SKIP_CHECK=1 mcopy -i " + At(sys) + " " + Quoted(folder / "note.txt") +
            " ::/" + c.folder + "/NOTE.TXT");
    test::ScopedDiskSandbox sandbox(
        {{data, false, "Acme Data"}, {sys, false, "Acme System", true}});
    const std::string dataHash = test::FileSha1(data);
    const std::string outsideHash = Sha1OutsideBoot(sys);
    {
      auto boot = OpenSystemBootVolume();
      ASSERT_TRUE(boot.ok()) << boot.error().text;
      EXPECT_EQ(boot->Partition.DiskNumber, 1);
      EXPECT_EQ(boot->Partition.Start, kBootStart * kMiB);
      EXPECT_EQ(boot->Gpt, c.gpt);
      auto note = boot->Access->GetBytes(std::string(c.folder) + "/note.txt");
      ASSERT_TRUE(note.ok()) << note.error().text;
      EXPECT_EQ(*note, "from mtools\n");
      ASSERT_TRUE(boot->Access->PutBytes(store, "regf store bytes").ok());
      ASSERT_TRUE(boot->Access->Release().ok());
    }
    EXPECT_EQ(RunTool("MTOOLS_SKIP_CHECK=1 mtype -i " + At(sys) + " ::/" + store),
              "regf store bytes");
    const std::string part = folder / "part.img";
    RunTool("dd if=" + Quoted(sys) + " of=" + Quoted(part) + " bs=1M skip=" +
            std::to_string(kBootStart) + " count=" + std::to_string(kBootSize) + " status=none");
    RunTool("fsck.fat -n " + Quoted(part) + " >/dev/null");
    EXPECT_EQ(Sha1OutsideBoot(sys), outsideHash) << "written outside the boot partition";
    EXPECT_EQ(test::FileSha1(data), dataHash) << "the other fixed disk was written";
  }
}

}  // namespace
}  // namespace vk
