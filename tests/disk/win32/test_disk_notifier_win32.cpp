// The Windows listener: its hidden window, registered for USB device notifications, turns the
// device-change messages into the notifier's events. The messages are sent to the real window
// as the system would send them; the decoding is also checked on its own.
// clang-format off
#include <windows.h>
#include <dbt.h>
// clang-format on

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "disk/DiskManagerTestSupport.h"
#include "disk/uDiskNotifier.h"
#include "disk/win32/uDeviceChange.h"

namespace vk {
namespace {

using internal::DecodeDeviceChange;
using internal::TDeviceChangeKind;

// Feeds device-change records to the decoder and to the listener's real window and checks what
// comes out. Volume and Interface build the records that Windows attaches to WM_DEVICECHANGE. The
// decoding test passes them straight to DecodeDeviceChange, while the fixture starts a
// TDiskNotifier and sends them to its window, where they come back as entries in a shared list.
// That list needs no lock because each send waits for the handler to finish.
DEV_BROADCAST_VOLUME Volume(DWORD unitMask, WORD flags) {
  DEV_BROADCAST_VOLUME v{};
  v.dbcv_size = sizeof v;
  v.dbcv_devicetype = DBT_DEVTYP_VOLUME;
  v.dbcv_unitmask = unitMask;
  v.dbcv_flags = flags;
  return v;
}

// Only size and type are filled in; the class and the device name stay zero, since the decoder
// goes by the type alone in these cases.
DEV_BROADCAST_DEVICEINTERFACE_W Interface() {
  DEV_BROADCAST_DEVICEINTERFACE_W d{};
  d.dbcc_size = sizeof d;
  d.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
  return d;
}

TEST(DeviceChange, Decoding) {
  // Bit n of the mask stands for the nth letter after A, so bit 4 is E.
  const DEV_BROADCAST_VOLUME e = Volume(1u << 4, 0);
  // Two volumes in one message give one event, for the lowest bit set: bits 4 and 5 report E.
  const DEV_BROADCAST_VOLUME ef = Volume((1u << 4) | (1u << 5), 0);
  const DEV_BROADCAST_VOLUME a = Volume(1u, 0);
  // DBTF_MEDIA marks a change of the medium in a drive, which is not the arrival of a volume.
  const DEV_BROADCAST_VOLUME media = Volume(1u << 3, DBTF_MEDIA);
  const DEV_BROADCAST_VOLUME network = Volume(1u << 25, DBTF_NET);
  const DEV_BROADCAST_DEVICEINTERFACE_W usb = Interface();
  // Just the header that every record type begins with. The decoder has to check the type there
  // before it reads any field of a longer record.
  DEV_BROADCAST_HDR port{};
  port.dbch_size = sizeof port;
  port.dbch_devicetype = DBT_DEVTYP_PORT;
  const struct {
    const char* what;
    uintptr_t event;
    const void* data;
    TDeviceChangeKind kind;
    const char* letter;
  } cases[] = {
      {"volume arrival", DBT_DEVICEARRIVAL, &e, TDeviceChangeKind::VolumeArrived, "E"},
      {"volume removal", DBT_DEVICEREMOVECOMPLETE, &e, TDeviceChangeKind::VolumeRemoved, "E"},
      {"lowest letter of several", DBT_DEVICEARRIVAL, &ef, TDeviceChangeKind::VolumeArrived, "E"},
      {"bit 0 is A", DBT_DEVICEARRIVAL, &a, TDeviceChangeKind::VolumeArrived, "A"},
      {"network volumes count", DBT_DEVICEARRIVAL, &network, TDeviceChangeKind::VolumeArrived, "Z"},
      {"media changes do not", DBT_DEVICEARRIVAL, &media, TDeviceChangeKind::None, ""},
      {"USB device arrival", DBT_DEVICEARRIVAL, &usb, TDeviceChangeKind::DeviceArrived, ""},
      {"USB device removal", DBT_DEVICEREMOVECOMPLETE, &usb, TDeviceChangeKind::DeviceRemoved, ""},
      {"removal query", DBT_DEVICEQUERYREMOVE, &usb, TDeviceChangeKind::None, ""},
      {"removal pending", DBT_DEVICEREMOVEPENDING, &e, TDeviceChangeKind::None, ""},
      {"other device types", DBT_DEVICEARRIVAL, &port, TDeviceChangeKind::None, ""},
      {"no record", DBT_DEVICEARRIVAL, nullptr, TDeviceChangeKind::None, ""},
  };
  for (const auto& c : cases) {
    internal::TDeviceChange change = DecodeDeviceChange(c.event, c.data);
    EXPECT_EQ(change.kind, c.kind) << c.what;
    EXPECT_EQ(change.letter, c.letter) << c.what;
  }
}

class WindowListenerTest : public testing::Test {
 protected:
  // The handlers are set before Start, because the listener's thread may call them as soon as it
  // runs. The window exists only once Start has succeeded, so its handle is fetched afterwards.
  void SetUp() override {
    notifier_.Events.OnVolumeArrived = [this](const std::string& l) { seen_.push_back("+" + l); };
    notifier_.Events.OnVolumeRemoved = [this](const std::string& l) { seen_.push_back("-" + l); };
    notifier_.Events.OnDeviceArrived = [this] { seen_.push_back("+device"); };
    notifier_.Events.OnDeviceRemoved = [this] { seen_.push_back("-device"); };
    Status s = notifier_.Start();
    ASSERT_TRUE(s.ok()) << s.error().text;
    window_ = static_cast<HWND>(notifier_.NativeWindow());
    ASSERT_TRUE(window_ && IsWindow(window_));
  }

  // Sent, so the handler has run on the listener's thread when the call returns.
  void Send(WPARAM event, const void* data) {
    // SendMessageW returns only after the window procedure has run, so the test may read seen_
    // straight away. A posted message would return earlier and race with the listener's thread.
    SendMessageW(window_, WM_DEVICECHANGE, event, reinterpret_cast<LPARAM>(data));
  }

  // Declared before the notifier, so it is in place when the notifier is built and is removed only
  // after it is gone.
  test::ScopedDiskSandbox noSandbox_{std::vector<test::SandboxEntry>{}};  // the system's own devices
  TDiskNotifier notifier_;
  HWND window_ = nullptr;
  std::vector<std::string> seen_;  // written by the listener's thread during Send only
};

// Six messages give four events, in the order sent. The media change and the removal query leave
// no entry.
TEST_F(WindowListenerTest, DeviceChangeMessagesBecomeEvents) {
  const DEV_BROADCAST_VOLUME g = Volume(1u << 6, 0);
  const DEV_BROADCAST_VOLUME media = Volume(1u << 3, DBTF_MEDIA);
  const DEV_BROADCAST_DEVICEINTERFACE_W usb = Interface();
  Send(DBT_DEVICEARRIVAL, &usb);
  Send(DBT_DEVICEARRIVAL, &g);
  Send(DBT_DEVICEARRIVAL, &media);
  Send(DBT_DEVICEQUERYREMOVE, &g);
  Send(DBT_DEVICEREMOVECOMPLETE, &g);
  Send(DBT_DEVICEREMOVECOMPLETE, &usb);
  EXPECT_EQ(seen_, (std::vector<std::string>{"+device", "+G", "-G", "-device"}));
}

TEST_F(WindowListenerTest, TheWindowIsHiddenAndGoesWithTheNotifier) {
  EXPECT_FALSE(IsWindowVisible(window_));
  // Stop destroys the window itself, so the handle kept in window_ no longer names one.
  notifier_.Stop();
  EXPECT_FALSE(IsWindow(window_));
}

}  // namespace
}  // namespace vk
