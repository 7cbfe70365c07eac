// On Windows: the mount adapter loads the project's own wimgapi.dll from the program's folder
// and mounts by extraction through it; a commit is refused with the library's own words, an
// unmount without commit takes the image's files away, and TWinImagingClass goes the same way.
#include <windows.h>

#include <gtest/gtest.h>

#include "imaging/ImagingTestSupport.h"
#include "imaging/WimMountApi.h"
#include "imaging/uWinImagingClass.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

std::string WimgapiFixture(const char* name) {
  return FixturesDir() + "imaging" + platform::PathDelim() + name;
}

TEST(WimgapiWin32, MountAndUnmountThroughTheOwnLibrary) {
  auto api = imaging::WimMountApi::Load(ProgramDir());
  ASSERT_TRUE(Succeeded(api));
  EXPECT_NE((*api)->Describe().find("wimgapi.dll"), std::string::npos);
  auto temp = MakeTempFolder();
  const std::string mount = temp / "mount";
  ASSERT_TRUE(Succeeded((*api)->Mount(WimgapiFixture("xpress.wim"), 1, mount, temp.path())));
  EXPECT_EQ(wimtest::TreeDifference(wimtest::FixtureTree(), wimtest::ReadTree(mount)), "");

  Status commit = (*api)->Unmount(mount, WimgapiFixture("xpress.wim"), 1, true);
  ASSERT_FALSE(commit);
  EXPECT_NE(commit.error().text.find("writing side"), std::string::npos) << commit.error().text;
  EXPECT_EQ(commit.error().code, 50u);  // ERROR_NOT_SUPPORTED
  EXPECT_EQ(wimtest::TreeDifference(wimtest::FixtureTree(), wimtest::ReadTree(mount)), "");

  ASSERT_TRUE(Succeeded((*api)->Unmount(mount, WimgapiFixture("xpress.wim"), 1, false)));
  EXPECT_TRUE(wimtest::ReadTree(mount).empty());
  Status again = (*api)->Unmount(mount, WimgapiFixture("xpress.wim"), 1, false);
  ASSERT_FALSE(again);
  EXPECT_NE(again.error().text.find("no image is mounted"), std::string::npos)
      << again.error().text;

  // A damaged file is refused through the library with the library's reason, nothing written.
  const std::string damaged = temp / "damaged.wim";
  WriteFileOrFail(damaged, std::string("MSWIM\0\0\0", 8) + std::string(400, '\xff'));
  Status refused = (*api)->Mount(damaged, 1, temp / "other", temp.path());
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("WIMMountImage failed"), std::string::npos)
      << refused.error().text;
  EXPECT_FALSE(platform::PathExists(temp / "other"));
}

TEST(WimgapiWin32, WinImagingClassMountsInTheTemporaryFolder) {
  TWinImagingClass imaging(ProgramDir());
  auto temp = MakeTempFolder();  // inside the temporary folder
  const std::string mount = temp / "pe";
  ASSERT_TRUE(imaging.MountWimImage(WimgapiFixture("lzx.wim"), 1, mount)) << imaging.LastError();
  EXPECT_TRUE(platform::FileExists(mount + platform::PathDelim() + "readme.txt"));
  EXPECT_FALSE(imaging.UnmountWimImage(WimgapiFixture("lzx.wim"), 1, true, mount));
  EXPECT_NE(imaging.LastError().find("writing side"), std::string::npos) << imaging.LastError();
  ASSERT_TRUE(imaging.UnmountWimImage(WimgapiFixture("lzx.wim"), 1, false, mount))
      << imaging.LastError();
  EXPECT_TRUE(wimtest::ReadTree(mount).empty());
}

TEST(WimgapiWin32, MissingLibraryIsAClearFailure) {
  auto temp = MakeTempFolder();
  auto api = imaging::WimMountApi::Load(temp.path());
  ASSERT_FALSE(api);
  EXPECT_NE(api.error().text.find("wimgapi.dll does not exist"), std::string::npos)
      << api.error().text;
}

// The handle functions of the own library, called as any program that loads it calls them.
TEST(WimgapiWin32, HandleFunctionsOpenCountDescribeAndClose) {
  const std::wstring dll = platform::FsPath(ProgramDir() + "wimgapi.dll").wstring();
  HMODULE module = LoadLibraryW(dll.c_str());
  ASSERT_NE(module, nullptr);
  struct Free {
    HMODULE m;
    ~Free() { FreeLibrary(m); }
  } release{module};
  using CreateFn = HANDLE(WINAPI*)(PCWSTR, DWORD, DWORD, DWORD, DWORD, PDWORD);
  using CloseFn = BOOL(WINAPI*)(HANDLE);
  using CountFn = DWORD(WINAPI*)(HANDLE);
  using InfoFn = BOOL(WINAPI*)(HANDLE, PVOID*, PDWORD);
  auto create = reinterpret_cast<CreateFn>(GetProcAddress(module, "WIMCreateFile"));
  auto close = reinterpret_cast<CloseFn>(GetProcAddress(module, "WIMCloseHandle"));
  auto count = reinterpret_cast<CountFn>(GetProcAddress(module, "WIMGetImageCount"));
  auto info = reinterpret_cast<InfoFn>(GetProcAddress(module, "WIMGetImageInformation"));
  ASSERT_TRUE(create && close && count && info);

  const std::wstring wim = platform::FsPath(WimgapiFixture("solid.esd")).wstring();
  DWORD created = 0;
  // An .esd is opened with the flag that admits LZMS from the first attempt.
  HANDLE h = create(wim.c_str(), GENERIC_READ, OPEN_EXISTING, 0x20000000, 0, &created);
  ASSERT_NE(h, nullptr) << GetLastError();
  EXPECT_EQ(created, 1u);
  EXPECT_EQ(count(h), 1u);
  PVOID buffer = nullptr;
  DWORD size = 0;
  ASSERT_TRUE(info(h, &buffer, &size)) << GetLastError();
  ASSERT_GE(size, 2u);
  const auto* text = static_cast<const wchar_t*>(buffer);
  EXPECT_EQ(text[0], 0xFEFF);  // the byte-order mark
  const std::wstring xml(text + 1, size / 2 - 1);
  EXPECT_NE(xml.find(L"<NAME>Fixture LZMS</NAME>"), std::wstring::npos);
  LocalFree(buffer);
  EXPECT_TRUE(close(h));
  EXPECT_FALSE(close(h));  // a closed handle is not followed
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Creating a file needs the writing side; a foreign file is refused as a bad format.
  auto temp = MakeTempFolder();
  const std::wstring fresh = platform::FsPath(temp / "new.wim").wstring();
  EXPECT_EQ(create(fresh.c_str(), GENERIC_WRITE, CREATE_NEW, 0, 0, &created), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(platform::PathExists(temp / "new.wim"));
  WriteFileOrFail(temp / "foreign.wim", std::string(1024, 'x'));
  const std::wstring foreign = platform::FsPath(temp / "foreign.wim").wstring();
  EXPECT_EQ(create(foreign.c_str(), GENERIC_READ, OPEN_EXISTING, 0, 0, &created), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

// The library is loaded once for the process: a missing file fails and loads nothing, the
// program's own library loads, and after that a further call changes nothing.
TEST(WimgapiWin32, TheLibraryIsLoadedOnceForTheProcess) {
  auto temp = MakeTempFolder();
  if (!TWinImagingClass::WimApiLoaded()) {
    EXPECT_FALSE(TWinImagingClass::LoadWimApi(temp / "wimgapi.dll"));
    EXPECT_FALSE(TWinImagingClass::WimApiLoaded());
  }
  ASSERT_TRUE(TWinImagingClass::LoadWimApi(ProgramDir() + "wimgapi.dll"));
  EXPECT_TRUE(TWinImagingClass::WimApiLoaded());
  EXPECT_TRUE(TWinImagingClass::LoadWimApi(temp / "wimgapi.dll"));
  EXPECT_NE(GetModuleHandleW(platform::FsPath(ProgramDir() + "wimgapi.dll").wstring().c_str()),
            nullptr);
}

}  // namespace
}  // namespace vk::test

namespace vk::test {
namespace {

// An LZMS file opens only with the flag that admits LZMS: an .esd gets it from the first
// attempt, a .wim with LZMS content after the library refused it once as a bad format.
TEST(WimgapiWin32, LzmsFilesOpenWithTheirFlagFirstOrOnTheRetry) {
  auto temp = MakeTempFolder();
  const std::string lzmsWim = temp / "lzms.wim";
  ASSERT_TRUE(platform::CopyOneFile(WimgapiFixture("solid.esd"), lzmsWim, false));
  HMODULE module = LoadLibraryW(platform::FsPath(ProgramDir() + "wimgapi.dll").wstring().c_str());
  ASSERT_NE(module, nullptr);
  using CreateFn = HANDLE(WINAPI*)(PCWSTR, DWORD, DWORD, DWORD, DWORD, PDWORD);
  using CloseFn = BOOL(WINAPI*)(HANDLE);
  auto create = reinterpret_cast<CreateFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "WIMCreateFile")));
  auto close = reinterpret_cast<CloseFn>(
      reinterpret_cast<void*>(GetProcAddress(module, "WIMCloseHandle")));
  ASSERT_TRUE(create && close);
  const std::wstring wide = platform::FsPath(lzmsWim).wstring();
  DWORD result = 0;
  EXPECT_EQ(create(wide.c_str(), GENERIC_READ, OPEN_EXISTING, 0, 0, &result), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_FORMAT));
  HANDLE opened = create(wide.c_str(), GENERIC_READ, OPEN_EXISTING, 0x20000000, 0, &result);
  ASSERT_NE(opened, nullptr);
  EXPECT_TRUE(close(opened));
  FreeLibrary(module);

  EXPECT_EQ(imaging::FirstOpenFlags(WimgapiFixture("solid.esd"), 0), imaging::kWimFlagAllowLzms);
  EXPECT_EQ(imaging::FirstOpenFlags("X.ESD", 0), imaging::kWimFlagAllowLzms);
  EXPECT_EQ(imaging::FirstOpenFlags(lzmsWim, 0), 0u);
  EXPECT_EQ(imaging::FirstOpenFlags(lzmsWim, 3), imaging::kWimFlagAllowLzms);
  auto api = imaging::WimMountApi::Load(ProgramDir());
  ASSERT_TRUE(Succeeded(api));
  TWIMContainer receiver;
  for (const std::string& file : {WimgapiFixture("solid.esd"), lzmsWim, WimgapiFixture("lzx.wim")}) {
    auto count = (*api)->ImageCount(file, temp.path(), receiver.CallbackData());
    ASSERT_TRUE(Succeeded(count)) << file;
    EXPECT_EQ(*count, 1u) << file;
  }
  TWinImagingClass imaging(ProgramDir());
  ASSERT_TRUE(imaging.MountWimImage(lzmsWim, 1, temp / "mounted")) << imaging.LastError();
  EXPECT_TRUE(platform::FileExists(temp / "mounted" + "\\readme.txt"));
  ASSERT_TRUE(imaging.UnmountWimImage(lzmsWim, 1, false, temp / "mounted")) << imaging.LastError();
}

}  // namespace
}  // namespace vk::test
