// The registry: values round-trip, keys are listed and deleted, and the 32- and 64-bit views of
// HKLM\Software are kept apart.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>

#include "platform/Process.h"
#include "platform/Registry.h"
#include "platform/SystemInfo.h"

namespace vk::platform {
namespace {

// The tests write values and keys under a key of their own, read them back through the Reg
// functions, and delete them again. The process id in the key's name keeps runs that overlap in
// time apart, while calls within one run give the same path. The RegistryWin32 tests run once per
// root and are cleaned up by the fixture; the test of the two views stands outside it and deletes
// its keys itself.
std::string TestKey() {
  return "Software\\VelkaroTest\\run" + std::to_string(CurrentProcessId());
}

// The parameter is the root key. Writing under LocalMachine normally needs administrator rights,
// so those runs depend on the account.
class RegistryWin32 : public ::testing::TestWithParam<RegRoot> {
 protected:
  // Runs even after a failed ASSERT, so a broken test leaves no key for the next one. The result
  // is dropped because a test may have deleted the tree already, and deleting a missing tree is an
  // error.
  void TearDown() override { (void)RegRemoveTree(GetParam(), TestKey()); }
};

TEST_P(RegistryWin32, ValuesRoundTripAndAreDeleted) {
  const RegRoot root = GetParam();
  const std::string key = TestKey() + "\\子键";
  // Nothing creates the key beforehand: the first write has to make it together with its missing
  // parents.
  ASSERT_TRUE(RegWriteString(root, key, "名称", "值 C:\\路径").ok());
  // An empty string is a stored value and must read back as success, unlike a missing value, which
  // is an error.
  ASSERT_TRUE(RegWriteString(root, key, "Empty", "").ok());
  // The top bit is set, so a detour through a signed 32-bit number would show.
  ASSERT_TRUE(RegWriteDword(root, key, "Count", 0xFEDCBA98u).ok());

  auto text = RegReadString(root, key, "名称");
  ASSERT_TRUE(text.ok()) << text.error().text;
  EXPECT_EQ(*text, "值 C:\\路径");
  auto empty = RegReadString(root, key, "Empty");
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(*empty, "");
  auto count = RegReadDword(root, key, "Count");
  ASSERT_TRUE(count.ok()) << count.error().text;
  EXPECT_EQ(*count, 0xFEDCBA98u);

  // A value of the other type is an error, not a conversion.
  auto wrongType = RegReadDword(root, key, "名称");
  ASSERT_FALSE(wrongType.ok());
  EXPECT_EQ(wrongType.error().code, kErrInvalidParameter);
  EXPECT_FALSE(RegReadString(root, key, "Count").ok());

  ASSERT_TRUE(RegRemoveValue(root, key, "名称").ok());
  auto gone = RegReadString(root, key, "名称");
  ASSERT_FALSE(gone.ok());
  EXPECT_EQ(gone.error().code, kErrFileNotFound);
}

TEST_P(RegistryWin32, SubKeysAreListedAndTheTreeIsDeleted) {
  const RegRoot root = GetParam();
  // Writing to b\deeper creates b on the way. The listing must then show b once and leave out
  // deeper, because it covers direct children only.
  for (const char* name : {"a", "b\\deeper", "中"}) {
    ASSERT_TRUE(RegWriteDword(root, TestKey() + "\\" + name, "v", 1).ok()) << name;
  }
  auto subKeys = RegSubKeys(root, TestKey());
  ASSERT_TRUE(subKeys.ok()) << subKeys.error().text;
  // The order of the listing is not relied on. Sorting compares bytes, and the UTF-8 bytes of 中
  // come after the ASCII letters.
  std::sort(subKeys->begin(), subKeys->end());
  EXPECT_EQ(*subKeys, (std::vector<std::string>{"a", "b", "中"}));

  auto exists = RegKeyExists(root, TestKey() + "\\b\\deeper");
  ASSERT_TRUE(exists.ok());
  EXPECT_TRUE(*exists);
  ASSERT_TRUE(RegRemoveTree(root, TestKey()).ok());
  exists = RegKeyExists(root, TestKey());
  ASSERT_TRUE(exists.ok());
  EXPECT_FALSE(*exists);

  // Deleting what is already gone is reported as an error, not as success.
  Status again = RegRemoveTree(root, TestKey());
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, kErrFileNotFound);
  EXPECT_FALSE(RegSubKeys(root, TestKey()).ok());
}

INSTANTIATE_TEST_SUITE_P(Roots, RegistryWin32,
                         ::testing::Values(RegRoot::CurrentUser, RegRoot::LocalMachine),
                         [](const ::testing::TestParamInfo<RegRoot>& info) {
                           // These names end the test names, as in
                           // Roots/RegistryWin32.ValuesRoundTripAndAreDeleted/CurrentUser.
                           // GoogleTest accepts only letters, digits and underscores here.
                           return info.param == RegRoot::CurrentUser ? "CurrentUser"
                                                                     : "LocalMachine";
                         });

TEST(RegistryViewsWin32, HklmSoftwareHasSeparate32And64BitViews) {
  if (ReadSystemFacts().nativeArch == CpuArch::X86) GTEST_SKIP() << "32-bit Windows has one view";
  const std::string key = TestKey();
  // Both writes use the same key and value name. If the views were one, the second would overwrite
  // the first and in32 would read 64.
  ASSERT_TRUE(RegWriteString(RegRoot::LocalMachine, key, "view", "32", RegView::Force32).ok());
  ASSERT_TRUE(RegWriteString(RegRoot::LocalMachine, key, "view", "64", RegView::Force64).ok());

  auto in32 = RegReadString(RegRoot::LocalMachine, key, "view", RegView::Force32);
  auto in64 = RegReadString(RegRoot::LocalMachine, key, "view", RegView::Force64);
  ASSERT_TRUE(in32.ok()) << in32.error().text;
  ASSERT_TRUE(in64.ok()) << in64.error().text;
  EXPECT_EQ(*in32, "32");
  EXPECT_EQ(*in64, "64");
  // The 32-bit view is stored under Wow6432Node of the 64-bit view.
  auto redirected =
      RegReadString(RegRoot::LocalMachine,
                    "Software\\Wow6432Node\\VelkaroTest\\run" + std::to_string(CurrentProcessId()),
                    "view", RegView::Force64);
  ASSERT_TRUE(redirected.ok()) << redirected.error().text;
  EXPECT_EQ(*redirected, "32");

  // Only the 32-bit key goes first, so that the survival of the 64-bit one can be checked before
  // it is deleted too.
  ASSERT_TRUE(RegRemoveTree(RegRoot::LocalMachine, key, RegView::Force32).ok());
  auto exists64 = RegKeyExists(RegRoot::LocalMachine, key, RegView::Force64);
  ASSERT_TRUE(exists64.ok());
  EXPECT_TRUE(*exists64) << "deleting in the 32-bit view removed the 64-bit key";
  ASSERT_TRUE(RegRemoveTree(RegRoot::LocalMachine, key, RegView::Force64).ok());
  auto exists32 = RegKeyExists(RegRoot::LocalMachine, key, RegView::Force32);
  ASSERT_TRUE(exists32.ok());
  EXPECT_FALSE(*exists32);
}

TEST(RegistryReadWin32, TheSystemsProductNameIsReadable) {
  auto name =
      RegReadString(RegRoot::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                    "ProductName", RegView::Force64);
  ASSERT_TRUE(name.ok()) << name.error().text;
  EXPECT_NE(name->find("Windows"), std::string::npos) << *name;
}

}  // namespace
}  // namespace vk::platform
