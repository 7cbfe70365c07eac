// BOOTICEx86: the project's boot tool. It changes the partition entries of an MBR disk addressed
// by its physical number:
//   /device=N /partitions /activate /quiet          mark the first partition entry active
//   /device=N /partitions /firstpart=K /quiet       make partition K the first partition entry
//   /device=N:I /partitions /assign_letter /quiet   give partition index I a drive letter
// The exit code is 0 on success and otherwise the system error code of the failure (5 access
// denied, 32 disk held by another program, 87 invalid parameter, 50 not available, 2 no such
// disk), which the program turns into the system's message. docs/tools.md has the rest.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "disk/uLayoutReader.h"
#include "disk/uMbrEditor.h"
#include "disk/uPartitionNumbering.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/Strings.h"
#include "platform/Volumes.h"

namespace {

using namespace vk;

struct Options {
  int disk = -1;
  int partition = -1;  // /device=N:I
  bool partitions = false, activate = false, assignLetter = false, quiet = false;
  int firstPart = 0;   // /firstpart=K, 1-based
};

// Every failure leaves with a system error code, so the caller can name the cause.
int Fail(uint32_t code, const std::string& text) {
  std::fprintf(stderr, "BOOTICEx86: error: %s\n", text.c_str());
  if (code == 0 || code == kErrGeneric) code = 1;
  return static_cast<int>(code);
}
int Fail(const Error& e) { return Fail(e.code, e.text); }

std::optional<int> Number(std::string_view text) {
  auto v = ParseInt(Trim(text));
  if (!v || *v < 0 || *v > 1000) return std::nullopt;
  return static_cast<int>(*v);
}

std::optional<std::string> Parse(const std::vector<std::string>& args, Options& o) {
  for (const std::string& a : args) {
    const std::string l = ToLowerAscii(a);
    if (StartsWithNoCase(l, "/device=")) {
      const std::string value = l.substr(8);
      const size_t colon = value.find(':');
      auto disk = Number(value.substr(0, colon));
      if (!disk) return "invalid device: " + a;
      o.disk = *disk;
      if (colon != std::string::npos) {
        auto part = Number(value.substr(colon + 1));
        if (!part) return "invalid partition: " + a;
        o.partition = *part;
      }
    } else if (l == "/partitions") o.partitions = true;
    else if (l == "/activate") o.activate = true;
    else if (l == "/assign_letter") o.assignLetter = true;
    else if (l == "/quiet") o.quiet = true;
    else if (StartsWithNoCase(l, "/firstpart=")) {
      auto k = Number(l.substr(11));
      if (!k || *k < 1) return "invalid partition number: " + a;
      o.firstPart = *k;
    } else {
      return "unknown switch: " + a;
    }
  }
  if (o.disk < 0) return std::string("no device given (/device=N)");
  if (!o.partitions) return std::string("only partition commands are available (/partitions)");
  const int commands = (o.activate ? 1 : 0) + (o.firstPart > 0 ? 1 : 0) + (o.assignLetter ? 1 : 0);
  if (commands == 0) return std::string("no command given");
  if (o.assignLetter && o.partition < 0) return std::string("/assign_letter needs /device=N:I");
  return std::nullopt;
}

int AssignLetter(const Options& o) {
  auto disk = platform::PhysicalDisk::Open(o.disk, platform::DiskAccess::Read);
  if (!disk) return Fail(disk.error());
  auto layout = ReadLayout(**disk);
  if (!layout) return Fail(layout.error());
  const auto entries = PartitionEntriesOf(*layout);
  if (o.partition >= static_cast<int>(entries.size()))
    return Fail(kErrInvalidParameter, "the disk has no partition " + std::to_string(o.partition));
  const TPartitionLayout& e = entries[o.partition];
  auto letter = platform::AssignLastingDriveLetter(o.disk, e.StartingOffset, e.PartitionLength);
  if (!letter) return Fail(letter.error());
  if (!o.quiet) std::printf("Partition %d of disk %d has drive letter %s.\n", o.partition, o.disk, letter->c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (auto error = Parse(platform::ProgramArguments(argc, argv), o))
    return Fail(kErrInvalidParameter, *error);
  if (o.assignLetter) return AssignLetter(o);
  auto disk = platform::PhysicalDisk::Open(o.disk, platform::DiskAccess::ReadWrite);
  if (!disk) return Fail(disk.error());
  // The order of the pipeline: first the entry moves, then the (new) first entry is activated.
  if (o.firstPart > 0) {
    if (Status s = MoveToFirstSlot(**disk, o.firstPart); !s) return Fail(s.error());
    if (!o.quiet) std::printf("Partition %d is now the first partition entry.\n", o.firstPart);
  }
  if (o.activate) {
    if (Status s = ActivateFirstSlot(**disk); !s) return Fail(s.error());
    if (!o.quiet) std::printf("The first partition entry is active.\n");
  }
  return 0;
}
