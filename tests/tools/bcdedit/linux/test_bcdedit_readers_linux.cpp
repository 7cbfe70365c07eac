// Stores the project's bcdedit writes, read by independent readers: hivexregedit and hivexsh
// (libhivex) and reged (chntpw). Wine has none of them, so these checks run natively only.
#include <gtest/gtest.h>

#include <string>

#include "tools/bcdedit/BcdTool.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

const char kBootMgr[] = "{9dea862c-5cdd-4e70-acc1-f32b344d4795}";
const char kPeKey[] = "{1c047aba-c8fa-4a4d-9d84-e6933e246ae4}";

struct Shell {
  int exitCode = -1;
  std::string output;
};

Shell RunShell(const std::string& command, const std::string& input = {}) {
  auto r = platform::RunAndCaptureWithInput(platform::ShellCommandLine(command), "", 4 << 20, input);
  EXPECT_TRUE(r.ok()) << command;
  return r ? Shell{static_cast<int>(r->exitCode), r->bytes} : Shell{};
}

// The value "Element" of one element key, as hivexsh prints it ("\"Element\"=hex(3):01").
std::string HivexElement(const std::string& store, const std::string& object, const std::string& element) {
  Shell s = RunShell("hivexsh " + platform::QuoteArgument(store),
                     "cd \\Objects\\" + object + "\\Elements\\" + element + "\nlsval\n");
  EXPECT_EQ(s.exitCode, 0) << s.output;
  return Trim(s.output);
}

// hex(1) text of a REG_SZ value as hivexregedit exports it.
std::string Utf16Hex(const std::string& ascii) {
  std::string out;
  char buf[8];
  for (char c : ascii + std::string(1, '\0')) {
    std::snprintf(buf, sizeof buf, "%02x,00,", static_cast<unsigned>(static_cast<uint8_t>(c)));
    out += buf;
  }
  out.pop_back();
  return out;
}

class BcdReadersTest : public ::testing::Test {
 protected:
  platform::TempFolder dir_ = MakeTempFolder();
};

TEST_F(BcdReadersTest, ANewStoreOpensInEveryReader) {
  const std::string store = dir_ / "new.bcd";
  ASSERT_EQ(RunBcdTool({"/createstore", store}).exitCode, 0);
  Shell exported = RunShell("hivexregedit --export " + platform::QuoteArgument(store) + " '\\'");
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  EXPECT_NE(exported.output.find("[\\Description]\n\"KeyName\"=hex(1):" + Utf16Hex("BCD00000000")), std::string::npos)
      << exported.output;
  EXPECT_NE(exported.output.find("[\\Objects]"), std::string::npos) << exported.output;

  const std::string reg = dir_ / "new.reg";
  Shell reged = RunShell("reged -x " + platform::QuoteArgument(store) + " 'HKEY_LOCAL_MACHINE\\BCD' '\\' " +
                         platform::QuoteArgument(reg));
  EXPECT_EQ(reged.exitCode, 0) << reged.output;
  auto text = platform::ReadFileBytes(reg);
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("[HKEY_LOCAL_MACHINE\\BCD\\Description]\r\n\"KeyName\"=\"BCD00000000\""), std::string::npos)
      << *text;
  EXPECT_NE(text->find("[HKEY_LOCAL_MACHINE\\BCD\\Objects]"), std::string::npos) << *text;
}

TEST_F(BcdReadersTest, ElementsAreStoredInTheirKeysWithTheirValueTypes) {
  const std::string store = dir_ / "BCD";
  PrepareBaseStore(store);
  const std::vector<std::vector<std::string>> edits = {
      {"/set", kPeKey, "nx", "AlwaysOn"},
      {"/set", kPeKey, "winpe", "Yes"},
      {"/set", kPeKey, "systemroot", "\\windows"},
      {"/set", "{bootmgr}", "nointegritychecks", "Yes"},
      {"/timeout", "0"},
      {"/displayorder", kPeKey, "/addlast"},
  };
  for (const auto& e : edits) ASSERT_EQ(RunOnStore(store, e).exitCode, 0) << e[0];

  // Integers: REG_BINARY, 8 bytes little-endian; booleans one byte; strings REG_SZ.
  EXPECT_EQ(HivexElement(store, kPeKey, "25000020"), "\"Element\"=hex(3):03,00,00,00,00,00,00,00");
  EXPECT_EQ(HivexElement(store, kPeKey, "26000022"), "\"Element\"=hex(3):01");
  EXPECT_EQ(HivexElement(store, kBootMgr, "16000048"), "\"Element\"=hex(3):01");
  EXPECT_EQ(HivexElement(store, kBootMgr, "25000004"), "\"Element\"=hex(3):00,00,00,00,00,00,00,00");
  // hivexsh doubles the backslashes of a string it prints.
  EXPECT_EQ(HivexElement(store, kPeKey, "22000002"), "\"Element\"=\"\\\\windows\"");

  Shell exported = RunShell("hivexregedit --export " + platform::QuoteArgument(store) + " '\\'");
  ASSERT_EQ(exported.exitCode, 0) << exported.output;
  const std::string& reg = exported.output;
  // The object's type, and the boot manager's default (REG_SZ) and display order (REG_MULTI_SZ).
  EXPECT_NE(
      reg.find("[\\Objects\\" + std::string(kPeKey) + "\\Description]\n\"Type\"=dword:10200003"),
      std::string::npos);
  EXPECT_NE(reg.find("[\\Objects\\" + std::string(kBootMgr) + "\\Description]\n\"Type\"=dword:10100002"),
            std::string::npos);
  EXPECT_NE(reg.find("[\\Objects\\" + std::string(kBootMgr) + "\\Elements\\23000003]\n\"Element\"=hex(1):" +
                     Utf16Hex("{11111111-2222-4333-8444-555555555555}")),
            std::string::npos)
      << reg;
  const std::string order =
      Utf16Hex("{11111111-2222-4333-8444-555555555555}") + "," + Utf16Hex(kPeKey) + ",00,00";
  EXPECT_NE(reg.find("[\\Objects\\" + std::string(kBootMgr) + "\\Elements\\24000001]\n\"Element\"=hex(7):" + order),
            std::string::npos)
      << reg;
  // The ramdisk device: REG_BINARY that starts with the options object's GUID in its byte order.
  EXPECT_NE(reg.find("[\\Objects\\" + std::string(kPeKey) +
                     "\\Elements\\11000001]\n\"Element\"=hex(3):e0,34,55,ae,24,a9,6c,46,b8,36,75,"
                     "85,39,a3,ee,3a,03,00"),
            std::string::npos)
      << reg;

  Shell reged = RunShell("reged -x " + platform::QuoteArgument(store) + " 'HKEY_LOCAL_MACHINE\\BCD' '\\' " +
                         platform::QuoteArgument(dir_ / "all.reg"));
  EXPECT_EQ(reged.exitCode, 0) << reged.output;
  auto text = platform::ReadFileBytes(dir_ / "all.reg");
  ASSERT_TRUE(text.ok());
  EXPECT_NE(text->find("[HKEY_LOCAL_MACHINE\\BCD\\Objects\\" + std::string(kPeKey) +
                       "\\Elements\\26000022]"),
            std::string::npos);
}

TEST_F(BcdReadersTest, AStoreChangedByHivexIsReadBack) {
  // hivex lays out what it adds in its own way (new bins, its own lists); the tool must read it.
  const std::string store = dir_ / "BCD";
  PrepareBaseStore(store);
  Shell edit = RunShell(
      "hivexsh -w " + platform::QuoteArgument(store),
      "cd \\Objects\\" + std::string(kPeKey) +
          "\\Elements\n"
          "add 22000002\ncd 22000002\nsetval 1\nElement\nstring:\\windows\\hivex\ncommit\n");
  ASSERT_EQ(edit.exitCode, 0) << edit.output;
  ToolRun list = RunOnStore(store, {"/enum", kPeKey});
  ASSERT_EQ(list.exitCode, 0) << list.output;
  EXPECT_NE(list.output.find("systemroot              \\windows\\hivex"), std::string::npos) << list.output;
  // And an edit on that store gives one hivex still opens.
  ASSERT_EQ(RunOnStore(store, {"/set", kPeKey, "winpe", "Yes"}).exitCode, 0);
  EXPECT_EQ(HivexElement(store, kPeKey, "26000022"), "\"Element\"=hex(3):01");
  EXPECT_EQ(HivexElement(store, kPeKey, "22000002"), "\"Element\"=\"\\\\windows\\\\hivex\"");
}

TEST_F(BcdReadersTest, APartitionStoredByItsDiskIdentityIsKeptByOtherEdits) {
  // A store written by Windows names a partition by its disk (MBR style 1, signature and offset);
  // the tool cannot show it by name but must write its bytes back unchanged.
  const std::string store = dir_ / "BCD";
  PrepareBaseStore(store);
  std::string device = std::string(16, '\0');
  const unsigned char header[16] = {6, 0, 0, 0, 0, 0, 0, 0, 0x48, 0, 0, 0, 0, 0, 0, 0};
  device.append(reinterpret_cast<const char*>(header), 16);
  std::string body(56, '\0');
  body[2] = 0x10;   // partition offset 1 MiB
  body[28] = 1;     // MBR
  body[32] = 0x78;  // disk signature 0x12345678
  body[33] = 0x56;
  body[34] = 0x34;
  body[35] = 0x12;
  device += body;
  std::string hex;
  char b[4];
  for (unsigned char c : device) {
    std::snprintf(b, sizeof b, "%02x", c);
    hex += std::string(hex.empty() ? "" : ",") + b;
  }
  Shell edit = RunShell("hivexsh -w " + platform::QuoteArgument(store),
                        "cd \\Objects\\" + std::string(kPeKey) +
                            "\\Elements\n"
                            "add 21000001\ncd 21000001\nsetval 1\nElement\nhex:3:" +
                            hex + "\ncommit\n");
  ASSERT_EQ(edit.exitCode, 0) << edit.output;
  ToolRun list = RunOnStore(store, {"/enum", kPeKey});
  EXPECT_NE(list.output.find("osdevice                unknown"), std::string::npos) << list.output;
  ASSERT_EQ(RunOnStore(store, {"/set", kPeKey, "winpe", "Yes"}).exitCode, 0);
  EXPECT_EQ(HivexElement(store, kPeKey, "21000001"), "\"Element\"=hex(3):" + hex);
}

}  // namespace
}  // namespace vk::test
