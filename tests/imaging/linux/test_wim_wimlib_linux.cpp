// The library against Debian's wimlib-imagex on trees made here: many small files, a large file,
// empty files, equal contents, nested folders, Chinese names and a hard link, captured stored,
// with XPRESS, LZX and LZMS, as solid resources (.esd), appended to and split into parts, with
// and without an integrity table. What the tool lists
// the library lists; what it captured comes out the same (content, size, time). The command-line
// program is run as a process for info, extract and a foreign file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "imaging/ImagingTestSupport.h"
#include "imaging/ImageExtractor.h"
#include "imaging/WimArchive.h"
#include "imaging/linux/WimlibInfo.h"
#include "platform/Strings.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

// Writes the source tree; returns its root. The large file mixes runs the compressors shrink with
// bytes they cannot, so that stored and compressed chunks both occur.
std::string MakeSourceTree(const platform::TempFolder& temp) {
  const std::string root = temp / "source";
  auto put = [&](const std::string& rel, const std::string& bytes) {
    const std::string path = root + "/" + rel;
    EXPECT_TRUE(platform::CreateDirs(path.substr(0, path.rfind('/'))));
    WriteFileOrFail(path, bytes);
  };
  for (int folder = 0; folder < 8; ++folder) {
    for (int file = 0; file < 25; ++file) {
      put("small/f" + std::to_string(folder) + "/file" + std::to_string(file) + ".txt",
          std::string(static_cast<size_t>(file * 37 + folder), static_cast<char>('a' + file % 26)) +
              std::to_string(folder * 100 + file));
    }
  }
  std::string large;
  uint32_t state = 12345;
  for (int block = 0; block < 40; ++block) {
    for (int i = 0; i < 25000; ++i) {
      state = state * 1103515245u + 12345u;
      large += static_cast<char>(block % 2 ? (state >> 16) & 0xFF : 'A' + i % 7);
    }
  }
  put("large/大文件.bin", large);
  put("empty1", "");
  put("nested/empty2", "");
  put("nested/a/b/c/d/e/f/g/h/深.txt", "深层的文件\n");
  put("copies/one.txt", "the same content in three files\n");
  put("copies/two.txt", "the same content in three files\n");
  put("copies/子目录/three.txt", "the same content in three files\n");
  put("中文目录/说明.txt", "维卡罗\n");
  EXPECT_EQ(::link((root + "/copies/one.txt").c_str(), (root + "/copies/hardlink.txt").c_str()), 0);
  return root;
}

struct CaptureCase {
  const char* what;
  const char* file;
  const char* options;
  bool split;  // split into parts of 0.2 MiB after the capture
};

const CaptureCase kCaptureCases[] = {
    {"stored", "stored.wim", "--compress=none", false},
    {"XPRESS", "xpress.wim", "--compress=XPRESS", false},
    {"LZX", "lzx.wim", "--compress=LZX", false},
    {"solid XPRESS", "solid.wim", "--compress=XPRESS --solid --solid-compress=XPRESS", false},
    {"LZMS chunks", "lzms.wim", "--compress=LZMS", false},
    {"solid LZMS (.esd)", "solid.esd", "--solid", false},
    {"solid LZMS in small chunks", "small.esd", "--solid --solid-chunk-size=65536", false},
    {"LZX split set", "lzx.swm", "--compress=LZX", true},
};

TEST(WimAgainstWimlib, CapturedTreesListAndExtractAsTheToolMadeThem) {
  platform::TempFolder temp = MakeTempFolder();
  const std::string source = MakeSourceTree(temp);
  const wimtest::Tree want = wimtest::ReadTree(source);
  for (const CaptureCase& c : kCaptureCases) {
    SCOPED_TRACE(c.what);
    const std::string wim = temp / c.file;
    const std::string whole = c.split ? temp / "whole.wim" : wim;
    RunTool("wimlib-imagex capture '" + source + "' '" + whole + "' 'First 中文' 'The tree' " +
            c.options + " >/dev/null");
    RunTool("wimlib-imagex append '" + source + "/copies' '" + whole + "' Second >/dev/null");
    if (c.split) {
      RunTool("wimlib-imagex split '" + whole + "' '" + wim + "' 0.2 >/dev/null");
      ASSERT_TRUE(platform::FileExists(temp / "lzx2.swm"));
      ASSERT_TRUE(platform::RemoveFile(whole));
    }
    auto archive = imaging::WimArchive::Open(wim);
    ASSERT_TRUE(Succeeded(archive));
    const auto tool = WimlibInfo(wim);
    ASSERT_EQ(std::to_string((*archive)->header().imageCount), tool.at(0).at("Image Count"));
    for (const imaging::WimImageInfo& image : (*archive)->images()) {
      const auto& expected = tool.at(image.index);
      EXPECT_EQ(image.name, expected.at("Name"));
      EXPECT_EQ(std::to_string(image.totalBytes), expected.at("Total Bytes"));
      EXPECT_EQ(std::to_string(image.dirCount), expected.at("Directory Count"));
      EXPECT_EQ(std::to_string(image.fileCount), expected.at("File Count"));
      EXPECT_EQ(std::to_string(image.hardLinkBytes), expected.at("Hard Link Bytes"));
    }
    EXPECT_EQ((*archive)->images()[0].description, "The tree");

    const std::string target = temp / (std::string(c.file) + ".out");
    auto report = imaging::ExtractImage(**archive, 1, target, nullptr);
    ASSERT_TRUE(Succeeded(report));
    EXPECT_EQ(wimtest::TreeDifference(want, wimtest::ReadTree(target)), "");
    EXPECT_EQ(report->hardLinks, 1u);
    struct stat one {}, link {};
    ASSERT_EQ(::stat((target + "/copies/one.txt").c_str(), &one), 0);
    ASSERT_EQ(::stat((target + "/copies/hardlink.txt").c_str(), &link), 0);
    EXPECT_EQ(one.st_ino, link.st_ino);

    // The appended image shares its blobs with the first.
    const std::string second = temp / (std::string(c.file) + ".second");
    ASSERT_TRUE(Succeeded(imaging::ExtractImage(**archive, 2, second, nullptr)));
    EXPECT_EQ(wimtest::TreeDifference(wimtest::ReadTree(source + "/copies"), wimtest::ReadTree(second)), "");
  }
}

// Symbolic links come out with the targets the reference tool gives them: relative ones as they
// were, absolute ones inside the tree under the target folder, absolute ones outside as they were.
TEST(WimAgainstWimlib, SymbolicLinksGetTheTargetsTheToolGivesThem) {
  platform::TempFolder temp = MakeTempFolder();
  const std::string source = temp / "links";
  ASSERT_TRUE(platform::CreateDirs(source + "/dir"));
  WriteFileOrFail(source + "/dir/file.txt", "linked\n");
  const std::pair<std::string, std::string> links[] = {
      {"relative", "dir/file.txt"}, {"inside", source + "/dir"}, {"outside", "/usr/share"},
      {"dangling", "../nowhere"}};
  for (const auto& [name, target] : links) {
    ASSERT_EQ(::symlink(target.c_str(), (source + "/" + name).c_str()), 0) << name;
  }
  for (const char* options : {"--compress=LZX", "--solid"}) {
    SCOPED_TRACE(options);
    const std::string wim = temp / "links.wim";
    (void)platform::RemoveFile(wim);
    RunTool("wimlib-imagex capture '" + source + "' '" + wim + "' Links " + options + " >/dev/null");
    const std::string ours = temp / (std::string("ours") + options);
    const std::string theirs = temp / (std::string("theirs") + options);
    auto archive = imaging::WimArchive::Open(wim);
    ASSERT_TRUE(Succeeded(archive));
    auto report = imaging::ExtractImage(**archive, 1, ours, nullptr);
    ASSERT_TRUE(Succeeded(report));
    EXPECT_EQ(report->links, 4u);
    EXPECT_EQ(report->reparsePointsLeftOut.count, 0u) << report->LeftOutText();
    ASSERT_TRUE(platform::CreateNewDir(theirs));
    RunTool("wimlib-imagex apply '" + wim + "' 1 '" + theirs + "' >/dev/null");
    for (const auto& [name, target] : links) {
      char mine[4096] = {};
      char tool[4096] = {};
      ASSERT_GT(::readlink((ours + "/" + name).c_str(), mine, sizeof mine - 1), 0) << name;
      ASSERT_GT(::readlink((theirs + "/" + name).c_str(), tool, sizeof tool - 1), 0) << name;
      std::string expected = tool;
      if (expected.rfind(theirs, 0) == 0) expected = ours + expected.substr(theirs.size());
      EXPECT_EQ(std::string(mine), expected) << name;
    }
    EXPECT_EQ(platform::ReadFileBytes(ours + "/relative").value_or(""), "linked\n");
  }
}

TEST(WimAgainstWimlib, CommandLineShowsWindowsFactsExtractsAndRefusesForeignFiles) {
  platform::TempFolder temp = MakeTempFolder();
  const std::string source = temp / "tree";
  ASSERT_TRUE(platform::CreateDirs(source + "/Windows"));
  WriteFileOrFail(source + "/Windows/notepad.exe", std::string(5000, 'N'));
  const std::string wim = temp / "install.wim";
  RunTool("wimlib-imagex capture '" + source + "' '" + wim + "' 'Windows 10 Pro' 'Pro edition' " +
          "--compress=LZX >/dev/null");
  RunTool("wimlib-imagex info '" + wim + "' 1 --image-property WINDOWS/ARCH=9 " +
          "--image-property WINDOWS/VERSION/MAJOR=10 --image-property WINDOWS/VERSION/MINOR=0 " +
          "--image-property WINDOWS/VERSION/BUILD=19041 --image-property WINDOWS/EDITIONID=Professional " +
          "--image-property WINDOWS/INSTALLATIONTYPE=Client " +
          "--image-property WINDOWS/LANGUAGES/DEFAULT=zh-CN >/dev/null");

  auto info = RunCli({"wim", "info", wim, "1"});
  ASSERT_TRUE(Succeeded(info));
  EXPECT_EQ(info->exitCode, 0u) << info->bytes;
  for (const char* line : {"Images:            1", "Name:              Windows 10 Pro",
                           "Description:       Pro edition", "Total bytes:       5000",
                           "Architecture:      x86_64", "Version:           10.0.19041",
                           "Edition:           Professional", "Installation type: Client",
                           "Default language:  zh-CN"}) {
    EXPECT_NE(info->bytes.find(line), std::string::npos) << line << "\n" << info->bytes;
  }

  const std::string target = temp / "applied";
  auto extract = RunCli({"wim", "extract", wim, "1", target});
  ASSERT_TRUE(Succeeded(extract));
  EXPECT_EQ(extract->exitCode, 0u) << extract->bytes;
  EXPECT_NE(extract->bytes.find("[100%] extracting image 1"), std::string::npos) << extract->bytes;
  EXPECT_EQ(platform::ReadFileBytes(target + "/Windows/notepad.exe").value_or(""), std::string(5000, 'N'));

  // An .esd file (one solid LZMS resource) with an integrity table: info says so, --check
  // verifies it, extract --check writes the tree.
  const std::string esd = temp / "solid.esd";
  RunTool("wimlib-imagex capture '" + source + "' '" + esd + "' Solid --solid --check >/dev/null");
  auto checkedInfo = RunCli({"wim", "info", esd, "--check"});
  ASSERT_TRUE(Succeeded(checkedInfo));
  EXPECT_EQ(checkedInfo->exitCode, 0u) << checkedInfo->bytes;
  EXPECT_NE(checkedInfo->bytes.find("Compression:       LZMS"), std::string::npos) << checkedInfo->bytes;
  EXPECT_NE(checkedInfo->bytes.find("Integrity table:   present, verified"), std::string::npos)
      << checkedInfo->bytes;
  auto plainInfo = RunCli({"wim", "info", wim});
  ASSERT_TRUE(Succeeded(plainInfo));
  EXPECT_NE(plainInfo->bytes.find("Integrity table:   none"), std::string::npos) << plainInfo->bytes;
  const std::string fromEsd = temp / "from-esd";
  auto esdExtract = RunCli({"wim", "extract", esd, "1", fromEsd, "--check"});
  ASSERT_TRUE(Succeeded(esdExtract));
  EXPECT_EQ(esdExtract->exitCode, 0u) << esdExtract->bytes;
  EXPECT_EQ(platform::ReadFileBytes(fromEsd + "/Windows/notepad.exe").value_or(""), std::string(5000, 'N'));

  // A file that is no WIM, and the .esd with one byte of its data changed, checked: exit 1 with
  // the reason, no folder made.
  WriteFileOrFail(temp / "foreign.wim", std::string(4096, 'x'));
  auto esdBytes = platform::ReadFileBytes(esd);
  ASSERT_TRUE(esdBytes);
  std::string flipped = *esdBytes;
  flipped[300] ^= 0x01;  // inside the solid resource, after the 208-byte header
  WriteFileOrFail(temp / "flipped.esd", flipped);
  const std::pair<std::string, std::string> refusals[] = {
      {temp / "foreign.wim", "not a WIM file"},
      {temp / "flipped.esd", "fails its integrity check: chunk 1 of 1"},
  };
  for (const auto& [file, reason] : refusals) {
    SCOPED_TRACE(file);
    auto refused = RunCli({"wim", "extract", file, "1", temp / "refused", "--check"});
    ASSERT_TRUE(Succeeded(refused));
    EXPECT_EQ(refused->exitCode, 1u);
    EXPECT_NE(refused->bytes.find(reason), std::string::npos) << refused->bytes;
    EXPECT_FALSE(platform::PathExists(temp / "refused"));
  }
}

}  // namespace
}  // namespace vk::test
