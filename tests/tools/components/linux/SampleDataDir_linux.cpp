/*
 * Gives Linux tests the sample Data folder fixed at compile time.
 */
#include "tools/components/SampleTree.h"

namespace vk::test {

std::string SampleDataDir() { return std::string(VK_SAMPLE_DATA_DIR) + "/"; }

}  // namespace vk::test
