// What an image's file has besides its data, times and attributes: alternate data streams,
// further names (hard links), a short (8.3) name and a security descriptor. Each system writes
// them its own way (linux/ and win32/ hold the two back-ends); what a system or volume refuses
// is answered with a failure and the reason, which the extraction counts as left out.
#pragma once

#include <memory>
#include <string>

#include "imaging/SecurityDescriptor.h"
#include "platform/Result.h"

namespace vk::imaging {

class FileExtrasWriter {
 public:
  // The writer for an extraction into `folder` (an existing folder on the target volume). It
  // learns what that volume keeps and enables the privileges the process holds that the writing
  // needs (restoring owners, system lists and short names, making symbolic links). They stay
  // enabled: the platform layer can only take a privilege from the process for good, which a
  // later extraction would miss. Never fails: what cannot be had is answered by each call.
  static std::unique_ptr<FileExtrasWriter> ForFolder(const std::string& folder);
  virtual ~FileExtrasWriter() = default;

  // The path under which the named stream `stream` of the existing file `file` is created and
  // written like a file. Fails with kErrNotSupported, saying why, where the volume keeps no
  // alternate data streams.
  virtual Result<std::string> NamedStreamPath(const std::string& file,
                                              const std::string& stream) const = 0;

  // Gives the existing file `existing` the further name `path` (which must not exist). Fails
  // with the system's reason when the volume or system refuses the link.
  virtual Status MakeHardLink(const std::string& existing, const std::string& path) = 0;

  // Gives the file or folder `path` the short name `shortName`. Fails with the system's reason
  // (a missing privilege, a volume without short names, a system that cannot set them).
  virtual Status SetShortName(const std::string& path, const std::string& shortName) = 0;

  // Gives the file or folder `path` the self-relative security descriptor `descriptor`, whose
  // parts ParseSecurityDescriptor has checked. Succeeds only when the system afterwards reports the
  // owner, group and lists that were given; fails, saying which part was refused or not kept and
  // why, when it does not (also when only some parts could be set).
  virtual Status SetSecurity(const std::string& path, const std::string& descriptor,
                             const SecurityDescriptorParts& parts) = 0;
};

}  // namespace vk::imaging
