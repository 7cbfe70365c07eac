// The CRC-32 of the partition tables (the one of ISO 3309 and ITU-T V.42, reflected, initial
// value and final XOR all ones), computed by libgcrypt.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vk {

uint32_t Crc32(const void* data, size_t length);

}  // namespace vk
