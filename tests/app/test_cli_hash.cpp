// velkaro hash, run as a process of the same build on real files: its lines and its exit status.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/FileSystem.h"
#include "support/CliProgram.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

// Lines of the fingerprints (standard output) apart from the error lines (standard error): the
// two streams share one pipe, so only the order within each is defined.
struct SplitLines {
  std::vector<std::string> hashes, errors;
};

SplitLines Split(const std::string& output) {
  SplitLines out;
  for (const std::string& line : test::OutputLines(output))
    (line.rfind("velkaro hash: ", 0) == 0 ? out.errors : out.hashes).push_back(line);
  return out;
}

}  // namespace

TEST(CliHash, PrintsTheFingerprintOfEachFile) {
  ASSERT_TRUE(platform::FileExists(test::CliProgram())) << test::CliProgram();
  auto folder = test::MakeTempFolder();
  // Files below 64 KiB are fingerprinted whole: their fingerprint is their plain MD5.
  const std::string abc = folder / "abc.txt";
  const std::string empty = folder / "empty.bin";
  const std::string chinese = folder / "工具 清单.txt";
  test::WriteFileOrFail(abc, "abc");
  test::WriteFileOrFail(empty, "");
  test::WriteFileOrFail(chinese, "abc");

  auto run = test::RunCli({"hash", abc, empty, chinese});
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run->exitCode, 0u) << run->bytes;
  SplitLines lines = Split(run->bytes);
  EXPECT_TRUE(lines.errors.empty()) << run->bytes;
  EXPECT_EQ(lines.hashes, (std::vector<std::string>{
                              "900150983CD24FB0D6963F7D28E17F72  " + abc,
                              "D41D8CD98F00B204E9800998ECF8427E  " + empty,
                              "900150983CD24FB0D6963F7D28E17F72  " + chinese,
                          }));
}

TEST(CliHash, AMissingFileFailsTheRunButNotTheOtherFiles) {
  auto folder = test::MakeTempFolder();
  const std::string abc = folder / "abc.txt";
  const std::string missing = folder / "missing.bin";
  test::WriteFileOrFail(abc, "abc");

  auto run = test::RunCli({"hash", missing, abc});
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run->exitCode, 1u) << run->bytes;
  SplitLines lines = Split(run->bytes);
  EXPECT_EQ(lines.hashes,
            std::vector<std::string>{"900150983CD24FB0D6963F7D28E17F72  " + abc});
  ASSERT_EQ(lines.errors.size(), 1u) << run->bytes;
  EXPECT_EQ(lines.errors[0].rfind("velkaro hash: " + missing + ": ", 0), 0u) << lines.errors[0];
  EXPECT_GT(lines.errors[0].size(), ("velkaro hash: " + missing + ": ").size());
}

TEST(CliHash, NoFileIsAUsageError) {
  auto run = test::RunCli({"hash"});
  ASSERT_TRUE(run.ok()) << run.error().text;
  EXPECT_EQ(run->exitCode, 2u);
  EXPECT_EQ(test::OutputLines(run->bytes), std::vector<std::string>{"usage: velkaro hash FILE..."});
}

}  // namespace vk
