// The writing side of the library against Debian's wimlib-imagex: trees captured, appended,
// renamed, deleted and optimized by the library at each compression pass `wimlib-imagex verify`,
// apply with `wimlib-imagex apply` to the source tree (content, size, time), show their names in
// `wimlib-imagex info`, and come out of the library's own reader the same. Failures half-way
// leave no new file or the old file valid; bad input is refused with the file unchanged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>

#include "imaging/ImageExtractor.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/WimArchive.h"
#include "imaging/linux/WimlibInfo.h"
#include "imaging/WimCapture.h"
#include "imaging/WimEdit.h"
#include "imaging/WimVerify.h"
#include "platform/Strings.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

// Creates the parent folders first; `rel` uses '/', and since the joined path contains at least
// one, rfind finds a parent. A failed ASSERT returns from this helper only, and the caller goes on
// with the failure recorded.
void PutInTree(const std::string& root, const std::string& rel, const std::string& bytes) {
  const std::string path = root + "/" + rel;
  ASSERT_TRUE(platform::CreateDirs(path.substr(0, path.rfind('/'))));
  WriteFileOrFail(path, bytes);
}

// A linear congruential generator, so the same arguments give the same bytes and another seed
// gives another blob. Compressible output has only the letters 'a' to 'e': with seed 1 the first
// state is 1103527590, its top three bits are 2, and (0 + 2) % 5 gives 'c'. Otherwise bits 16 to
// 23 of the state are taken, here 0xC6, because the low bits of such a generator repeat after
// short periods.
std::string BytePattern(size_t n, uint32_t seed, bool compressible) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    s[i] = compressible ? static_cast<char>('a' + (i / 7 + (seed >> 29)) % 5)
                        : static_cast<char>(seed >> 16);
  }
  return s;
}

// The source tree: Chinese names, empty files, equal contents, nested folders, a file larger than
// many chunks (compressible and not), and a hard link.
std::string MakeWriterTree(const platform::TempFolder& temp, const std::string& name) {
  const std::string root = temp / name;
  PutInTree(root, "readme.txt", "velkaro capture\n");
  PutInTree(root, "中文目录/说明文件.txt", "维卡罗的文件\n");
  PutInTree(root, "中文目录/空.dat", "");
  PutInTree(root, "empty", "");
  PutInTree(root, "a/b/c/d/e/deep.txt", "deep\n");
  PutInTree(root, "same/one.txt", "equal contents in three files\n");
  PutInTree(root, "same/two.txt", "equal contents in three files\n");
  PutInTree(root, "same/子/three.txt", "equal contents in three files\n");
  // One file of 500000 bytes, so a single blob holds both the part that shrinks and the part that
  // does not.
  PutInTree(root, "large/大.bin", BytePattern(300000, 1, true) + BytePattern(200000, 2, false));
  // BothApplyAs looks for exactly these two names at the top of the tree. The check is an EXPECT
  // because ASSERT cannot be used in a function that returns a value.
  EXPECT_EQ(::link((root + "/readme.txt").c_str(), (root + "/hard.txt").c_str()), 0);
  ::sync();
  return root;
}

// wimlib-imagex verify's verdict (it exits non-zero for a damaged file, which RunTool reports).
void ToolVerifies(const std::string& wim) {
  // The error stream is folded in so that the verdict is found whichever stream the tool prints it
  // on.
  const std::string out = RunTool("wimlib-imagex verify '" + wim + "' 2>&1");
  EXPECT_NE(out.find("successfully verified"), std::string::npos) << out;
}

// Applies image `index` with wimlib and with the library, and compares both with `source`.
void BothApplyAs(const platform::TempFolder& temp, const std::string& wim, uint32_t index,
                 const std::string& source, const std::string& tag) {
  // The expected tree is read from disk at each call, so `source` must still be as it was when
  // captured. `tag` names both output folders and has to differ between calls that share a
  // temporary folder.
  const wimtest::Tree want = wimtest::ReadTree(source);
  const std::string theirs = temp / (tag + ".wimlib");
  RunTool("wimlib-imagex apply '" + wim + "' " + std::to_string(index) + " '" + theirs + "' >/dev/null");
  EXPECT_EQ(wimtest::TreeDifference(want, wimtest::ReadTree(theirs)), "") << "wimlib, " << tag;
  struct stat one {}, two {};
  ASSERT_EQ(::stat((theirs + "/readme.txt").c_str(), &one), 0);
  ASSERT_EQ(::stat((theirs + "/hard.txt").c_str(), &two), 0);
  // TreeDifference compares content and times but not inodes, so two separate equal files would
  // pass it; only the inode numbers show that both names are one file.
  EXPECT_EQ(one.st_ino, two.st_ino) << "the hard link was not kept";

  auto archive = imaging::WimArchive::Open(wim);
  ASSERT_TRUE(Succeeded(archive));
  const std::string ours = temp / (tag + ".own");
  auto report = imaging::ExtractImage(**archive, index, ours, nullptr);
  ASSERT_TRUE(Succeeded(report));
  EXPECT_EQ(wimtest::TreeDifference(want, wimtest::ReadTree(ours)), "") << "own reader, " << tag;
}

// `compression` serves twice, as the text wimlib-imagex must print and as the test's name suffix,
// so it may hold only characters GoogleTest accepts in names.
struct WriteCase {
  const char* compression;
  imaging::Compression format;
  bool integrity;
};

class WimWriterAgainstWimlib : public ::testing::TestWithParam<WriteCase> {};

// One WIM file goes through the whole sequence, and each step starts from what the one before
// left. The order matters for the image numbers: the second tree is image 2 until image 1 is
// deleted, then it is image 1.
TEST_P(WimWriterAgainstWimlib, CaptureAppendRenameDeleteOptimize) {
  const WriteCase c = GetParam();
  auto temp = MakeTempFolder();
  const std::string first = MakeWriterTree(temp, "first");
  const std::string wim = temp / "image.wim";

  imaging::CaptureOptions options;
  options.name = "第一 image";
  options.description = "The first tree";
  options.compression = c.format;
  options.integrity = c.integrity;
  auto captured = imaging::CaptureImage(first, wim, options, nullptr);
  ASSERT_TRUE(Succeeded(captured));
  EXPECT_EQ(captured->imageIndex, 1u);
  EXPECT_EQ(captured->hardLinks, 1u);
  ToolVerifies(wim);
  auto info = WimlibInfo(wim);
  EXPECT_EQ(info[0]["Compression"], c.format == imaging::Compression::None ? "None" : c.compression);
  EXPECT_EQ(info[1]["Name"], "第一 image");
  EXPECT_EQ(info[1]["Description"], "The first tree");
  BothApplyAs(temp, wim, 1, first, "first");

  // A second tree, mostly the first: only what changed is stored again.
  const std::string second = temp / "second";
  // `cp -a` keeps the times, which the tree comparison checks, and the hard link between
  // readme.txt and hard.txt, which BothApplyAs checks in the second tree as well.
  RunTool("cp -a '" + first + "' '" + second + "'");
  const std::string changed = BytePattern(40000, 9, false);
  PutInTree(second, "new/新文件.bin", changed);
  PutInTree(second, "readme.txt", "velkaro capture, changed\n");
  auto sizeBefore = platform::FileSize(wim);
  ASSERT_TRUE(sizeBefore);
  // The options are reused, so compression and integrity stay those of the existing file; an
  // append with another compression is refused, as the bad-input test shows.
  options.append = true;
  options.name = "Second";
  options.description = "";
  auto appended = imaging::CaptureImage(second, wim, options, nullptr);
  ASSERT_TRUE(Succeeded(appended));
  EXPECT_EQ(appended->imageIndex, 2u);
  // The count is of source bytes before compression: 40000 + 25 = 40025 in each of the three
  // cases. The changed text counts once although two linked names carry it.
  EXPECT_EQ(appended->newBytes, changed.size() + std::string("velkaro capture, changed\n").size());
  // The growth allowed below is 40000 + 24000 = 64000 bytes. Storing large/大.bin again would break
  // it at each compression, since 200000 of its bytes do not shrink.
  auto sizeAfter = platform::FileSize(wim);
  ASSERT_TRUE(sizeAfter);
  // The new data, the new image's metadata and the new tables; never the old data again.
  EXPECT_LT(*sizeAfter - *sizeBefore, changed.size() + 24000) << *sizeBefore << " -> " << *sizeAfter;
  ToolVerifies(wim);
  info = WimlibInfo(wim);
  EXPECT_EQ(info[0]["Image Count"], "2");
  EXPECT_EQ(info[2]["Name"], "Second");
  // Image 1 is applied again because the append rewrote the tables that lead to its data.
  BothApplyAs(temp, wim, 1, first, "first-again");
  BothApplyAs(temp, wim, 2, second, "second");

  ASSERT_TRUE(Succeeded(imaging::SetImageInfo(wim, 2, "第二 renamed", "说明 described")));
  info = WimlibInfo(wim);
  EXPECT_EQ(info[2]["Name"], "第二 renamed");
  EXPECT_EQ(info[2]["Description"], "说明 described");
  ToolVerifies(wim);

  ASSERT_TRUE(Succeeded(imaging::DeleteImage(wim, 1)));
  ToolVerifies(wim);
  info = WimlibInfo(wim);
  EXPECT_EQ(info[0]["Image Count"], "1");
  EXPECT_EQ(info[1]["Name"], "第二 renamed");
  // Most of this tree's data was stored by the capture of the deleted image, so the delete must
  // keep the blobs that the remaining image still refers to.
  BothApplyAs(temp, wim, 1, second, "after-delete");

  // Taken after the delete, so the difference measures the optimizing alone.
  auto beforeOptimize = platform::FileSize(wim);
  auto optimized = imaging::OptimizeWim(wim, nullptr);
  ASSERT_TRUE(Succeeded(optimized));
  auto afterOptimize = platform::FileSize(wim);
  ASSERT_TRUE(beforeOptimize && afterOptimize);
  // The deleted image's metadata, its own file data and three generations of tables go.
  EXPECT_LT(*afterOptimize, *beforeOptimize);
  ToolVerifies(wim);
  BothApplyAs(temp, wim, 1, second, "after-optimize");
  auto verified = imaging::VerifyWim(wim, nullptr);
  ASSERT_TRUE(Succeeded(verified));
  // The table must have been kept up through append, rename, delete and optimize where it was
  // asked for, and must not have appeared where it was not.
  EXPECT_EQ(verified->hadIntegrityTable, c.integrity);
  EXPECT_EQ(verified->images, 1u);
  // Only temporary files of this test's own folder could be left over: there must be none.
  auto entries = platform::ListDir(temp.path());
  ASSERT_TRUE(entries);
  // The WIM file lies directly in this folder, so a partial file written beside it would be in the
  // list.
  for (const auto& e : *entries) EXPECT_EQ(e.name.find(".partial-"), std::string::npos) << e.name;
}

// XPRESS runs with an integrity table and the other two without, so both ways of writing are
// covered without the full cross product.
INSTANTIATE_TEST_SUITE_P(
    Compressions, WimWriterAgainstWimlib,
    ::testing::Values(WriteCase{"None", imaging::Compression::None, false},
                      WriteCase{"XPRESS", imaging::Compression::Xpress, true},
                      WriteCase{"LZX", imaging::Compression::Lzx, false}),
    [](const auto& info) { return std::string(info.param.compression); });

TEST(WimWriterLinks, SymbolicLinksApplyWithTheTargetsTheToolGives) {
  auto temp = MakeTempFolder();
  const std::string root = temp / "links";
  PutInTree(root, "dir/file.txt", "linked\n");
  ASSERT_EQ(::symlink("dir/file.txt", (root + "/relative").c_str()), 0);
  // This target is an absolute path inside the captured tree, the one kind of the three that has
  // to change when the image is applied elsewhere.
  ASSERT_EQ(::symlink((root + "/dir").c_str(), (root + "/inside").c_str()), 0);
  ASSERT_EQ(::symlink("/etc/hostname", (root + "/outside").c_str()), 0);
  imaging::CaptureOptions options;
  options.name = "Links";
  options.compression = imaging::Compression::Xpress;
  const std::string wim = temp / "links.wim";
  auto captured = imaging::CaptureImage(root, wim, options, nullptr);
  ASSERT_TRUE(Succeeded(captured));
  EXPECT_EQ(captured->links, 3u);
  ToolVerifies(wim);
  const std::string out = temp / "applied";
  RunTool("wimlib-imagex apply '" + wim + "' 1 '" + out + "' >/dev/null");
  // readlink writes no terminating NUL, so the text is cut to the returned length. A failure
  // becomes a text that matches none of the expected targets, and the remaining checks still run.
  auto target = [](const std::string& link) {
    std::string buffer(4096, '\0');
    const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    return n < 0 ? std::string("(not a link)") : buffer.substr(0, static_cast<size_t>(n));
  };
  EXPECT_EQ(target(out + "/relative"), "dir/file.txt");
  // A link into the captured tree leads into the applied tree; one outside it is kept.
  EXPECT_EQ(target(out + "/inside"), platform::ResolvedPath(out) + "/dir");
  // Only the link's text is read, so the target need not exist on the machine.
  EXPECT_EQ(target(out + "/outside"), "/etc/hostname");
}

// Removes every file below `root` (files already open stay readable through their handles).
void RemoveTreeFiles(const std::string& root) { RunTool("find '" + root + "' -type f -delete"); }

TEST(WimWriterFailures, AFailureHalfWayLeavesNoNewFileAndTheOldFileValid) {
  auto temp = MakeTempFolder();
  const std::string source = temp / "source";
  // Two seeds make two distinct blobs of 1048576 bytes each, so there is still a file to read
  // after the first progress report.
  PutInTree(source, "a.bin", BytePattern(1 << 20, 4, false));
  PutInTree(source, "b.bin", BytePattern(1 << 20, 5, false));
  imaging::CaptureOptions options;
  options.name = "Half";
  options.compression = imaging::Compression::Xpress;
  options.threads = 1;
  const std::string wim = temp / "new.wim";
  // The files vanish once the capture is under way: the next one cannot be read.
  bool removed = false;
  // The progress callback is the way into the running capture. It is called repeatedly, and
  // `removed` limits the deletion to the first call.
  auto failed = imaging::CaptureImage(source, wim, options, [&](uint64_t, uint64_t) {
    if (!removed) RemoveTreeFiles(source);
    removed = true;
  });
  // Proves that the callback ran, so the failure checked next did not come before any progress was
  // made.
  ASSERT_TRUE(removed);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().text.find("cannot read"), std::string::npos) << failed.error().text;
  auto left = platform::ListDir(temp.path());
  ASSERT_TRUE(left);
  // The deletion takes files only, so the emptied source folder remains and is the one entry
  // allowed; new.wim or a temporary file would show up here.
  for (const auto& e : *left) EXPECT_TRUE(e.name == "source") << "left behind: " << e.name;

  // The same during an append: the old file is as it was and still verifies.
  PutInTree(source, "a.bin", BytePattern(1 << 20, 4, false));
  PutInTree(source, "b.bin", BytePattern(1 << 20, 5, false));
  ASSERT_TRUE(Succeeded(imaging::CaptureImage(source, wim, options, nullptr)));
  auto oldBytes = platform::ReadFileBytes(wim);
  ASSERT_TRUE(oldBytes);
  // The contents of a.bin and b.bin are in the WIM file already. These two are new, so the append
  // has data to store and fails while doing it.
  PutInTree(source, "c.bin", BytePattern(1 << 20, 6, false));
  PutInTree(source, "d.bin", BytePattern(1 << 20, 7, false));
  options.append = true;
  options.name = "Appended";
  // Without this reset the second callback would delete nothing and the append would succeed.
  removed = false;
  failed = imaging::CaptureImage(source, wim, options, [&](uint64_t, uint64_t) {
    if (!removed) RemoveTreeFiles(source);
    removed = true;
  });
  ASSERT_FALSE(failed);
  auto nowBytes = platform::ReadFileBytes(wim);
  ASSERT_TRUE(nowBytes);
  // Comparing inside EXPECT_TRUE keeps megabytes of binary data out of the failure message.
  EXPECT_TRUE(*nowBytes == *oldBytes) << "the failed append changed the file";
  ToolVerifies(wim);
}

// The cases run one after another on the same file with its single image "One". Each relies on the
// earlier ones having changed nothing, which is why the bytes are compared after every run and not
// once at the end.
TEST(WimWriterFailures, BadInputIsRefusedWithTheFileUnchanged) {
  auto temp = MakeTempFolder();
  const std::string source = temp / "source";
  PutInTree(source, "file.txt", "content\n");
  const std::string wim = temp / "x.wim";
  imaging::CaptureOptions options;
  options.name = "One";
  options.compression = imaging::Compression::Lzx;
  ASSERT_TRUE(Succeeded(imaging::CaptureImage(source, wim, options, nullptr)));
  auto original = platform::ReadFileBytes(wim);
  ASSERT_TRUE(original);

  // `reason` is a part of the message the program must print, so a refusal for some other cause
  // does not pass.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a capture onto an existing file", {"wim", "capture", source, wim, "Two"}, "already exists"},
      {"an append with another compression",
       {"wim", "capture", source, wim, "Two", "--append", "--compress", "xpress"}, "same compression"},
      {"an append with a name the file has", {"wim", "capture", source, wim, "One", "--append"}, "already has"},
      {"a missing folder", {"wim", "capture", temp / "none", wim, "Two", "--append"}, "not a folder"},
      {"deleting an image the file lacks", {"wim", "delete", wim, "2"}, "no image 2"},
      {"renaming to an empty name", {"wim", "rename", wim, "1", ""}, "needs a name"},
  };
  for (const Case& c : cases) {
    auto run = RunCli(c.args);
    ASSERT_TRUE(run) << c.what;
    EXPECT_EQ(run->exitCode, 1u) << c.what << ": " << run->bytes;
    EXPECT_NE(run->bytes.find(c.reason), std::string::npos) << c.what << ": " << run->bytes;
    auto now = platform::ReadFileBytes(wim);
    ASSERT_TRUE(now);
    EXPECT_TRUE(*now == *original) << c.what << " changed the file";
  }
  // LZMS is refused, not written under a false claim: no file at all.
  auto lzms = RunCli({"wim", "capture", source, temp / "lzms.wim", "L", "--compress", "lzms"});
  ASSERT_TRUE(lzms);
  // The exit code alone could come from another error; the message must name LZMS, and the path
  // must not exist afterwards.
  EXPECT_EQ(lzms->exitCode, 1u);
  EXPECT_NE(lzms->bytes.find("LZMS"), std::string::npos) << lzms->bytes;
  EXPECT_FALSE(platform::PathExists(temp / "lzms.wim"));
}

TEST(WimWriterCommandLine, CaptureAppendVerifyDeleteOptimizeAsAProcess) {
  auto temp = MakeTempFolder();
  const std::string source = MakeWriterTree(temp, "source");
  const std::string wim = temp / "cli.wim";
  auto capture = RunCli({"wim", "capture", source, wim, "命令行", "说明", "--compress=xpress", "--check"});
  ASSERT_TRUE(capture);
  ASSERT_EQ(capture->exitCode, 0u) << capture->bytes;
  EXPECT_NE(capture->bytes.find("100%"), std::string::npos) << capture->bytes;
  // Neither --compress nor --check is given here, yet the verify below must still report an
  // integrity table, so the append has to carry on the one the file was captured with.
  auto append = RunCli({"wim", "capture", source + "/中文目录", wim, "Part", "--append"});
  ASSERT_TRUE(append);
  ASSERT_EQ(append->exitCode, 0u) << append->bytes;
  auto verify = RunCli({"wim", "verify", wim});
  ASSERT_TRUE(verify);
  EXPECT_EQ(verify->exitCode, 0u) << verify->bytes;
  EXPECT_NE(verify->bytes.find("integrity table verified"), std::string::npos) << verify->bytes;
  ToolVerifies(wim);
  // Removing the last image leaves the first at index 1, where its name and tree are checked after
  // the optimize.
  auto del = RunCli({"wim", "delete", wim, "2"});
  ASSERT_TRUE(del);
  EXPECT_EQ(del->exitCode, 0u) << del->bytes;
  auto optimize = RunCli({"wim", "optimize", wim});
  ASSERT_TRUE(optimize);
  EXPECT_EQ(optimize->exitCode, 0u) << optimize->bytes;
  ToolVerifies(wim);
  EXPECT_EQ(WimlibInfo(wim)[1]["Name"], "命令行");
  BothApplyAs(temp, wim, 1, source, "cli");

  // A damaged blob is found by verify: one byte in the middle of the largest blob's resource.
  uint64_t flipAt = 0;
  {
    // The block closes the archive before the file is rewritten; only the number flipAt leaves it,
    // not the pointers into the archive's tables.
    auto archive = imaging::WimArchive::Open(wim);
    ASSERT_TRUE(Succeeded(archive));
    const imaging::BlobLocation* largest = nullptr;
    // The size compared is the uncompressed one, and of equal sizes the first blob wins. Taking
    // the largest keeps empty or tiny blobs out of the choice.
    for (const auto& b : (*archive)->blobs().blobs) {
      if (largest == nullptr || b.size > largest->size) largest = &b;
    }
    ASSERT_NE(largest, nullptr);
    const auto& r = (*archive)->blobs().resources[largest->resource];
    // The position is counted in stored bytes: a resource at offset 1000 taking 400 bytes in the
    // file would be hit at 1200.
    flipAt = r.offset + r.sizeInWim / 2;
  }
  auto bytes = platform::ReadFileBytes(wim);
  ASSERT_TRUE(bytes);
  (*bytes)[flipAt] ^= 0x01;
  WriteFileOrFail(wim, *bytes);
  auto damaged = RunCli({"wim", "verify", wim});
  ASSERT_TRUE(damaged);
  // Only the exit code is checked, because the changed byte may be reported through the integrity
  // table or through the blob's own hash.
  EXPECT_EQ(damaged->exitCode, 1u) << damaged->bytes;
}

}  // namespace
}  // namespace vk::test
