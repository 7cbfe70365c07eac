#include "imaging/LinkWriter.h"

namespace vk::imaging {

// Writing the reparse data back as a reparse point needs the privilege to make symbolic links
// and its own tests under Wine; until then the extraction counts these links as left out.
Status WriteLink(const LinkToWrite&) {
  return MakeError(kErrNotSupported, "symbolic links and junctions cannot be extracted on "
                                     "Windows yet");
}

}  // namespace vk::imaging
