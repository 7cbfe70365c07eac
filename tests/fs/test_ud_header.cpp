// The UD header encoding documented in docs/ud-area.md.
#include <gtest/gtest.h>

#include "fs/udarea/GrubBoot.h"
#include "fs/udarea/UdHeader.h"

namespace vk::bootmedia::udarea {

// The nine ASCII digits are the standard check input of the reflected CRC-32 used by zip. With
// length 0 the all-ones start value meets only the final inversion, which gives 0.
TEST(UdHeader, Crc32IsTheCommonOne) {
  EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
  EXPECT_EQ(Crc32("", 0), 0u);
}

TEST(UdHeader, RoundTripAndEveryDamagedByteIsRejected) {
  UdHeader h;
  h.flags = kFlagZip | kFlagAligned;
  h.coreSectors = 385;
  h.primaryLba = 2048;
  h.primarySectors = 16384;
  // The regions touch without a gap: 2048 + 16384 = 18432 is both the end of the primary and the
  // start of the extended region, and the core's 385 sectors end below 2048.
  h.extendedLba = 18432;
  h.extendedSectors = 2097152;
  h.areaEnd = 18432 + 2097152;
  h.bootCodeCrc = 0x11223344;
  h.configCrc = 0x55667788;
  h.coreCrc = 0x99AABBCC;
  auto sector = EncodeHeader(h);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sector.data()), 8), "VKUDAREA");
  auto back = DecodeHeader(sector.data());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, h);
  // The flip visits the whole sector, so bytes that hold no field must be covered by the decoder's
  // checks too.
  for (size_t i = 0; i < sector.size(); ++i) {
    auto damaged = sector;
    damaged[i] ^= 0x01;
    EXPECT_FALSE(DecodeHeader(damaged.data()).has_value()) << "byte " << i;
  }
}

TEST(UdHeader, RegionsOutOfOrderAreNotAHeader) {
  UdHeader h;
  h.coreSectors = 385;
  h.primaryLba = 100;  // inside the core
  h.primarySectors = 16384;
  // The end agrees with the primary region, so the overlap 100 < 385 is what DecodeHeader has to
  // reject; EncodeHeader does not refuse it.
  h.areaEnd = 100 + 16384;
  auto sector = EncodeHeader(h);
  EXPECT_FALSE(DecodeHeader(sector.data()).has_value());
}

// The boot configuration opens exactly the stores of the header, and fits in its sector.
TEST(UdHeader, BootConfigurationNamesTheStores) {
  UdHeader h;
  h.primaryLba = 2048;
  h.primarySectors = 16384;
  h.extendedLba = 18432;
  h.extendedSectors = 2097152;
  auto sector = MakeBootConfig(h);
  // The explicit size keeps a NUL byte in the string, which the last search on it needs.
  std::string text(reinterpret_cast<const char*>(sector.data()), sector.size());
  EXPECT_NE(text.find("loopback ud0 ($uddisk)2048+16384\n"), std::string::npos);
  EXPECT_NE(text.find("loopback ud1 ($uddisk)18432+2097152\n"), std::string::npos);
  EXPECT_NE(text.find("source (ud0)/fb.cfg\n"), std::string::npos);
  EXPECT_EQ(text.find('\0'), std::string::npos);
  // extendedLba stays 18432, so the zero size alone must drop the second store.
  h.extendedSectors = 0;
  auto without = MakeBootConfig(h);
  std::string text2(reinterpret_cast<const char*>(without.data()), without.size());
  EXPECT_EQ(text2.find("ud1"), std::string::npos);
}

}  // namespace vk::bootmedia::udarea
