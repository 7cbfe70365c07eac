// Placeholder until the writing phases land: every phase fails with a plain text, so that no
// build can end as if it had written anything.
#include "engine/uStickWriter.h"

#include "engine/uTaskThread.h"

namespace vk {

namespace {
constexpr const char* kNotBuilt = "the stick writer is not built yet";
}

TStickWriter::TStickWriter(TTaskThread& task, const TMakeStickParts& parts)
    : task_(task), parts_(parts) {}
TStickWriter::~TStickWriter() = default;

bool TStickWriter::WriteUdArea() {
  task_.SetLastError(kNotBuilt);
  return false;
}
bool TStickWriter::WriteEfiPartition() {
  task_.SetLastError(kNotBuilt);
  return false;
}
void TStickWriter::WriteDataPartition() { task_.SetLastError(kNotBuilt); }
Status TStickWriter::VerifyReadBack() { return MakeError(kNotBuilt); }

}  // namespace vk
