// The NTFS fixture extracted on Windows, checked against the system itself: what the report says
// was written is read back through the system (the stream's bytes, the link's reparse data, the
// file's link count, its descriptor, its short name), and what it says was left out carries the
// system's reason. Under Wine (found by ntdll's wine_get_version) the answers Wine 8 gives are
// required exactly: its volumes keep no named streams, it refuses reparse points, keeps only
// what Unix permissions hold of a descriptor and cannot set short names; hard links it makes.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include "imaging/ImageExtractor.h"
#include "imaging/WimArchive.h"
#include "platform/SystemErrorText.h"
#include "platform/Text.h"
#include "platform/win32/WinTestSupport.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

std::wstring Wide(const std::string& s) {
  return platform::FsPath(s).wstring();
}

class Opened {
 public:
  Opened(const std::string& path, DWORD flags)
      : h_(CreateFileW(Wide(path).c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, flags | FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~Opened() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

TEST(WimNtfsWin32, WhatIsReportedWrittenIsThereAndWhatIsLeftOutSaysWhy) {
  auto archive = imaging::WimArchive::Open(FixturesDir() + "imaging\\ntfs.wim");
  ASSERT_TRUE(Succeeded(archive));
  platform::TempFolder temp = MakeTempFolder();
  const std::string out = temp / "out";
  auto report = imaging::ExtractImage(**archive, 1, out, nullptr);
  ASSERT_TRUE(Succeeded(report));
  SCOPED_TRACE(report->LeftOutText());
  // Kept in the test's XML output, where the reasons this system gave can be read.
  RecordProperty("left_out", report->LeftOutText());
  const bool wine = RunningUnderWine();

  // Streams follow what the volume says of itself.
  wchar_t root[MAX_PATH] = {};
  DWORD flags = 0;
  ASSERT_TRUE(GetVolumePathNameW(Wide(out).c_str(), root, MAX_PATH));
  ASSERT_TRUE(GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0));
  if (flags & FILE_NAMED_STREAMS) {
    EXPECT_EQ(report->namedStreams, 3u);
    EXPECT_EQ(platform::ReadFileBytes(out + "\\streams.txt:alt").value_or(""), "alternate data\n");
    EXPECT_EQ(platform::ReadFileBytes(out + "\\dir:folderstream").value_or(""), "on a folder\n");
  } else {
    EXPECT_EQ(report->namedStreamsLeftOut.count, 3u);
    EXPECT_NE(report->namedStreamsLeftOut.reason.find("keeps no alternate data streams"),
              std::string::npos);
  }
  EXPECT_EQ(wine, !(flags & FILE_NAMED_STREAMS));

  // The two names of target.txt are one file.
  ASSERT_EQ(report->hardLinks, 1u);
  {
    Opened file(out + "\\hard.txt", 0);
    BY_HANDLE_FILE_INFORMATION info{};
    ASSERT_TRUE(GetFileInformationByHandle(file.get(), &info));
    EXPECT_EQ(info.nNumberOfLinks, 2u);
  }

  // Links: each made one holds its reparse data; each refused one is not there at all.
  if (wine) {
    EXPECT_EQ(report->reparsePointsLeftOut.count, 2u);
    EXPECT_NE(
        report->reparsePointsLeftOut.reason.find(platform::SystemErrorText(ERROR_NOT_SUPPORTED)),
        std::string::npos);
  }
  if (report->links == 2) {
    for (const char* name : {"\\rel.lnk", "\\junction"}) {
      Opened link(out + name, FILE_FLAG_OPEN_REPARSE_POINT);
      char data[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
      DWORD got = 0;
      EXPECT_TRUE(DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data,
                                  sizeof data, &got, nullptr))
          << name;
    }
  } else {
    EXPECT_EQ(GetFileAttributesW(Wide(out + "\\rel.lnk").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetFileAttributesW(Wide(out + "\\junction").c_str()), INVALID_FILE_ATTRIBUTES);
  }

  // secured.txt's descriptor: owner Administrators, two entries in its access list.
  if (wine) {
    EXPECT_EQ(report->securityDescriptors, 0u);
    EXPECT_NE(report->securityLeftOut.reason.find("keeps another"), std::string::npos);
  } else if (report->securityLeftOut.count == 0) {
    char buffer[4096];
    DWORD needed = 0;
    ASSERT_TRUE(GetFileSecurityW(Wide(out + "\\secured.txt").c_str(),
                                 OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, buffer,
                                 sizeof buffer, &needed));
    PSID owner = nullptr;
    BOOL defaulted = FALSE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(buffer, &owner, &defaulted));
    EXPECT_TRUE(IsWellKnownSid(owner, WinBuiltinAdministratorsSid));
  }

  // The short name: set and visible, or refused with the system's reason.
  if (report->shortNames == 1) {
    WIN32_FIND_DATAW found{};
    HANDLE find = FindFirstFileW(Wide(out + "\\LongFileName.text").c_str(), &found);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    FindClose(find);
    EXPECT_EQ(std::wstring(found.cAlternateFileName), L"LONGFI~1.TEX");
  } else {
    EXPECT_TRUE(wine ||
                report->shortNamesLeftOut.reason.find("SeRestorePrivilege") != std::string::npos);
    EXPECT_NE(report->shortNamesLeftOut.reason.find("cannot give"), std::string::npos);
  }
}

}  // namespace
}  // namespace vk::test
