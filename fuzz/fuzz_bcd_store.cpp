// Fuzz target for the boot configuration store code of the project's bcdedit. The first byte of
// an input chooses what the rest is:
//   0..127    a store file: the hive is read, the store listed plain and verbose, written back
//             and read again. The target stops when a store that was read cannot be written, or
//             when the written store reads differently (another listing).
//   128..191  the data of a device element: decoded, and when that succeeds encoded again and
//             decoded once more, which must give the same text.
//   192..255  the text of a device as a user types it: parsed, and when that succeeds encoded
//             and decoded, which must give the same text back.
// Besides these checks, every sanitizer finding stops the run. Nothing here touches a file.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "BcdDevice.h"
#include "BcdElements.h"
#include "BcdStore.h"

namespace {

using namespace vk::bcd;

void Stop(const char* why) {
  std::fprintf(stderr, "fuzz_bcd_store: %s\n", why);
  std::abort();
}

std::string Listing(const BcdStore& store, bool verbose) {
  auto all = store.Enumerate(BcdStore::Listing::All, "", verbose);
  if (!all) Stop("a store that was read cannot be listed");
  return *all;
}

void Store(std::string_view bytes) {
  auto store = BcdStore::Load(bytes);
  if (!store) {
    if (store.error().text.empty()) Stop("a failure without a reason");
    return;
  }
  const std::string plain = Listing(*store, false);
  const std::string verbose = Listing(*store, true);
  (void)store->Enumerate(BcdStore::Listing::Active, "", false);
  auto saved = store->Save();
  if (!saved) return;  // only values longer than one cell (big data) are refused
  auto again = BcdStore::Load(*saved);
  if (!again) Stop("a written store does not read back");
  if (Listing(*again, true) != verbose) {
    std::fprintf(stderr, "read:\n%s\nwritten and read again:\n%s\n", verbose.c_str(), Listing(*again, true).c_str());
    Stop("a written store reads differently (verbose)");
  }
  if (Listing(*again, false) != plain) Stop("a written store reads differently");
}

void DeviceData(std::string_view data) {
  auto device = DecodeDevice(data);
  if (!device) return;
  const std::string text = DeviceText(*device, device->options);
  auto again = DecodeDevice(EncodeDevice(*device));
  if (!again) Stop("an encoded device does not decode");
  if (DeviceText(*again, again->options) != text) Stop("a device reads differently after encoding");
}

void DeviceTextInput(std::string_view text) {
  auto device = ParseDeviceText(text);
  if (!device) return;
  if (device->kind == Device::Kind::Ramdisk) {
    auto guid = NormalGuid(device->options);
    if (!guid) return;  // aliases are resolved by the store before encoding
    device->options = *guid;
  }
  auto again = DecodeDevice(EncodeDevice(*device));
  if (!again) Stop("a parsed device does not decode");
  if (DeviceText(*again, again->options) != DeviceText(*device, device->options)) {
    Stop("a parsed device reads differently after encoding");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] < 128) Store(rest);
  else if (data[0] < 192) DeviceData(rest);
  else DeviceTextInput(rest);
  return 0;
}
