/*
 * Tests the answers the program gives about its surroundings: system name, exFAT support, boot
 * mode, memory and drives. The system questions run on made-up SystemFacts that a
 * ScopedSystemFacts puts in force until its scope ends, so they give the same result on any
 * machine. The drive tests use the real drives and therefore check relations between results
 * instead of fixed values.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/uDriveFunctions.h"
#include "app/uEnvFunctions.h"
#include "app/uFileFunctions.h"
#include "platform/Drives.h"
#include "platform/FileSystem.h"
#include "platform/SystemInfo.h"
#include "support/TestSupport.h"

namespace vk {

using platform::OsFamily;
using platform::ScopedSystemFacts;
using platform::SystemFacts;

namespace {
// Fields not set here keep their defaults; tests add the product name, system folder or memory
// when the function under test reads them.
SystemFacts Windows(int major, int minor, bool server = false, int sp = 0) {
  SystemFacts f;
  f.family = OsFamily::Windows;
  f.major = major;
  f.minor = minor;
  f.server = server;
  f.servicePackMajor = sp;
  return f;
}
}  // namespace

TEST(OSName, ByVersionAndProductType) {
  struct Case {
    int major, minor;
    bool server, r2;
    const char* name;
  };
  // The server flag separates names that share a version, as 6.1 does. The R2 flag decides only
  // for 5.2, since 6.1 and 6.3 servers are R2 by version alone. XP ignores the server flag, and a
  // version outside the table, such as 6.4, gives "Unknown".
  const Case cases[] = {
      {5, 0, false, false, "Windows 2000"},     {5, 1, true, false, "Windows XP"},
      {5, 2, false, false, "Windows Server 2003"}, {5, 2, true, true, "Windows Server 2003 R2"},
      {6, 0, false, false, "Windows Vista"},    {6, 0, true, false, "Windows Server 2008"},
      {6, 1, false, false, "Windows 7"},        {6, 1, true, false, "Windows Server 2008 R2"},
      {6, 2, false, false, "Windows 8"},        {6, 2, true, false, "Windows Server 2012"},
      {6, 3, false, false, "Windows 8.1"},      {6, 3, true, false, "Windows Server 2012 R2"},
      {10, 0, false, false, "Windows 10"},
      {10, 0, true, false, "Windows Server 2016 Technical Preview"},
      {6, 4, false, false, "Unknown"},          {4, 0, false, false, "Unknown"},
  };
  for (const Case& c : cases) {
    SystemFacts f = Windows(c.major, c.minor, c.server);
    f.serverR2 = c.r2;
    ScopedSystemFacts scoped(f);
    EXPECT_EQ(OSName(), c.name) << c.major << "." << c.minor;
  }
  SystemFacts linux;
  linux.family = OsFamily::Linux;
  linux.productName = "Debian GNU/Linux 12 (bookworm)";
  ScopedSystemFacts scoped(linux);
  // Outside Windows the product name is passed through unchanged.
  EXPECT_EQ(OSName(), "Debian GNU/Linux 12 (bookworm)");
}

TEST(OSShortName, StripsTheWindowsPrefixes) {
  // The result is the first word left once a leading "Windows" or "Windows Server" is gone, in any
  // letter case. "Microsoft Windows XP" does not start with the prefix, so its first word is
  // "Microsoft".
  const std::pair<const char*, const char*> cases[] = {
      {"Windows 10 Pro", "10"},
      {"Microsoft Windows XP", "Microsoft"},
      {"windows server 2016 Datacenter", "2016"},
      {"Windows 7 Ultimate", "7"},
      {"", ""},
  };
  for (auto& [product, shortName] : cases) {
    SystemFacts f = Windows(10, 0);
    f.productName = product;
    ScopedSystemFacts scoped(f);
    EXPECT_EQ(OSShortName(), shortName) << product;
  }
}

TEST(ExFatSupported, ByVersionAndDriverFile) {
  auto sys = test::MakeTempFolder();
  std::string message;
  {
    ScopedSystemFacts scoped(Windows(6, 1));
    EXPECT_TRUE(ExFatSupported(message));
    EXPECT_EQ(message, "");
  }
  {
    // XP with service pack 1 is refused outright; with service pack 3 the answer depends on the
    // driver file, and its absence gives a different message.
    ScopedSystemFacts scoped(Windows(5, 1, false, 1));
    EXPECT_FALSE(ExFatSupported(message));
    EXPECT_EQ(message, kMsgExFatUnsupported);
  }
  SystemFacts xp = Windows(5, 1, false, 3);
  // Points at an empty temporary folder, so that a driver on the real machine cannot influence the
  // result.
  xp.systemDir = sys.path();
  {
    ScopedSystemFacts scoped(xp);
    EXPECT_FALSE(ExFatSupported(message));
    EXPECT_EQ(message, kMsgExFatNeedsPatch);
  }
  ASSERT_TRUE(platform::CreateDirs(sys / "drivers").ok());
  test::WriteFileOrFail(sys / "drivers" + platform::PathDelim() + "exfat.sys", "driver");
  {
    ScopedSystemFacts scoped(xp);
    EXPECT_TRUE(ExFatSupported(message));
  }
  {
    // Server 2003 has no service pack set here and is still accepted, because the driver file is
    // in place.
    SystemFacts server2003 = Windows(5, 2);
    server2003.systemDir = sys.path();
    ScopedSystemFacts scoped(server2003);
    EXPECT_TRUE(ExFatSupported(message));
  }
}

TEST(Environment, FactsAnswerUefiAndMemory) {
  SystemFacts f = Windows(10, 0);
  f.uefiBoot = true;
  f.totalMemory = 1024ull * 1048576;
  f.availableMemory = 300ull * 1048576;
  ScopedSystemFacts scoped(f);
  EXPECT_TRUE(IsUefiBoot());
  EXPECT_EQ(TotalMemory(), 1024ull * 1048576);
  EXPECT_EQ(AvailableMemory(), 300ull * 1048576);
}

TEST(ChooseDefaultDrive, PicksAWritableDriveAndHonoursTheInstList) {
  std::string chosen = ChooseDefaultDrive({});
  ASSERT_FALSE(chosen.empty());
  // Needs a machine with at least one writable drive.
  EXPECT_TRUE(IsDirWritable(chosen));
  std::vector<std::string> roots;
  DriveRoots(roots);
  // The choice must be spelled exactly as DriveRoots lists it.
  EXPECT_NE(std::find(roots.begin(), roots.end(), chosen), roots.end());
  // Naming only the system drive forces the second pass, which includes it.
  std::string systemRoot = platform::HasDriveLetters() ? WindowsDir().substr(0, 3) : "/";
  // The switch takes the bare letter on Windows: a root of "C:\" becomes "/inst:C".
  std::string value = platform::HasDriveLetters() ? systemRoot.substr(0, 1) : "/";
  EXPECT_EQ(ChooseDefaultDrive({"/inst:" + value}), systemRoot);
  // A drive that does not exist leaves nothing to choose.
  std::string nowhere = platform::HasDriveLetters() ? "Q" : "/vk-no-such-mount";
  EXPECT_EQ(ChooseDefaultDrive({"/inst:" + nowhere}), "");
}

TEST(Drives, ReadinessAndFreeSpace) {
  std::vector<std::string> roots;
  DriveRoots(roots);
  ASSERT_FALSE(roots.empty());
  uint64_t freeBytes = 0, total = 0, totalFree = 0;
  EXPECT_TRUE(IsDriveReady(roots[0]));
  EXPECT_TRUE(DiskFreeSpace(roots[0], freeBytes, total, totalFree));
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);
  EXPECT_FALSE(IsDriveReady(""));
  EXPECT_FALSE(IsDriveReady("1:\\"));
  EXPECT_FALSE(DiskFreeSpace("relative", freeBytes, total, totalFree));
  // The total was above zero after the successful call, so this shows that a failed call resets it
  // and leaves no stale size.
  EXPECT_EQ(total, 0u);
}

}  // namespace vk
