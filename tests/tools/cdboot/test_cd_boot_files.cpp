// The CD boot files as files: the stage's header and what follows it, and the EFI boot image's
// file system, read with the installed GRUB's own images and with mtools and fsck.fat.
#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/LittleEndian.h"
#include "support/TestSupport.h"
#include "tools/cdboot/CdBootFixture.h"

namespace vk::test {
namespace {

const uint8_t* Bytes(const std::string& s, size_t offset = 0) {
  return reinterpret_cast<const uint8_t*>(s.data()) + offset;
}

std::string ReadOrFail(const std::string& path) {
  auto bytes = platform::ReadFileBytes(path);
  EXPECT_TRUE(bytes.ok()) << path << ": " << (bytes.ok() ? "" : bytes.error().text);
  return bytes.ok() ? *bytes : std::string();
}

TEST(CdBootFiles, EachBiosImageIsTheStageFollowedByGrubsCdImageOfTheLengthItsHeaderNames) {
  // GRUB's El Torito image begins with its cdboot sector; the installed one is the reference.
  const std::string cdboot = ReadOrFail("/usr/lib/grub/i386-pc/cdboot.img");
  ASSERT_EQ(cdboot.size(), 2048u) << "grub-pc-bin's cdboot.img is needed";
  for (const char* name : {"grldr_cd.bin", "etfsboot.com", "nt5boot.bin"}) {
    SCOPED_TRACE(name);
    const std::string image = ReadOrFail(BootFilesDir() + name);
    ASSERT_GT(image.size(), 4096u);
    EXPECT_EQ(image.substr(0x40, 8), "VKCDSTG1");
    EXPECT_EQ(platform::Le32(Bytes(image, 0x48)), image.size() - 2048) << "payload length";
    EXPECT_EQ(image.substr(2, 62), std::string(62, '\0'))
        << "the place of a boot information table stays free";
    EXPECT_EQ(platform::Le16(Bytes(image, 510)), 0xAA55);
    EXPECT_EQ(image.substr(2048, 2048), cdboot) << "GRUB's cdboot follows the stage";
  }
}

TEST(CdBootFiles, TheStageIsTheSameInEveryImage) {
  // The images are one stage with different payloads: only the header's length may differ.
  std::string loader = ReadOrFail(BootFilesDir() + "grldr_cd.bin").substr(0, 2048);
  ASSERT_EQ(loader.size(), 2048u);
  loader.replace(0x48, 4, 4, '\0');
  for (const char* name : {"etfsboot.com", "nt5boot.bin"}) {
    SCOPED_TRACE(name);
    std::string other = ReadOrFail(BootFilesDir() + name).substr(0, 2048);
    ASSERT_EQ(other.size(), 2048u);
    other.replace(0x48, 4, 4, '\0');
    EXPECT_EQ(loader, other);
  }
}

// The machine type in the PE header of a Windows/EFI executable.
uint16_t PeMachine(const std::string& image) {
  if (image.size() < 0x40) return 0;
  uint32_t pe = platform::Le32(Bytes(image, 0x3C));
  if (pe + 6 > image.size() || image.compare(pe, 4, std::string("PE\0\0", 4)) != 0) return 0;
  return platform::Le16(Bytes(image, pe + 4));
}

TEST(CdBootFiles, EfisysIsAFatImageAnElToritoEntryCanNameWithBothEfiLoaders) {
  const std::string efisys = BootFilesDir() + "efisys.bin";
  auto size = platform::FileSize(efisys);
  ASSERT_TRUE(size.ok()) << size.error().text;
  EXPECT_EQ(*size % 512, 0u);
  EXPECT_LE(*size / 512, 65535u) << "an El Torito entry counts at most 65535 sectors";

  RunTool("fsck.fat -n '" + efisys + "' 2>&1");
  auto folder = MakeTempFolder();
  struct Loader {
    const char* name;
    uint16_t machine;
  };
  for (Loader loader : {Loader{"BOOTX64.EFI", 0x8664}, Loader{"BOOTIA32.EFI", 0x014C}}) {
    SCOPED_TRACE(loader.name);
    const std::string copy = folder / loader.name;
    RunTool("MTOOLS_SKIP_CHECK=1 mcopy -n -i '" + efisys + "' ::/EFI/BOOT/" + loader.name + " '" +
            copy + "' 2>&1");
    EXPECT_EQ(PeMachine(ReadOrFail(copy)), loader.machine);
  }
}

TEST(CdBootFiles, TheCdPayloadIsOneSectorThatIsAlsoABootSector) {
  const std::string cd = ReadOrFail(BootFilesDir() + "payload/cdpayload.bin");
  ASSERT_EQ(cd.size(), 2048u) << "one CD sector";
  EXPECT_EQ(platform::Le16(Bytes(cd, 510)), 0xAA55) << "also chainloadable as a boot sector";
  EXPECT_NE(cd.substr(0, 512).find("VK-ISO-PAYLOAD"), std::string::npos)
      << "the marker lies in the first sector, which every loader loads";
}

}  // namespace
}  // namespace vk::test
