// A small reader of CD images for the tests: finds a file by its path in an image held in memory
// and returns its bytes. It reads the UDF file system where the image has one (the NT6 images
// carry their long names only there) and the ISO 9660 directories otherwise, and matches names
// without regard to letter case, as the CD boot chains do. It exists because the 7-Zip the
// Windows tests run with is the archive-only build, which cannot open CD images; the same reader
// serves both systems so that the tests read every image the same way.
#pragma once

#include <optional>
#include <string>

namespace vk::test {

// The bytes of the file at `path` ('/' or '\' between the parts) in `image`, or nothing when the
// path does not name a file of the image or the image's structures cannot be followed.
std::optional<std::string> ReadCdImageFile(const std::string& image, const std::string& path);

}  // namespace vk::test
