// TWinImagingClass, TWIMContainer and CaptureExclusions over the fixture WIM files and copies of
// them with a rewritten header or XML: what is a WIM, what each image is, the checks that keep a
// lying header from sizing anything, copies that outlive the next load, exclusions matched by
// whole path components, and mounting by extraction into fresh folders only.
#include <gtest/gtest.h>

#include <cstring>

#include "imaging/ExtractMount.h"
#include "imaging/ImagingTestSupport.h"
#include "imaging/Utf16.h"
#include "imaging/uWIMContainer.h"
#include "imaging/uWinImagingClass.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

std::string Fixture(const char* name) {
  return FixturesDir() + "imaging" + platform::PathDelim() + name;
}

std::string FixtureBytes(const char* name) {
  auto bytes = platform::ReadFileBytes(Fixture(name));
  EXPECT_TRUE(Succeeded(bytes));
  return bytes.value_or("");
}

void PutLe(std::string& bytes, size_t offset, uint64_t value, size_t width) {
  for (size_t i = 0; i < width; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

// Writes the 24-byte resource header at `offset`: stored size, flags, offset, original size.
void PutResource(std::string& bytes, size_t offset, uint64_t size, uint64_t at) {
  PutLe(bytes, offset, size, 7);
  bytes[offset + 7] = 0;
  PutLe(bytes, offset + 8, at, 8);
  PutLe(bytes, offset + 16, size, 8);
}

// none.wim with `xml` (UTF-8, written as UTF-16LE after a byte-order mark) appended as its XML
// data, and `imageCount` in the header.
std::string WithXml(const std::string& xml, uint32_t imageCount) {
  std::string bytes = FixtureBytes("none.wim");
  std::string utf16 = "\xFF\xFE";
  for (char c : xml) {  // the test documents are ASCII
    utf16 += c;
    utf16 += '\0';
  }
  PutResource(bytes, 72, utf16.size(), bytes.size());
  PutLe(bytes, 44, imageCount, 4);
  return bytes + utf16;
}

std::string WriteCopy(const platform::TempFolder& temp, const std::string& name,
                      const std::string& bytes) {
  const std::string path = temp / name;
  WriteFileOrFail(path, bytes);
  return path;
}

TEST(WinImagingClass, IsWimFileTellsWimFilesFromOthers) {
  auto temp = MakeTempFolder();
  std::string signature("MSWIM\0\0\0", 8);
  struct Case {
    const char* what;
    std::string path;
    bool wim;
  } cases[] = {
      {"stored WIM", Fixture("none.wim"), true},
      {"LZX WIM", Fixture("lzx.wim"), true},
      {"solid ESD", Fixture("solid.esd"), true},
      {"248 bytes with the signature", WriteCopy(temp, "a.wim", signature + std::string(240, 'x')),
       true},
      {"247 bytes with the signature", WriteCopy(temp, "b.wim", signature + std::string(239, 'x')),
       false},
      {"foreign file", WriteCopy(temp, "c.wim", std::string(4096, 'M')), false},
      {"signature without its zeros", WriteCopy(temp, "d.wim", "MSWIMxxx" + std::string(300, 0)),
       false},
      {"missing file", temp / "missing.wim", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TWinImagingClass::IsWimFile(c.path), c.wim) << c.what;
  }
}

TEST(WinImagingClass, RecordsFollowTheXmlRules) {
  auto temp = MakeTempFolder();
  const std::string xml =
      "<WIM><TOTALBYTES>1</TOTALBYTES>"
      "<IMAGE INDEX=\"1\"><DISPLAYNAME>  Shown  </DISPLAYNAME><NAME>Plain</NAME>"
      "<DESCRIPTION> Desc </DESCRIPTION><TOTALBYTES>12345</TOTALBYTES><DIRCOUNT>3</DIRCOUNT>"
      "<FILECOUNT>4</FILECOUNT><HARDLINKBYTES>7</HARDLINKBYTES>"
      "<LASTMODIFICATIONTIME><HIGHPART>0x01D5A0C0</HIGHPART><LOWPART>0x00000000</LOWPART>"
      "</LASTMODIFICATIONTIME>"
      "<WINDOWS><ARCH>5</ARCH><INSTALLATIONTYPE> Client </INSTALLATIONTYPE>"
      "<VERSION><MAJOR>6</MAJOR><MINOR>1</MINOR></VERSION><EDITIONID>Ultimate</EDITIONID>"
      "<LANGUAGES><DEFAULT>zh-CN</DEFAULT></LANGUAGES><SYSTEMROOT>WINDOWS</SYSTEMROOT>"
      "</WINDOWS></IMAGE>"
      "<IMAGE INDEX=\"2\"><WINDOWS><ARCH>9</ARCH><INSTALLATIONTYPE>Server</INSTALLATIONTYPE>"
      "</WINDOWS></IMAGE>"
      "<IMAGE INDEX=\"3\"><NAME>PE</NAME><WINDOWS><ARCH>12</ARCH>"
      "<INSTALLATIONTYPE>WindowsPE</INSTALLATIONTYPE></WINDOWS></IMAGE>"
      "<IMAGE INDEX=\"4\"><NAME>no windows</NAME><WINDOWS><ARCH>0</ARCH></WINDOWS></IMAGE>"
      "</WIM>";
  const std::string path = WriteCopy(temp, "rules.wim", WithXml(xml, 4));
  TWinImagingClass imaging("");
  ASSERT_TRUE(imaging.LoadImageInfo(path)) << imaging.LastError();
  ASSERT_EQ(imaging.ImageCount(), 4u);
  struct Expect {
    const char* name;
    bool is64, server, notClient;
  } expected[] = {
      {"Shown", false, false, false},       // ARM is 32-bit; " Client " counts as client
      {"Image Index 2", true, false, true}, // no name; "Server" is a server, no client
      {"PE", true, false, true},            // ARM64; WindowsPE is neither
      {"no windows", false, false, true},
  };
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i + 1);
    auto r = imaging.Get(i);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Index, i + 1);
    EXPECT_EQ(r->Name, expected[i].name);
    EXPECT_EQ(r->Is64Bit, expected[i].is64);
    EXPECT_EQ(r->NotClient, expected[i].notClient);
    EXPECT_EQ(r->IsServer, i == 1);
  }
  auto first = *imaging.Get(0);
  EXPECT_EQ(first.Description, "Desc");
  EXPECT_EQ(first.TotalBytes, 12345);
  EXPECT_EQ(first.DirCount, 3);
  EXPECT_EQ(first.FileCount, 4);
  EXPECT_EQ(first.HardLinkBytes, 7);
  EXPECT_EQ(first.MajorVersion, 6);
  EXPECT_EQ(first.MinorVersion, 1);
  EXPECT_EQ(first.EditionId, "Ultimate");
  EXPECT_EQ(first.DefaultLanguage, "zh-CN");
  EXPECT_EQ(first.SystemRoot, "WINDOWS");
  // 0x01D5A0C0'00000000 is 2019-11-21 23:04 UTC, 43790.96 days after 1899-12-30: the local
  // date-time lies within 14 hours of it, whatever the machine's time zone.
  EXPECT_GT(first.LastModified, 43790.96 - 14.0 / 24);
  EXPECT_LT(first.LastModified, 43790.97 + 14.0 / 24);
  EXPECT_FALSE(imaging.Get(4).has_value());
}

TEST(WinImagingClass, IndexesBeyond255KeepTheirNumber) {
  auto temp = MakeTempFolder();
  constexpr uint32_t kCount = 300;
  std::string xml = "<WIM>";
  for (uint32_t i = 1; i <= kCount; ++i)
    xml += "<IMAGE INDEX=\"" + std::to_string(i) + "\"><NAME>n" + std::to_string(i) +
           "</NAME></IMAGE>";
  xml += "</WIM>";
  std::string bytes = WithXml(xml, kCount);
  // Room in the blob table for 300 entries: the table is placed over bytes of the file that
  // exist; its content is not read to list images.
  PutResource(bytes, 48, kCount * 50, 208);
  const std::string path = WriteCopy(temp, "many.wim", bytes);
  TWinImagingClass imaging("");
  ASSERT_TRUE(imaging.LoadImageInfo(path)) << imaging.LastError();
  ASSERT_EQ(imaging.ImageCount(), kCount);
  for (size_t position : {0u, 255u, 256u, 299u}) {
    auto r = imaging.Get(position);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->Index, position + 1);
    EXPECT_EQ(r->Name, "n" + std::to_string(position + 1));
  }
}

TEST(WinImagingClass, LyingHeadersAreRefusedAndCopiesOutliveTheNextLoad) {
  auto temp = MakeTempFolder();
  TWinImagingClass imaging("");
  ASSERT_TRUE(imaging.LoadImageInfo(Fixture("lzx.wim"))) << imaging.LastError();
  const std::optional<TWimImageInfo> kept = imaging.Get(0);
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->Name, "Fixture LZX");
  EXPECT_EQ(kept->Description, "The fixture tree, LZX");

  const std::string good = FixtureBytes("none.wim");
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  };
  std::vector<Case> cases;
  {
    std::string b = good;  // the XML size says more than the file holds
    PutResource(b, 72, b.size() * 4, 0xa1a2);
    cases.push_back({"lying XML size", b, "XML"});
  }
  {
    std::string b = good;  // an XML offset past the end
    PutResource(b, 72, 0x378, b.size() + 2);
    cases.push_back({"XML past the end", b, "XML"});
  }
  {
    std::string b = good;  // more images than the blob table can list
    PutLe(b, 44, 1000, 4);
    cases.push_back({"image count beyond the file", b, "1000 images"});
  }
  {
    std::string b = good;  // the XML is not XML
    b.replace(0xa1a2 + 2, 8, std::string("<\0W\0I\0<\0", 8));
    cases.push_back({"broken XML", b, ""});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteCopy(temp, "bad.wim", c.bytes);
    EXPECT_FALSE(imaging.LoadImageInfo(path));
    EXPECT_NE(imaging.LastError().find(c.reason), std::string::npos) << imaging.LastError();
    EXPECT_EQ(imaging.ImageCount(), 0u);
    EXPECT_FALSE(imaging.Get(0).has_value());
  }
  // The copy taken before is untouched by the loads that followed.
  EXPECT_EQ(kept->Name, "Fixture LZX");
  EXPECT_EQ(kept->Index, 1u);
  ASSERT_TRUE(imaging.LoadImageInfo(Fixture("solid.esd"))) << imaging.LastError();
  EXPECT_EQ(imaging.Get(0)->Name, "Fixture LZMS");
  EXPECT_EQ(kept->Name, "Fixture LZX");
}

TEST(CaptureExclusions, MatchWholePathComponents) {
  struct Case {
    const char* path;
    bool excluded;
  } cases[] = {
      {"C:\\pagefile.sys", true},
      {"C:\\HIBERFIL.SYS", true},
      {"C:\\$Recycle.Bin\\x", true},
      {"C:\\System Volume Information\\tracking.log", true},
      {"D:\\Windows\\CSC\\v2.0.6", true},
      {"/Windows/CSC", true},
      {"C:\\Users\\hiberfil.sys", false},
      {"C:\\pagefile.sys.old", false},
      {"C:\\Recycled-files\\a", false},
      {"C:\\Windows\\CSCache", false},
      {"C:\\Windows", false},
  };
  EXPECT_EQ(CaptureExclusions.size(), 11u);
  for (const Case& c : cases) EXPECT_EQ(IsCaptureExcluded(c.path), c.excluded) << c.path;
}

TEST(WIMContainer, OpensListsAndRefusesForeignFiles) {
  TWIMContainer container(Fixture("xpress.wim"));
  EXPECT_EQ(container.CreationDisposition(), TWIMContainer::kOpenAlways);
  ASSERT_TRUE(container.OpenContainer()) << container.LastError();
  EXPECT_TRUE(container.OpenContainer());  // opening again keeps it open
  EXPECT_EQ(container.ImageCount(), 1u);
  ASSERT_EQ(container.Names().size(), 1u);
  EXPECT_EQ(container.Names()[0], "Fixture XPRESS");
  ASSERT_EQ(container.ImageList().Count(), 1u);
  EXPECT_EQ(container.ImageList().Get(0)->Index(), 1u);
  EXPECT_EQ(container.ImageList().Get(1), nullptr);
  container.CloseContainer();
  EXPECT_FALSE(container.Opened());
  EXPECT_EQ(container.ImageList().Count(), 0u);

  auto temp = MakeTempFolder();
  TWIMContainer foreign(WriteCopy(temp, "foreign.wim", std::string(4096, 'x')));
  EXPECT_FALSE(foreign.OpenContainer());
  EXPECT_NE(foreign.LastError().find("not a WIM file"), std::string::npos) << foreign.LastError();
  TWIMContainer damaged(WriteCopy(temp, "damaged.wim",
                                  std::string("MSWIM\0\0\0", 8) + std::string(400, '\xff')));
  EXPECT_FALSE(damaged.OpenContainer());
  EXPECT_NE(damaged.LastError().find("In Open method"), std::string::npos) << damaged.LastError();
  // A file that does not exist would be created, which needs the writing side.
  TWIMContainer missing(temp / "new.wim");
  EXPECT_EQ(missing.CreationDisposition(), TWIMContainer::kCreateAlways);
  EXPECT_FALSE(missing.OpenContainer());
  EXPECT_NE(missing.LastError().find("writing side"), std::string::npos) << missing.LastError();
  EXPECT_FALSE(platform::PathExists(temp / "new.wim"));

  struct AccessCase {
    uint32_t given, kept;
  } accesses[] = {
      {TWIMContainer::kGenericRead, TWIMContainer::kGenericRead},
      {TWIMContainer::kGenericWrite, TWIMContainer::kGenericWrite},
      {TWIMContainer::kWimMountAccess | 1, TWIMContainer::kWimMountAccess | 1},
      {0x10000000u, TWIMContainer::kGenericRead},
      {0, TWIMContainer::kGenericRead},
  };
  for (const AccessCase& a : accesses) {
    missing.SetDesiredAccess(a.given);
    EXPECT_EQ(missing.DesiredAccess(), a.kept) << std::hex << a.given;
  }
}

// Mounting by extraction, the way of the Windows build's own library and of Linux without FUSE.
TEST(ExtractMount, MountsIntoFreshFoldersOnlyAndUnmountTakesOnlyItsOwn) {
  auto temp = MakeTempFolder();
  const std::string mount = temp / "mount";
  ASSERT_TRUE(Succeeded(imaging::MountByExtracting(Fixture("lzx.wim"), 1, mount)));
  EXPECT_TRUE(imaging::IsExtractMounted(mount));
  const auto mounted = wimtest::ReadTree(mount);
  EXPECT_EQ(wimtest::TreeDifference(wimtest::FixtureTree(), mounted), "");
  // A second mount on the same folder is refused, and what is there stays.
  Status again = imaging::MountByExtracting(Fixture("lzx.wim"), 1, mount);
  EXPECT_FALSE(again);
  EXPECT_EQ(wimtest::ReadTree(mount), mounted);
  // Committing needs the writing side: refused, the mount stays.
  Status commit = imaging::UnmountExtracted(mount, true);
  ASSERT_FALSE(commit);
  EXPECT_EQ(commit.error().text, imaging::kCommitNotAvailable);
  EXPECT_TRUE(imaging::IsExtractMounted(mount));
  EXPECT_EQ(wimtest::ReadTree(mount), mounted);
  // Without commit the content goes and the empty folder stays; a second unmount is refused.
  ASSERT_TRUE(Succeeded(imaging::UnmountExtracted(mount, false)));
  EXPECT_TRUE(platform::DirExists(mount));
  EXPECT_TRUE(wimtest::ReadTree(mount, false).empty());
  EXPECT_FALSE(imaging::UnmountExtracted(mount, false));

  // A folder with something in it is never mounted on, and a folder that is no mount is never
  // emptied.
  const std::string full = temp / "full";
  ASSERT_TRUE(Succeeded(platform::CreateDirs(full)));
  WriteFileOrFail(full + platform::PathDelim() + "keep.txt", "mine");
  EXPECT_FALSE(imaging::MountByExtracting(Fixture("lzx.wim"), 1, full));
  EXPECT_FALSE(imaging::UnmountExtracted(full, false));
  EXPECT_EQ(platform::ReadFileBytes(full + platform::PathDelim() + "keep.txt").value_or(""),
            "mine");
  // A missing image leaves the handed-over empty folder as it was.
  EXPECT_FALSE(imaging::MountByExtracting(Fixture("lzx.wim"), 3, mount));
  EXPECT_TRUE(platform::DirExists(mount));
  EXPECT_FALSE(imaging::IsExtractMounted(mount));
}

TEST(WinImagingClass, MountRefusesFoldersOutsideTheTemporaryFolderAndMissingImages) {
  TWinImagingClass imaging("");
  // The fixtures folder is not inside the temporary folder: nothing is created there.
  const std::string outside = FixturesDir() + "imaging" + platform::PathDelim() + "mount-here";
  EXPECT_FALSE(imaging.MountWimImage(Fixture("lzx.wim"), 1, outside));
  EXPECT_NE(imaging.LastError().find("temporary folder"), std::string::npos) << imaging.LastError();
  EXPECT_FALSE(platform::PathExists(outside));

  auto temp = MakeTempFolder();
  const std::string mount = temp / "m";
  EXPECT_FALSE(imaging.MountWimImage(Fixture("lzx.wim"), 3, mount));
  EXPECT_NE(imaging.LastError().find("no image 3"), std::string::npos) << imaging.LastError();
  EXPECT_FALSE(platform::PathExists(mount));
  EXPECT_FALSE(imaging.UnmountWimImage(Fixture("lzx.wim"), 1, false, mount));
  EXPECT_NE(imaging.LastError().find("does not exist"), std::string::npos) << imaging.LastError();
  EXPECT_FALSE(imaging.MountWimImage(temp / "none", 1, mount));
  EXPECT_NE(imaging.LastError().find("not a WIM"), std::string::npos) << imaging.LastError();
}

}  // namespace
}  // namespace vk::test
