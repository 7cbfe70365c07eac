// Bad input: each case ends with exit code 1, the reason as the last line, and no image (and no
// temporary file) in the target's folder; an existing target stays as it was. Files of 4 GiB and
// more: refused without UDF, stored in several extents with it (sparse sources keep this cheap).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"
#include "tools/oscdimg/IsoTool.h"
#include "tools/oscdimg/linux/IsoReaders.h"

namespace vk::test {
namespace {

// A file of `size` bytes that takes no disk space, with `marker` written at `markerAt`.
void MakeSparse(const std::string& path, uint64_t size, uint64_t markerAt = 0, const std::string& marker = "") {
  PutFile(path, "");
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
  if (!marker.empty()) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::fseeko(f, static_cast<off_t>(markerAt), SEEK_SET), 0);
    ASSERT_EQ(std::fwrite(marker.data(), 1, marker.size(), f), marker.size());
    std::fclose(f);
  }
}

void ExpectRefused(const IsoRun& run, const std::string& reason, const std::string& outFolder) {
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(run.LastLine().rfind("ERROR: ", 0), 0u) << run.output;
  EXPECT_NE(run.LastLine().find(reason), std::string::npos) << run.output;
  auto listing = platform::ListDir(outFolder);
  ASSERT_TRUE(listing.ok());
  for (const auto& entry : *listing) ADD_FAILURE() << "left behind: " << entry.name;
}

TEST(OscdimgRefusals, BadInputIsAnErrorAndLeavesNoImage) {
  struct Case {
    const char* what;
    std::function<void(const platform::TempFolder&)> setUp;
    std::function<std::vector<std::string>(const platform::TempFolder&)> args;
    const char* reason;
  };
  const auto plain = [](const platform::TempFolder& d) {
    return std::vector<std::string>{"-m", "-n", "-lLABEL", d / "src", d / "out/x.iso"};
  };
  const auto withBoot = [](const char* spec) {
    return [spec](const platform::TempFolder& d) {
      std::string arg = spec;
      for (size_t at; (at = arg.find('@')) != std::string::npos;) arg.replace(at, 1, d.path());
      return std::vector<std::string>{"-m", "-n", arg, "-lLABEL", d / "src", d / "out/x.iso"};
    };
  };
  const auto labelled = [](const char* label) {
    return [label](const platform::TempFolder& d) {
      return std::vector<std::string>{"-m", "-n", std::string("-l") + label, d / "src", d / "out/x.iso"};
    };
  };
  const auto oneFile = [](const platform::TempFolder& d) { PutFile(d / "src/a.txt", "a"); };
  const std::vector<Case> cases = {
      {"missing source", [](const auto&) {}, plain, "does not exist"},
      {"empty source", [](const auto& d) { ASSERT_TRUE(platform::CreateDirs(d / "src")); }, plain, "is empty"},
      {"only hidden files without -h", [](const auto& d) { PutFile(d / "src/.secret", "s"); }, plain, "is empty"},
      {"link to nothing", [](const auto& d) {
         PutFile(d / "src/a.txt", "a");
         ASSERT_EQ(::symlink((d / "gone").c_str(), (d / "src/broken").c_str()), 0);
       }, plain, "cannot be read"},
      {"named pipe", [](const auto& d) {
         PutFile(d / "src/a.txt", "a");
         ASSERT_EQ(::mkfifo((d / "src/pipe").c_str(), 0644), 0);
       }, plain, "neither a folder nor a regular file"},
      {"Joliet collision", [](const auto& d) {
         PutFile(d / "src/a;b.txt", "1");
         PutFile(d / "src/a_b.txt", "2");
       }, plain, "become the same Joliet name"},
      {"name too long for Joliet", [](const auto& d) { PutFile(d / ("src/" + std::string(110, 'n')), "1"); }, plain,
       "too long for Joliet"},
      {"target inside the source", oneFile,
       [](const auto& d) { return std::vector<std::string>{"-m", "-lL", d / "src", d / "src/x.iso"}; },
       "inside the source folder"},
      {"target folder missing", oneFile,
       [](const auto& d) { return std::vector<std::string>{"-m", "-lL", d / "src", d / "out/none/x.iso"}; },
       "does not exist"},
      {"boot file missing", oneFile, withBoot("-b@nothing.bin"), "does not exist"},
      {"boot file empty", [](const auto& d) {
         PutFile(d / "src/a.txt", "a");
         PutFile(d / "empty.bin", "");
       }, withBoot("-b@empty.bin"), "is empty"},
      {"BIOS image beyond the load count", [](const auto& d) {
         PutFile(d / "src/a.txt", "a");
         MakeSparse(d / "huge.bin", 40ull << 20);
       }, withBoot("-b@huge.bin"), "at most 65535 sectors"},
      {"UEFI image not whole sectors", [](const auto& d) {
         PutFile(d / "src/a.txt", "a");
         PutFile(d / "bios.bin", std::string(2048, 'b'));
         PutFile(d / "efi.bin", std::string(1000, 'e'));
       }, withBoot("-bootdata:2#p0,e,b@bios.bin#pEF,e,b@efi.bin"), "not whole 512-byte sectors"},
      {"boot data count wrong", oneFile, withBoot("-bootdata:3#p0,e,b@a#pEF,e,b@b"), "announces 3"},
      {"emulated boot entry", oneFile, withBoot("-bootdata:1#p0,b@a"), "only no-emulation entries"},
      {"label too long", oneFile, labelled("ABCDEFGHIJKLMNOPQ"), "too long"},
      {"label with a star", oneFile, labelled("A*B"), "cannot hold"},
      {"label with a control character", oneFile, labelled("A\tB"), "cannot hold"},
      {"unknown switch", oneFile,
       [](const auto& d) { return std::vector<std::string>{"-x", d / "src", d / "out/x.iso"}; }, "not known"},
      {"UDF revision not written", oneFile,
       [](const auto& d) { return std::vector<std::string>{"-u1", "-udfver250", d / "src", d / "out/x.iso"}; },
       "UDF revision"},
      {"no target", oneFile, [](const auto& d) { return std::vector<std::string>{"-m", d / "src"}; }, "must be given"},
      {"over a CD without -m", [](const auto& d) { MakeSparse(d / "src/large.bin", 700ull << 20); },
       [](const auto& d) { return std::vector<std::string>{"-n", "-lL", d / "src", d / "out/x.iso"}; },
       "more than a CD holds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto dir = MakeTempFolder();
    ASSERT_TRUE(platform::CreateDirs(dir / "out"));
    c.setUp(dir);
    ExpectRefused(RunIsoTool(c.args(dir)), c.reason, dir / "out");
  }
}

TEST(OscdimgRefusals, AFailureKeepsAnExistingTarget) {
  auto dir = MakeTempFolder();
  PutFile(dir / "src/a;b", "1");
  PutFile(dir / "src/a_b", "2");
  PutFile(dir / "out/x.iso", "the old image");
  const IsoRun run = RunIsoTool({"-m", "-lL", dir / "src", dir / "out/x.iso"});
  EXPECT_EQ(run.exitCode, 1) << run.output;
  EXPECT_EQ(*platform::ReadFileBytes(dir / "out/x.iso"), "the old image");
  EXPECT_EQ(platform::ListDir(dir / "out")->size(), 1u);
}

TEST(OscdimgLargeFiles, FilesOver4GiBNeedUdfAndUseSeveralExtentsThere) {
  auto dir = MakeTempFolder();
  const uint64_t size = (5ull << 30) + 12345;
  const uint64_t markerAt = (4ull << 30) + (512ull << 20);
  MakeSparse(dir / "src/huge.bin", size, markerAt, "VK-MARKER-AFTER-4GIB");
  PutFile(dir / "src/small.txt", "small");
  ASSERT_TRUE(platform::CreateDirs(dir / "out"));

  ExpectRefused(RunIsoTool({"-m", "-o", "-h", "-n", "-lBIG", dir / "src", dir / "out/plain.iso"}),
                "need the UDF form", dir / "out");

  const IsoRun run = RunIsoTool({"-m", "-o", "-h", "-u1", "-udfver102", "-lBIG", dir / "src", dir / "out/udf.iso"});
  ASSERT_EQ(run.exitCode, 0) << run.output;
  ASSERT_EQ(run.LastLine(), "Done.");
  const std::string image = dir / "out/udf.iso";

  const UdfFile file = FindUdfRootFile(image, "huge.bin");
  ASSERT_TRUE(file.found);
  EXPECT_EQ(file.size, size);
  uint64_t total = 0;
  for (size_t i = 0; i < file.extents.size(); ++i) {
    const UdfExtent& e = file.extents[i];
    EXPECT_EQ(e.length >> 30, 0u) << "extent " << i << " uses the descriptor's type bits";
    if (i + 1 < file.extents.size()) {
      EXPECT_EQ(e.length % 2048, 0u);
      EXPECT_EQ(file.extents[i + 1].block, e.block + e.length / 2048) << "extents of one file lie back to back";
    }
    total += e.length;
  }
  EXPECT_GE(file.extents.size(), 6u);
  EXPECT_EQ(total, size);
  // The marker past 4 GiB lies where the allocation descriptors say.
  const uint64_t start = uint64_t{file.partitionStart} + file.extents[0].block;
  const std::string sector = ReadSectors(image, start + markerAt / 2048);
  EXPECT_EQ(sector.substr(markerAt % 2048, 20), "VK-MARKER-AFTER-4GIB");

  const std::string udf = RunTool("udfinfo '" + image + "'");
  EXPECT_NE(udf.find("numfiles=2"), std::string::npos) << udf;
  EXPECT_NE(RunTool("7zz l '" + image + "'").find(std::to_string(size)), std::string::npos);
  // The ISO 9660 side describes the file with multi-extent records that add up to its size.
  EXPECT_NE(RunTool("xorriso -indev '" + image + "' -find /huge.bin -exec lsdl 2>&1").find(std::to_string(size)),
            std::string::npos);
}

}  // namespace
}  // namespace vk::test
