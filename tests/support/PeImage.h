// Small Windows executables made by the tests: a PE image whose version resource carries a
// chosen file version, so version comparisons can be tested with real files on both systems.
#pragma once

#include <cstdint>
#include <string>

namespace vk::test {

std::string PeImageWithVersion(uint16_t major, uint16_t minor, uint16_t release, uint16_t build);

}  // namespace vk::test
