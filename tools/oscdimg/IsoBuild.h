// One run of the builder: check the input, scan the source, name, plan, and write the image into
// a temporary file that replaces the target at the end (docs/oscdimg.md).
#pragma once

#include <functional>
#include <string>

#include "CommandLine.h"
#include "platform/Result.h"

namespace vk::iso {

// Images larger than this need -m: the size of a 74-minute CD (333000 sectors of 2048 bytes).
constexpr uint64_t kClassicCdBytes = 333000ull * 2048;

using ProgressLine = std::function<void(const std::string&)>;

// Builds the image the options describe, reporting progress lines. On failure nothing is left at
// the target (an existing target stays as it was) and the error names the reason.
Status BuildImage(const Options& options, const ProgressLine& progress);

}  // namespace vk::iso
