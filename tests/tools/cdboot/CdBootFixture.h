// Shared parts of the CD boot file tests: where the build put the boot files, and ISO images made
// from a folder of the test's own by an independent builder (xorriso) that, like the project's
// own builder, never patches a boot information table into a boot image.
#pragma once

#include <string>
#include <vector>

#include "support/QemuRunner.h"

namespace vk::test {

// The copy of the build's boot file folder beside the test program, ending with "/".
std::string BootFilesDir();

// Copies `source` to `target`, failing the test on error.
void CopyFileOrFail(const std::string& source, const std::string& target);

// Builds `iso` from the folder `root` with `xorriso -as mkisofs` and the given boot options
// (e.g. {"-b", "etfsboot.com", "-no-emul-boot"}), failing the test when the builder fails.
void MakeIso(const std::string& root, const std::string& iso,
             const std::vector<std::string>& bootOptions);

// A stand-in loader file as the loader's CD boot image expects it: 1024 sectors of its own
// bytes, then `menu` (GRUB-legacy text), with which the file ends.
std::string StandInLoaderFile(const std::string& menu);

// Boots `iso` as the machine's only CD under `firmware` and waits for each marker in turn; true
// when all came. A failure line of the stage or a CD loader ends the wait early. `log` receives
// the serial log.
bool BootCdAndWaitFor(QemuFirmware firmware, const std::string& iso,
                      const std::vector<std::string>& markers, std::string* log);

}  // namespace vk::test
