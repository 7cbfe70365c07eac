#include "tools/cdboot/CdBootFixture.h"

#include <gtest/gtest.h>

#include <chrono>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace {

using std::chrono::seconds;

// SeaBIOS reaches GRUB in about a second and OVMF in about ten on an idle machine; the bounds
// leave room for a machine busy with other builds.
constexpr seconds kBiosWait{90};
constexpr seconds kUefiWait{240};

// The lines the stage and the CD loader print when they give up: a boot that printed one of them
// will not reach a marker, so the wait ends there instead of at its time-out.
const char* const kFailurePrefixes[] = {"VK-CDSTAGE: ", "VK-CDLOADER: ", "VK-NT5CD: ",
                                        "VK-EFI-LOADER: "};

std::string Quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}
}  // namespace

std::string BootFilesDir() { return ProgramDir() + "bootfiles/"; }

void CopyFileOrFail(const std::string& source, const std::string& target) {
  auto bytes = platform::ReadFileBytes(source);
  ASSERT_TRUE(bytes.ok()) << source << ": " << bytes.error().text;
  WriteFileOrFail(target, *bytes);
}

void MakeIso(const std::string& root, const std::string& iso,
             const std::vector<std::string>& bootOptions) {
  std::string command = "xorriso -as mkisofs -quiet -V VKTEST -o " + Quoted(iso);
  for (const auto& option : bootOptions) command += " " + Quoted(option);
  command += " " + Quoted(root) + " 2>&1";
  RunTool(command);
}

void MakeUdfBridgeIso(const std::string& root, const std::string& iso,
                      const std::vector<std::string>& bootOptions) {
  std::string command = "genisoimage -quiet -udf -V VKTEST -o " + Quoted(iso);
  for (const auto& option : bootOptions) command += " " + Quoted(option);
  command += " " + Quoted(root) + " 2>&1";
  RunTool(command);
}

std::string StandInLoaderFile(const std::string& menu) {
  // The part before the menu stands for the loader's binary: no zero run, so that a reader that
  // started before sector 1024 would see garbage rather than an empty menu.
  std::string head(1024 * 512, '\0');
  for (size_t i = 0; i < head.size(); ++i) head[i] = static_cast<char>(0x80 + i % 61);
  return head + menu;
}

bool BootCdAndWaitFor(QemuFirmware firmware, const std::string& iso,
                      const std::vector<std::string>& markers, std::string* log) {
  QemuRunner qemu;
  Status started = qemu.Start({firmware, {"-cdrom", iso, "-boot", "d"}});
  EXPECT_TRUE(started) << started.error().text;
  if (!started) return false;
  const auto deadline = std::chrono::steady_clock::now() +
                        (firmware == QemuFirmware::Bios ? kBiosWait : kUefiWait);
  bool all = true;
  for (const auto& marker : markers) {
    bool seen = false;
    std::string failure;
    while (!seen && failure.empty() && std::chrono::steady_clock::now() < deadline &&
           qemu.Running()) {
      seen = qemu.WaitFor(marker, seconds(1));
      const std::string sofar = qemu.SerialLog();
      for (const char* prefix : kFailurePrefixes) {
        if (!seen && marker.rfind(prefix, 0) != 0 && sofar.find(prefix) != std::string::npos)
          failure = prefix;
      }
    }
    if (!seen) {
      ADD_FAILURE() << "no " << marker << " on the serial line"
                    << (failure.empty() ? "" : " (the boot gave up: " + failure + ")") << "\n"
                    << qemu.EmulatorOutput();
      all = false;
      break;
    }
  }
  *log = qemu.SerialLog();
  qemu.Stop();
  return all;
}

}  // namespace vk::test
