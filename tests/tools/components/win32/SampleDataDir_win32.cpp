/*
 * Finds the sample Data folder beside the test program at run time.
 */
#include "support/TestSupport.h"
#include "tools/components/SampleTree.h"

namespace vk::test {

std::string SampleDataDir() { return ProgramDir() + "sample/Data/"; }

}  // namespace vk::test
