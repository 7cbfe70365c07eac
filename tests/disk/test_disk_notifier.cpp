// The disk notifier in sandbox mode: an image file that appears is an arrival, one that goes is
// a removal. The waits below are bounds against a hang, not measurements: each ends as soon as
// the event came.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include "disk/DiskManagerTestSupport.h"
#include "disk/uDiskNotifier.h"
#include "platform/FileSystem.h"
#include "platform/Sync.h"
#include "support/TestSupport.h"

namespace vk {
namespace {

constexpr uint32_t kEventBoundMs = 30000;

class DiskNotifierTest : public testing::Test {
 protected:
  void SetUp() override {
    stick_ = folder_ / "stick.img";
    notifier_.Events.OnDeviceArrived = [this] {
      ++arrivals_;
      arrived_.Set();
    };
    notifier_.Events.OnDeviceRemoved = [this] {
      ++removals_;
      removed_.Set();
    };
  }

  platform::TempFolder folder_ = test::MakeTempFolder();
  std::string stick_;
  platform::Event arrived_{false}, removed_{false};
  std::atomic<int> arrivals_{0}, removals_{0};
  TDiskNotifier notifier_;
};

TEST_F(DiskNotifierTest, AnImageAppearingAndGoingIsArrivalAndRemoval) {
  test::ScopedDiskSandbox sandbox({{stick_, true, "Acme Stick"}});
  ASSERT_TRUE(notifier_.Start().ok());
  ASSERT_TRUE(notifier_.Running());

  test::MakeImage(stick_, 1 * test::kMiB);
  ASSERT_TRUE(arrived_.Wait(kEventBoundMs)) << "no arrival";
  ASSERT_TRUE(platform::RemoveFile(stick_).ok());
  ASSERT_TRUE(removed_.Wait(kEventBoundMs)) << "no removal";
  notifier_.Stop();
  EXPECT_FALSE(notifier_.Running());
  EXPECT_EQ(arrivals_, 1);
  EXPECT_EQ(removals_, 1);
}

TEST_F(DiskNotifierTest, ImagesPresentAtTheStartAreNoArrival) {
  const std::string other = folder_ / "other.img";
  test::MakeImage(stick_, 1 * test::kMiB);
  test::ScopedDiskSandbox sandbox({{stick_, true, "Acme Stick"}, {other, true, "Acme Other"}});
  ASSERT_TRUE(notifier_.Start().ok());
  // The second image's arrival is the first event; an arrival for the first would come before it.
  test::MakeImage(other, 1 * test::kMiB);
  ASSERT_TRUE(arrived_.Wait(kEventBoundMs));
  notifier_.Stop();
  EXPECT_EQ(arrivals_, 1);
  EXPECT_EQ(removals_, 0);
}

TEST_F(DiskNotifierTest, AFailingHandlerIsReportedAndListeningGoesOn) {
  test::ScopedDiskSandbox sandbox({{stick_, true, "Acme Stick"}});
  std::string reported;
  platform::Event reportedEvent(false);
  notifier_.Events.OnDeviceArrived = [] { throw std::runtime_error("scan queue closed"); };
  notifier_.Events.OnHandlerError = [&](const std::string& text) {
    reported = text;
    reportedEvent.Set();
  };
  ASSERT_TRUE(notifier_.Start().ok());
  test::MakeImage(stick_, 1 * test::kMiB);
  ASSERT_TRUE(reportedEvent.Wait(kEventBoundMs));
  ASSERT_TRUE(platform::RemoveFile(stick_).ok());
  ASSERT_TRUE(removed_.Wait(kEventBoundMs)) << "the listener stopped after the exception";
  notifier_.Stop();
  EXPECT_NE(reported.find("scan queue closed"), std::string::npos) << reported;
}

TEST_F(DiskNotifierTest, AMalformedSandboxCannotBeWatched) {
  test::ScopedDiskSandbox sandbox({{stick_, true, "Acme Stick"}});
  platform::SetEnv(platform::kSandboxVariable, "a.img|sideways");
  Status s = notifier_.Start();
  EXPECT_FALSE(s.ok());
  EXPECT_FALSE(notifier_.Running());
}

TEST_F(DiskNotifierTest, SlotsAreTakenAtStart) {
  test::ScopedDiskSandbox sandbox({{stick_, true, "Acme Stick"}});
  ASSERT_TRUE(notifier_.Start().ok());
  // Clearing the slot after the start does not reach the running listener.
  notifier_.Events.OnDeviceArrived = nullptr;
  test::MakeImage(stick_, 1 * test::kMiB);
  ASSERT_TRUE(arrived_.Wait(kEventBoundMs));
}

}  // namespace
}  // namespace vk
