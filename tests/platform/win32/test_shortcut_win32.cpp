// Shell links written and read back, with Unicode names on both ends.
#include <gtest/gtest.h>
// The other Windows headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <objbase.h>
// clang-format on

#include <thread>

#include "platform/FileSystem.h"
#include "platform/Shortcut.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::platform {
namespace {

// The tests write a shell link with WriteShortcut and read its target back with
// ReadShortcutTarget, on the test's own thread and on one that has already set up COM. Failures
// must come back as an error with a text. Targets are compared without regard to case, because
// Windows paths do not depend on it.
TEST(ShortcutWin32, UnicodeLinkAndTargetRoundTrip) {
  auto folder = test::MakeTempFolder();
  const std::string target = folder / "工具箱.exe";
  test::WriteFileOrFail(target, "MZ");
  const std::string link = folder / "启动 工具箱.lnk";
  ShortcutSpec spec;
  spec.target = target;
  spec.description = "维护工具";
  // The quotes belong to the arguments. Only the target is read back below, so the other fields
  // are checked no further than that the write succeeds.
  spec.arguments = "/mode \"全部\"";
  spec.workDir = folder.path();
  spec.iconFile = target;
  spec.iconIndex = 0;
  Status written = WriteShortcut(link, spec);
  ASSERT_TRUE(written.ok()) << written.error().text;
  EXPECT_TRUE(FileExists(link));

  auto read = ReadShortcutTarget(link);
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_TRUE(EqualsNoCase(*read, target)) << *read;
}

TEST(ShortcutWin32, WorksFromAThreadThatAlreadyUsesCom) {
  auto folder = test::MakeTempFolder();
  const std::string target = folder / "a.txt";
  test::WriteFileOrFail(target, "a");
  // Declared outside the worker so that the results outlive it. They are checked after join, on
  // the test's thread, where a failed ASSERT can leave the test.
  Status written;
  Result<std::string> read = Error{};
  std::thread worker([&] {
    // A multithreaded apartment set up by someone else must not stop the link calls.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    written = WriteShortcut(folder / "a.lnk", ShortcutSpec{target, "", -1, "", "", ""});
    read = ReadShortcutTarget(folder / "a.lnk");
    // Each successful CoInitializeEx needs one CoUninitialize on the same thread, and a failed one
    // must have none.
    if (SUCCEEDED(hr)) CoUninitialize();
  });
  worker.join();
  ASSERT_TRUE(written.ok()) << written.error().text;
  ASSERT_TRUE(read.ok()) << read.error().text;
  EXPECT_TRUE(EqualsNoCase(*read, target)) << *read;
}

TEST(ShortcutWin32, ReadingAMissingOrBrokenLinkIsAnError) {
  auto folder = test::MakeTempFolder();
  auto missing = ReadShortcutTarget(folder / "missing.lnk");
  ASSERT_FALSE(missing.ok());
  EXPECT_FALSE(missing.error().text.empty());

  // This file exists, so the error has to come from its content and not from a failed search for
  // the file.
  test::WriteFileOrFail(folder / "garbage.lnk", "this is not a shell link");
  auto garbage = ReadShortcutTarget(folder / "garbage.lnk");
  ASSERT_FALSE(garbage.ok());
  EXPECT_FALSE(garbage.error().text.empty());
}

TEST(ShortcutWin32, WritingIntoAMissingFolderIsAnError) {
  auto folder = test::MakeTempFolder();
  ShortcutSpec spec;
  spec.target = folder / "x.exe";
  // WriteShortcut is not expected to create the missing folders on the way to the link.
  Status s = WriteShortcut(folder / "no\\such\\folder\\x.lnk", spec);
  ASSERT_FALSE(s.ok());
  EXPECT_FALSE(s.error().text.empty());
}

}  // namespace
}  // namespace vk::platform
