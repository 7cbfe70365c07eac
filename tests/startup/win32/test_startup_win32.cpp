// The entry logic's Windows effects under Wine: a running instance's windows restored, the
// shortcuts of the install-finishing run as real shell links, the all-users folders.
#include <windows.h>

#include <gtest/gtest.h>

#include "app/uAppConfig.h"
#include "app/uFileFunctions.h"
#include "startup/uStartup.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Shortcut.h"
#include "platform/Strings.h"
#include "support/PeImage.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

// Counts the restore requests each window received.
int g_restores[2] = {0, 0};

// Windows uses the low four bits of the WM_SYSCOMMAND parameter itself, so they are masked off
// before comparing: 0xF122 & 0xFFF0 gives 0xF120, which is SC_RESTORE. Returning 0 without
// DefWindowProcW counts the request but leaves the window as it was.
LRESULT CALLBACK CountingProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_RESTORE) {
    // The user data holds the window's index into g_restores, stored by the ClassWindow
    // constructor.
    ++g_restores[GetWindowLongPtrW(window, GWLP_USERDATA)];
    return 0;
  }
  return DefWindowProcW(window, msg, wp, lp);
}

// A top-level window of one of the program's window classes, destroyed with the object.
class ClassWindow {
 public:
  // The class name is kept as a bare pointer, so it must outlive the object; the callers pass
  // string literals. The window is created without WS_VISIBLE and stays hidden.
  ClassWindow(const wchar_t* className, int index) : className_(className) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = className;
    RegisterClassW(&wc);
    window_ = CreateWindowExW(0, className, L"Velkaro", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                              nullptr, nullptr, wc.hInstance, nullptr);
    if (window_) SetWindowLongPtrW(window_, GWLP_USERDATA, index);
  }
  ~ClassWindow() {
    // Window before class, since a class with a living window cannot be unregistered.
    if (window_) DestroyWindow(window_);
    UnregisterClassW(className_, GetModuleHandleW(nullptr));
  }
  ClassWindow(const ClassWindow&) = delete;
  ClassWindow& operator=(const ClassWindow&) = delete;
  HWND get() const { return window_; }

 private:
  const wchar_t* className_;
  HWND window_ = nullptr;
};

// A temporary program folder with the configuration and facts for a run. The members build on each
// other in declaration order: root, then home, then exe. Facts() hands out a function that
// captures this object, so the sandbox must outlive the run.
struct Sandbox {
  platform::TempFolder root = test::MakeTempFolder();
  std::string home = root / "home\\";
  std::string exe = home + "Velkaro.exe";
  Sandbox() {
    EXPECT_TRUE(platform::CreateDirs(home).ok());
    test::WriteFileOrFail(exe, test::PeImageWithVersion(1, 0, 0, 0));
  }
  // The hooks are empty functions, so no message box, file manager window or process exit can
  // interrupt the test.
  std::unique_ptr<TAppConfig> Config(std::vector<std::string> args) {
    TAppHooks h;
    h.showMessage = [](const std::string&, NoticeIcon) {};
    h.revealFile = [](const std::string&) {};
    h.exitNow = [] {};
    return std::make_unique<TAppConfig>(TAppEnvironment{exe, std::move(args)}, TAppSettings{}, h);
  }
  TStartupFacts Facts() {
    TStartupFacts f;
    f.windowsDir = root / "Windows\\";
    EXPECT_TRUE(platform::CreateDirs(f.windowsDir).ok());
    // Only names the two folders; a test that needs them on disk creates them itself.
    f.shellFolders = [this](const std::string&, bool) -> Result<TShellFolders> {
      return TShellFolders{root / "公用桌面", root / "Programs"};
    };
    // Success without touching the configuration keeps the home folder it already has.
    f.locateHome = [](TAppConfig&) { return Status::Ok(); };
    f.mutexName = "VelkaroTest-" + std::to_string(platform::CurrentProcessId());
    return f;
  }
};

}  // namespace

TEST(StartupWin32, SecondInstanceRestoresTheInstallerBeforeTheMainWindow) {
  for (bool withInstaller : {true, false}) {
    // The counters are global, so each case starts them from zero.
    g_restores[0] = g_restores[1] = 0;
    // Declared outside the if, so that the installer window lives until the end of the case.
    std::unique_ptr<ClassWindow> installer;
    if (withInstaller) installer = std::make_unique<ClassWindow>(L"TInstallForm", 0);
    ClassWindow main(L"TVKRUSBTool", 1);
    if (!main.get() || (installer && !installer->get()))
      GTEST_SKIP() << "no top-level window could be created; run under a virtual display";

    Sandbox s;
    auto config = s.Config({});
    TStartupFacts facts = s.Facts();
    // Holding the lock under the same name plays the running instance; it must stay held until
    // Run() returns.
    auto first = platform::InstanceLock::Acquire(facts.mutexName);
    ASSERT_TRUE(first.ok());
    TStartup startup(*config, facts, TStartupHooks{});
    EXPECT_EQ(startup.Run(), 0);
    EXPECT_EQ(startup.kind(), RunKind::SecondInstance);
    // Just one window is asked: the counts are 1 and 0 with the installer open, 0 and 1 without
    // it.
    EXPECT_EQ(g_restores[0], withInstaller ? 1 : 0);
    EXPECT_EQ(g_restores[1], withInstaller ? 0 : 1);
  }
}

TEST(StartupWin32, InstallFinishingRunWritesTheShortcutsToTheHomeProgram) {
  Sandbox s;
  TStartupFacts facts = s.Facts();
  const std::string desktop = s.root / "公用桌面\\";
  const std::string programs = s.root / "Programs\\";
  ASSERT_TRUE(platform::CreateDirs(desktop).ok());
  ASSERT_TRUE(platform::CreateDirs(programs).ok());
  // A link of the same name to another program is replaced.
  const std::string other = s.root / "other.exe";
  test::WriteFileOrFail(other, "MZ");
  ASSERT_TRUE(EnsureShortcut(programs + "维卡罗装机维护工具套装.lnk", other).ok());

  auto config = s.Config({"/inst"});
  int logonTasks = 0;
  TStartupHooks hooks;
  hooks.createLogonTask = [&] {
    ++logonTasks;
    return Status::Ok();
  };
  TStartup startup(*config, facts, hooks);
  EXPECT_EQ(startup.Run(), 0);
  // One task for the whole run, although two shortcuts are written.
  EXPECT_EQ(logonTasks, 1);
  for (const std::string& folder : {desktop, programs}) {
    auto target = platform::ReadShortcutTarget(folder + "维卡罗装机维护工具套装.lnk");
    ASSERT_TRUE(target.ok()) << folder << ": " << target.error().text;
    // Compared without case, as Windows paths ignore it.
    EXPECT_TRUE(EqualsNoCase(*target, s.exe)) << *target;
  }
}

TEST(StartupWin32, AllUsersFoldersOfTheRunningSystem) {
  auto folders = SystemShortcutFolders(platform::WindowsDirectory(), false);
  ASSERT_TRUE(folders.ok()) << folders.error().text;
  EXPECT_EQ(folders->commonDesktop,
            platform::SpecialFolderPath(platform::kCsidlCommonDesktopDirectory));
  EXPECT_EQ(folders->commonPrograms, platform::SpecialFolderPath(platform::kCsidlCommonPrograms));
  // Two empty strings would also pass the comparison above, so the desktop folder must really have
  // a path.
  EXPECT_FALSE(folders->commonDesktop.empty());
}

}  // namespace vk
