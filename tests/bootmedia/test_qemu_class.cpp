// TQemuClass on both systems: the memory rule and the window title.
#include <gtest/gtest.h>

#include "bootmedia/uQemuClass.h"

namespace vk::test {

TEST(QemuClass, MemoryRule) {
  constexpr uint64_t kMiB = 1048576;
  const struct {
    uint64_t available;
    int mib;
  } cases[] = {
      {512 * kMiB, 409}, {4096 * kMiB, 768}, {768 * kMiB, 614}, {805306368, 614},
      {805306369, 768},  {0, 0},             {100 * kMiB, 80},
  };
  for (const auto& c : cases) EXPECT_EQ(TQemuClass::MemoryMiB(c.available), c.mib) << c.available;
}

TEST(QemuClass, WindowTitle) {
  EXPECT_EQ(TQemuClass::WindowTitle(), "维卡罗 - 模拟测试（按住 Ctrl + Alt 释放鼠标）");
}

}  // namespace vk::test
