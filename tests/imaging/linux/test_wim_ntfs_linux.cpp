// The NTFS fixture on Linux: the hard link and both links are made (as POSIX links, the same
// targets as the reference tool's apply gives them), while streams, short names and security
// descriptors, which Linux file systems have no place for, are each reported with that reason.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "imaging/ImageExtractor.h"
#include "imaging/WimArchive.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

TEST(WimNtfsLinux, LinksAreMadeAndWhatLinuxCannotKeepIsReported) {
  const std::string wim = FixturesDir() + "imaging/ntfs.wim";
  auto archive = imaging::WimArchive::Open(wim);
  ASSERT_TRUE(Succeeded(archive));
  platform::TempFolder temp = MakeTempFolder();
  const std::string ours = temp / "ours";
  auto report = imaging::ExtractImage(**archive, 1, ours, nullptr);
  ASSERT_TRUE(Succeeded(report));
  SCOPED_TRACE(report->LeftOutText());

  struct stat a {
  }, b{};
  ASSERT_EQ(::stat((ours + "/target.txt").c_str(), &a), 0);
  ASSERT_EQ(::stat((ours + "/hard.txt").c_str(), &b), 0);
  EXPECT_EQ(a.st_ino, b.st_ino);
  EXPECT_EQ(report->hardLinks, 1u);

  EXPECT_EQ(report->links, 2u);
  const std::string theirs = temp / "theirs";
  ASSERT_TRUE(platform::CreateNewDir(theirs));
  RunTool("wimlib-imagex apply '" + wim + "' 1 '" + theirs + "' >/dev/null 2>&1");
  for (const char* name : {"rel.lnk", "junction"}) {
    char mine[4096] = {};
    char tool[4096] = {};
    ASSERT_GT(::readlink((ours + "/" + name).c_str(), mine, sizeof mine - 1), 0) << name;
    ASSERT_GT(::readlink((theirs + "/" + name).c_str(), tool, sizeof tool - 1), 0) << name;
    std::string expected = tool;
    if (expected.rfind(theirs, 0) == 0) expected = ours + expected.substr(theirs.size());
    EXPECT_EQ(std::string(mine), expected) << name;
  }

  struct Kind {
    const imaging::LeftOut& left;
    uint64_t written;
    uint64_t count;
    const char* reason;
  };
  const Kind kinds[] = {
      {report->namedStreamsLeftOut, report->namedStreams, 3, "keep no alternate data streams"},
      {report->shortNamesLeftOut, report->shortNames, 1, "keep no short names"},
      // Every entry but the second name of the linked file.
      {report->securityLeftOut, report->securityDescriptors, 9, "no Windows security descriptors"},
  };
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.reason);
    EXPECT_EQ(k.written, 0u);
    EXPECT_EQ(k.left.count, k.count);
    EXPECT_NE(k.left.reason.find(k.reason), std::string::npos) << k.left.reason;
  }
  EXPECT_EQ(report->shortNamesLeftOut.examples,
            std::vector<std::string>{"LongFileName.text (LONGFI~1.TEX)"});
}

}  // namespace
}  // namespace vk::test
