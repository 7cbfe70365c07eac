// On Linux only the further names of a file exist: its file systems keep no alternate data
// streams, short names or Windows security descriptors, so each of those is refused with the
// reason and the extraction reports them as left out.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "imaging/FileExtras.h"

namespace vk::imaging {

namespace {

class LinuxFileExtras final : public FileExtrasWriter {
 public:
  Result<std::string> NamedStreamPath(const std::string&, const std::string&) const override {
    return MakeError(kErrNotSupported, "Linux file systems keep no alternate data streams");
  }

  Status MakeHardLink(const std::string& existing, const std::string& path) override {
    if (::link(existing.c_str(), path.c_str()) != 0) {
      return MakeError(
          errno == EXDEV || errno == EPERM || errno == EMLINK ? kErrNotSupported : kErrGeneric,
          "cannot link " + path + " to " + existing + ": " + std::strerror(errno));
    }
    return Status::Ok();
  }

  Status SetShortName(const std::string&, const std::string&) override {
    return MakeError(kErrNotSupported, "Linux file systems keep no short names");
  }

  Status SetSecurity(const std::string&, const std::string&,
                     const SecurityDescriptorParts&) override {
    return MakeError(kErrNotSupported, "Linux file systems keep no Windows security descriptors");
  }
};

}  // namespace

std::unique_ptr<FileExtrasWriter> FileExtrasWriter::ForFolder(const std::string&) {
  return std::make_unique<LinuxFileExtras>();
}

}  // namespace vk::imaging
