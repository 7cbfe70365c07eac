// The NTFS fixture (make-fixtures.sh: streams on a file and a folder, a hard link, a relative
// symbolic link, a junction, a short name, security descriptors) extracted on this system. The
// data and times always come out as captured; each of the rest is either written or counted as
// left out with the system's reason, and what is left out leaves nothing behind (no stray
// "file:stream" file, no half-made link). The per-system files (linux/, win32/) check what each
// system writes.
#include <gtest/gtest.h>

#include "imaging/ImageExtractor.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/WimArchive.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

std::string NtfsFixture() {
  return FixturesDir() + "imaging" + platform::PathDelim() + "ntfs.wim";
}

struct NtfsFile {
  const char* path;
  const char* bytes;
  int64_t writeTimeNs;
};

const NtfsFile kNtfsFiles[] = {
    {"dir/inner.txt", "inner\n", 1700001000'000000000LL},
    {"streams.txt", "main data\n", 1700001100'000000000LL},
    {"target.txt", "hello\n", 1700001200'000000000LL},
    {"hard.txt", "hello\n", 1700001200'000000000LL},
    {"LongFileName.text", "long\n", 1700001400'000000000LL},
    {"secured.txt", "secured\n", 1700001500'000000000LL},
};

TEST(WimNtfsFixture, DataComesOutAndTheRestIsWrittenOrReportedWithItsReason) {
  auto archive = imaging::WimArchive::Open(NtfsFixture());
  ASSERT_TRUE(Succeeded(archive));
  platform::TempFolder temp = MakeTempFolder();
  const std::string out = temp / "out";
  auto report = imaging::ExtractImage(**archive, 1, out, nullptr);
  ASSERT_TRUE(Succeeded(report));
  const std::string leftOut = report->LeftOutText();
  SCOPED_TRACE(leftOut);

  for (const NtfsFile& f : kNtfsFiles) {
    SCOPED_TRACE(f.path);
    std::string path = out + platform::PathDelim() + f.path;
    for (char& c : path) {
      if (c == '/') c = platform::PathDelim();
    }
    EXPECT_EQ(platform::ReadFileBytes(path).value_or("<missing>"), f.bytes);
    auto time = platform::FileWriteTime(path);
    ASSERT_TRUE(Succeeded(time));
    EXPECT_EQ(wimtest::Steps100ns(*time), f.writeTimeNs / 100);
  }
  EXPECT_EQ(report->files, 5u);  // hard.txt and target.txt are one file
  EXPECT_EQ(report->folders, 1u);
  EXPECT_EQ(report->hardLinks + report->hardLinksCopied.count, 1u);

  // Three streams: "alt" and "empty" on streams.txt, "folderstream" on dir.
  EXPECT_EQ(report->namedStreams + report->namedStreamsLeftOut.count, 3u);
  // Two links: rel.lnk and junction. One left out is not there at all.
  EXPECT_EQ(report->links + report->reparsePointsLeftOut.count, 2u);
  if (report->reparsePointsLeftOut.count == 2) {
    EXPECT_FALSE(platform::PathExists(out + platform::PathDelim() + "rel.lnk"));
    EXPECT_FALSE(platform::PathExists(out + platform::PathDelim() + "junction"));
  }
  EXPECT_EQ(report->shortNames + report->shortNamesLeftOut.count, 1u);
  // Every entry has a descriptor: the root, dir, dir/inner.txt, the one file behind the two
  // hard-linked names, LongFileName.text, secured.txt, streams.txt and each link that was made.
  EXPECT_EQ(report->securityDescriptors + report->securityLeftOut.count, 7u + report->links);

  // Whatever was left out has its reason and its paths; nothing stray is in the folders.
  for (const imaging::LeftOut* left :
       {&report->namedStreamsLeftOut, &report->reparsePointsLeftOut, &report->shortNamesLeftOut,
        &report->securityLeftOut, &report->hardLinksCopied}) {
    if (left->count == 0) continue;
    EXPECT_FALSE(left->reason.empty());
    EXPECT_EQ(left->examples.size(), std::min<uint64_t>(left->count, 3));
    EXPECT_NE(leftOut.find(left->reason), std::string::npos);
  }
  for (const std::string& folder : {out, out + platform::PathDelim() + "dir"}) {
    auto entries = platform::ListDir(folder);
    ASSERT_TRUE(Succeeded(entries));
    for (const platform::DirEntry& e : *entries) {
      EXPECT_EQ(e.name.find(':'), std::string::npos) << "a stream became a file: " << e.name;
    }
  }
}

}  // namespace
}  // namespace vk::test
