// Hot-key names and the BIOS keyboard scan codes the boot code compares (docs/grubinst.md).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vk::grubinst {

// The scan code (the high byte that INT 16h function 10h returns) of a key name: F1..F12, the
// letters A..Z, the digits 0..9, Esc, Tab, Space and Enter, in any case and with or without
// angle brackets ("<F11>"); or a number (decimal or 0x-hexadecimal) that is a scan code itself
// (1..255) or a scan code and character pair (scan code in the high byte). Nothing for an
// unknown name.
std::optional<uint8_t> ScanCodeOfKey(std::string_view name);

}  // namespace vk::grubinst
