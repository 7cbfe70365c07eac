// The facts read from the running Windows system, checked against independent sources.
#include <gtest/gtest.h>
#include <windows.h>

#include "WinTestSupport.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/SystemInfo.h"

namespace vk::platform {
namespace {

TEST(SystemInfoWin32, FactsMatchTheSystem) {
  SystemFacts facts = ReadSystemFacts();
  EXPECT_EQ(facts.family, OsFamily::Windows);
  EXPECT_GE(facts.major, 5);
  EXPECT_GT(facts.build, 0);
  EXPECT_TRUE(EqualsNoCase(facts.windowsDir, GetEnv("SystemRoot") + "\\")) << facts.windowsDir;
  EXPECT_TRUE(EqualsNoCase(facts.systemDir, SystemDirectory())) << facts.systemDir;
  EXPECT_NE(facts.productName.find("Windows"), std::string::npos) << facts.productName;
  EXPECT_GT(facts.totalMemory, 0u);
  EXPECT_GT(facts.availableMemory, 0u);
  EXPECT_LE(facts.availableMemory, facts.totalMemory);
  EXPECT_FALSE(facts.server) << "the test systems are workstations";
}

TEST(SystemInfoWin32, ArchitectureAgreesWithTheEnvironment) {
  SystemFacts facts = ReadSystemFacts();
  // The system tells a WOW64 process the native architecture in PROCESSOR_ARCHITEW6432.
  std::string native = GetEnv("PROCESSOR_ARCHITEW6432");
  if (native.empty()) native = GetEnv("PROCESSOR_ARCHITECTURE");
  EXPECT_EQ(facts.wow64, !GetEnv("PROCESSOR_ARCHITEW6432").empty());
  if (EqualsNoCase(native, "AMD64")) {
    EXPECT_EQ(facts.nativeArch, CpuArch::X64);
  } else if (EqualsNoCase(native, "x86")) {
    EXPECT_EQ(facts.nativeArch, CpuArch::X86);
    EXPECT_FALSE(facts.wow64);
  } else {
    ADD_FAILURE() << "unexpected PROCESSOR_ARCHITECTURE " << native;
  }
}

TEST(SystemInfoWin32, VersionIsTheSystemsNotTheManifests) {
  SystemFacts facts = ReadSystemFacts();
  // The command processor prints the version the system reports to any program, whatever that
  // program's manifest claims; the facts must say the same (a manifest-less program asking the
  // old way would be told 6.2).
  auto ver = RunAndCapture(ShellCommandLine("ver"), "", 4096);
  ASSERT_TRUE(ver.ok()) << ver.error().text;
  const std::string expected = std::to_string(facts.major) + "." + std::to_string(facts.minor) +
                               "." + std::to_string(facts.build);
  EXPECT_NE(ver->bytes.find(expected), std::string::npos)
      << "facts say " << expected << ", the system says " << ver->bytes;
}

}  // namespace
}  // namespace vk::platform
