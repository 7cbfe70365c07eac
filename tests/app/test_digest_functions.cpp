#include <gtest/gtest.h>

#include "app/uDigestFunctions.h"
#include "platform/Digest.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk {

TEST(SHA1OfFile, DigestProgressAndCancel) {
  auto dir = test::MakeTempFolder();
  // Nine MiB and a bit: three 4 MiB blocks, the last one short.
  std::string content(9 * 1048576 + 123, '\0');
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 % 251);
  test::WriteFileOrFail(dir / "big.bin", content);

  std::vector<uint64_t> seen;
  std::string digest = SHA1OfFile(dir / "big.bin", [&](bool&, uint64_t done, uint64_t total) {
    EXPECT_EQ(total, content.size());
    seen.push_back(done);
  });
  EXPECT_EQ(digest, platform::Sha1Hex(content));
  EXPECT_EQ(seen, (std::vector<uint64_t>{4194304, 8388608, content.size()}));

  int calls = 0;
  EXPECT_EQ(SHA1OfFile(dir / "big.bin", [&](bool& cancel, uint64_t, uint64_t) {
              ++calls;
              cancel = true;
            }),
            "");
  EXPECT_EQ(calls, 1);

  test::WriteFileOrFail(dir / "empty.bin", "");
  EXPECT_EQ(SHA1OfFile(dir / "empty.bin"), "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709");
  EXPECT_EQ(SHA1OfFile(dir / "missing.bin"), "");
}

TEST(SHA1OfText, HashesTheAnsiBytes) {
  EXPECT_EQ(SHA1OfText("abc"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  // The same Chinese text has other bytes in each code page; the digest follows the page.
  std::string expectedBytes;
  switch (platform::AnsiCodePage()) {
    case 936:
      expectedBytes = "\xD6\xD0\xCE\xC4";  // GBK
      break;
    case 65001:
      expectedBytes = "中文";
      break;
    default:
      expectedBytes = "??";  // a Western page cannot hold the characters
      break;
  }
  EXPECT_EQ(SHA1OfText("中文"), platform::Sha1Hex(expectedBytes));
}

}  // namespace vk
