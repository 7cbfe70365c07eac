// The growing buffer of the volume extents query. No volume under test has more than one extent
// (and Wine has no volume devices of real disks), so the system's answers are played by a
// function that fills the buffer as the system would for a volume of N extents.
#include <gtest/gtest.h>
#include <windows.h>
#include <winioctl.h>

#include <cstddef>
#include <functional>
#include <optional>

#include "platform/VolumeExtents.h"
#include "platform/internal/win32/ExtentsAnswer.h"

namespace vk::platform {
namespace {

// Answers like the system for a volume of `extents` extents: ERROR_MORE_DATA with the count in
// the header while the buffer is too small, else every extent (disk i % 3, start i MiB, length
// i + 1 MiB). A broken system is played by `reported`, the count told with ERROR_MORE_DATA in
// place of the true one, or by `failure`, the error of every ask.
struct PlayedVolume {
  DWORD extents = 1;
  std::optional<DWORD> reported;
  DWORD failure = ERROR_SUCCESS;
  int asks = 0;

  DWORD operator()(void* buffer, DWORD bytes, DWORD& got) {
    ++asks;
    if (failure != ERROR_SUCCESS) return failure;
    auto* answer = static_cast<VOLUME_DISK_EXTENTS*>(buffer);
    const size_t needed = offsetof(VOLUME_DISK_EXTENTS, Extents) + extents * sizeof(DISK_EXTENT);
    answer->NumberOfDiskExtents = reported.value_or(extents);
    got = sizeof(DWORD);
    if (bytes < needed) return ERROR_MORE_DATA;
    answer->NumberOfDiskExtents = extents;
    for (DWORD i = 0; i < extents; ++i) {
      answer->Extents[i].DiskNumber = i % 3;
      answer->Extents[i].StartingOffset.QuadPart = LONGLONG(i) << 20;
      answer->Extents[i].ExtentLength.QuadPart = LONGLONG(i + 1) << 20;
    }
    got = static_cast<DWORD>(needed);
    return ERROR_SUCCESS;
  }
};

TEST(VolumeExtentsWin32, TheBufferGrowsToEveryExtent) {
  struct Case {
    DWORD extents;
    int asks;
  } cases[] = {{1, 1}, {2, 2}, {16, 2}, {17, 2}, {40, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extents);
    PlayedVolume volume;
    volume.extents = c.extents;
    auto extents = internal::AskVolumeExtents(std::ref(volume));
    ASSERT_TRUE(extents.ok()) << extents.error().text;
    ASSERT_EQ(extents->size(), c.extents);
    EXPECT_EQ(volume.asks, c.asks);
    const VolumeExtent& last = extents->back();
    EXPECT_EQ(last.disk, (c.extents - 1) % 3);
    EXPECT_EQ(last.start, uint64_t(c.extents - 1) << 20);
    EXPECT_EQ(last.length, uint64_t(c.extents) << 20);
  }
}

TEST(VolumeExtentsWin32, BrokenAnswersFailWithTheSystemCode) {
  struct Case {
    const char* what;
    PlayedVolume volume;
    DWORD code;
  } cases[] = {
      {"a failure of the device", {1, std::nullopt, ERROR_INVALID_FUNCTION, 0}, ERROR_INVALID_FUNCTION},
      {"more data, but no count", {5, 0u, ERROR_SUCCESS, 0}, ERROR_MORE_DATA},
      // Asking for more while naming no more than there is room for would never end.
      {"more data, but a count that fits", {5, 1u, ERROR_SUCCESS, 0}, ERROR_MORE_DATA},
      {"more data, with an unbelievable count", {5, 100000u, ERROR_SUCCESS, 0}, ERROR_MORE_DATA},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto extents = internal::AskVolumeExtents(std::ref(c.volume));
    ASSERT_FALSE(extents.ok());
    EXPECT_EQ(extents.error().code, c.code);
    EXPECT_EQ(c.volume.asks, 1);
  }
}

TEST(VolumeExtentsWin32, AnAbsentVolumeIsAnError) {
  auto extents = QueryVolumeExtents("\\Device\\HarddiskVolume4000");
  EXPECT_FALSE(extents.ok());
}

}  // namespace
}  // namespace vk::platform
