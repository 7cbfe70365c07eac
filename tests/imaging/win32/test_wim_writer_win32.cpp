// On Windows: the capture reads a tree with Chinese names through the Win32 calls, appends a
// second one, and the file comes out of the library's own reader the same. Under Wine the same
// file is handed to Debian's wimlib-imagex (a Linux program, which Wine starts like any other):
// it verifies the file and applies both images to trees identical to the sources.
#include <windows.h>

#include <gtest/gtest.h>

#include "imaging/ImageExtractor.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/WimArchive.h"
#include "imaging/WimCapture.h"
#include "imaging/WimVerify.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "platform/win32/WinText.h"
#include "platform/win32/WinTestSupport.h"
#include "support/TestSupport.h"

#include <chrono>

namespace vk::test {
namespace {

void PutWin(const std::string& root, const std::string& rel, const std::string& bytes) {
  std::string path = root + "\\" + rel;
  ASSERT_TRUE(platform::CreateDirs(path.substr(0, path.rfind('\\'))));
  WriteFileOrFail(path, bytes);
}

// The Linux path of a Windows path, through Wine's own export; "" when this is not Wine.
std::string UnixPathOf(const std::string& windowsPath) {
  using Convert = char*(__cdecl*)(LPCWSTR);
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  auto convert = kernel ? reinterpret_cast<Convert>(reinterpret_cast<void*>(
                              GetProcAddress(kernel, "wine_get_unix_file_name")))
                        : nullptr;
  if (convert == nullptr) return {};
  char* unix = convert(platform::win::Widen(windowsPath).c_str());
  if (unix == nullptr) return {};
  std::string path = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

// Runs Debian's wimlib-imagex (under Wine) with `args` (Linux paths, quoted for a POSIX shell)
// and returns what it printed, with its exit code in `code`. Wine starts a Linux program but gives
// the caller no handle to wait on, so the run goes through a shell script that leaves the output
// and then, renamed into place in one step, the exit code in files the test waits for.
std::string RunWimlib(const platform::TempFolder& temp, const std::string& args, uint32_t& code) {
  static int runs = 0;
  const std::string tag = "wimlib-run" + std::to_string(++runs);
  const std::string output = UnixPathOf(temp / (tag + ".out"));
  const std::string done = temp / (tag + ".rc");
  const std::string script = temp / (tag + ".sh");
  WriteFileOrFail(script, "/usr/bin/wimlib-imagex " + args + " >'" + output + "' 2>&1\n"
                          "echo $? >'" + UnixPathOf(done) + ".tmp'\n"
                          "mv '" + UnixPathOf(done) + ".tmp' '" + UnixPathOf(done) + "'\n");
  code = 0xFFFFFFFF;
  auto started = platform::SpawnAndWait("Z:\\bin\\sh " + UnixPathOf(script), platform::kShowHide, 0, "");
  if (!started) return "cannot start the shell: " + started.error().text;
  if (!PollUntil([&] { return platform::FileExists(done); }, std::chrono::seconds(120))) {
    return "wimlib-imagex did not finish within two minutes";
  }
  auto rc = platform::ReadFileBytes(done);
  auto printed = platform::ReadFileBytes(temp / (tag + ".out"));
  if (rc) code = static_cast<uint32_t>(std::stoul(*rc));
  return printed ? *printed : std::string();
}

TEST(WimWriterWin32, ChineseNamesCapturedAndAppendedApplyIdenticallyWithWimlib) {
  auto temp = MakeTempFolder();
  const std::string first = temp / "第一";
  PutWin(first, "中文目录\\说明文件.txt", "维卡罗的文件\r\n");
  PutWin(first, "中文目录\\空.dat", "");
  PutWin(first, "数据.bin", std::string(70000, 'x') + "尾");
  PutWin(first, "同样\\甲.txt", "equal contents\n");
  PutWin(first, "同样\\乙.txt", "equal contents\n");
  PutWin(first, "深\\一\\二\\三.txt", "deep\n");
  const std::string second = temp / "第二";
  ASSERT_TRUE(platform::CopyTreeTo(first, second));
  PutWin(second, "新\\新文件.txt", "only in the second tree\n");

  const std::string wim = temp / "中文.wim";
  imaging::CaptureOptions options;
  options.name = "中文镜像";
  options.description = "第一棵树";
  options.compression = imaging::Compression::Lzx;
  auto captured = imaging::CaptureImage(first, wim, options, nullptr);
  ASSERT_TRUE(Succeeded(captured));
  options.append = true;
  options.name = "第二个";
  auto appended = imaging::CaptureImage(second, wim, options, nullptr);
  ASSERT_TRUE(Succeeded(appended));
  EXPECT_EQ(appended->imageIndex, 2u);
  EXPECT_EQ(appended->newBytes, std::string("only in the second tree\n").size());

  const std::string sources[] = {first, second};
  auto archive = imaging::WimArchive::Open(wim);
  ASSERT_TRUE(Succeeded(archive));
  EXPECT_EQ((*archive)->images()[0].name, "中文镜像");
  for (uint32_t index = 1; index <= 2; ++index) {
    const std::string out = temp / ("own" + std::to_string(index));
    ASSERT_TRUE(Succeeded(imaging::ExtractImage(**archive, index, out, nullptr)));
    EXPECT_EQ(wimtest::TreeDifference(wimtest::ReadTree(sources[index - 1]), wimtest::ReadTree(out)),
              "");
  }
  archive->reset();

  if (!RunningUnderWine()) {
    // Debian's wimlib is reached only from Wine; on Windows the library's own verifier checks the
    // file as a whole.
    EXPECT_TRUE(Succeeded(imaging::VerifyWim(wim, {})));
    return;
  }
  const std::string unixWim = UnixPathOf(wim);
  ASSERT_FALSE(unixWim.empty()) << "Wine gives no Linux path for " << wim;
  uint32_t code = 0;
  const std::string verified = RunWimlib(temp, "verify '" + unixWim + "'", code);
  EXPECT_EQ(code, 0u) << verified;
  EXPECT_NE(verified.find("successfully verified"), std::string::npos) << verified;
  for (uint32_t index = 1; index <= 2; ++index) {
    const std::string out = temp / ("wimlib" + std::to_string(index));
    ASSERT_TRUE(platform::CreateDirs(out));
    const std::string applied =
        RunWimlib(temp, "apply '" + unixWim + "' " + std::to_string(index) + " '" + UnixPathOf(out) + "'", code);
    ASSERT_EQ(code, 0u) << applied;
    EXPECT_EQ(wimtest::TreeDifference(wimtest::ReadTree(sources[index - 1]), wimtest::ReadTree(out)),
              "")
        << "image " << index;
  }
}

}  // namespace
}  // namespace vk::test
