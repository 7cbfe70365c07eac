// GDisk32: the project's disk tool. It works on MBR disks addressed by their number plus 1 and
// knows the commands the stick pipelines use:
//   N /y /mbr /wipe /p                                   wipe the disk to an empty MBR
//   N /y /cre /pri [/sz:MB] [/ntfs] [/for /q] [/v:LABEL] [/end]   create a primary partition
//   N /y /del /all                                       delete every partition
//   N /y /del /p:K                                       delete partition K (order of start)
// Success prints a line with "reinitialised" (wipe) or "*CREATED*" (create) and exits 0; a
// failure prints "GDisk32: error: ..." as its last line and exits 1. docs/tools.md has the rest.
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "fs/fat/FatVolume.h"
#include "disk/uMbrEditor.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace {

using namespace vk;

int Fail(const std::string& text) {
  std::printf("GDisk32: error: %s\n", text.c_str());
  std::fflush(stdout);
  return 1;
}

void PrintUsage() {
  std::printf(
      "usage: GDisk32 DISK /y COMMAND   (DISK = physical disk number + 1)\n"
      "  /mbr /wipe [/p]                      wipe the disk to an empty MBR\n"
      "  /cre /pri [/sz:MB] [/ntfs] [/for [/q]] [/v:LABEL] [/end]\n"
      "                                       create a primary partition\n"
      "  /del /all                            delete every partition\n"
      "  /del /p:N                            delete partition N\n");
}

struct Options {
  int disk = -1;  // physical number
  bool yes = false, mbr = false, wipe = false, print = false, create = false, primary = false;
  bool ntfs = false, format = false, quick = false, atEnd = false, del = false, all = false;
  uint64_t sizeMb = 0;
  std::string label;
  int deleteNumber = 0;
};

// Parses the switches (any letter case). Returns an error text for anything unknown.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& o) {
  if (args.empty()) return std::string("no disk number given");
  auto n = ParseInt(args[0]);
  if (!n || *n < 1 || *n > 1000) return "invalid disk number: " + args[0];
  o.disk = static_cast<int>(*n) - 1;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string a = args[i];
    const std::string l = ToLowerAscii(a);
    if (l == "/y") o.yes = true;
    else if (l == "/mbr") o.mbr = true;
    else if (l == "/wipe") o.wipe = true;
    else if (l == "/p") o.print = true;
    else if (l == "/cre") o.create = true;
    else if (l == "/pri") o.primary = true;
    else if (l == "/ntfs") o.ntfs = true;
    else if (l == "/for") o.format = true;
    else if (l == "/q") o.quick = true;
    else if (l == "/end") o.atEnd = true;
    else if (l == "/del") o.del = true;
    else if (l == "/all") o.all = true;
    else if (StartsWithNoCase(l, "/sz:")) {
      auto v = ParseInt(l.substr(4));
      if (!v || *v <= 0) return "invalid size: " + a;
      o.sizeMb = static_cast<uint64_t>(*v);
    } else if (StartsWithNoCase(l, "/v:")) {
      o.label = a.substr(3);
    } else if (StartsWithNoCase(l, "/p:")) {
      auto v = ParseInt(l.substr(3));
      if (!v || *v < 1 || *v > 1000) return "invalid partition number: " + a;
      o.deleteNumber = static_cast<int>(*v);
    } else {
      return "unknown switch: " + a;
    }
  }
  return std::nullopt;
}

std::string DiskName(const Options& o) { return "disk " + std::to_string(o.disk + 1); }

int Wipe(platform::PhysicalDisk& disk, const Options& o) {
  std::random_device random;
  const uint32_t signature = random() | 1u;  // never 0: some systems treat 0 as "no signature"
  if (Status s = WipeToEmptyMbr(disk, signature); !s) return Fail(s.error().text);
  std::printf("%s has been reinitialised as an empty MBR disk (signature %08X).\n",
              DiskName(o).c_str(), signature);
  if (o.print) std::printf("%s: %llu bytes, no partitions.\n", DiskName(o).c_str(),
                           static_cast<unsigned long long>(disk.size()));
  return 0;
}

int Create(platform::PhysicalDisk& disk, const Options& o) {
  if (!o.primary) return Fail("only primary partitions are created (/pri)");
  if (o.format && o.ntfs)
    return Fail("formatting NTFS is not available in this version of the tool");
  auto plan = PlanPrimary(disk, o.sizeMb << 20, o.atEnd);
  if (!plan) return Fail(plan.error().text);
  uint8_t type = o.ntfs ? 0x07 : 0x0C;
  if (o.format) {
    // FAT32 where the partition is large enough for it, FAT16 below that, as FORMAT does.
    bootmedia::fat::LayoutRequest request;
    request.totalSectors = plan->Sectors;
    request.type = bootmedia::fat::FatChoice::Auto;
    request.hiddenSectors = static_cast<uint32_t>(plan->StartLba);
    request.label = o.label;
    auto made = bootmedia::fat::FatVolume::Format(disk, plan->StartLba * 512, plan->Sectors * 512,
                                                  request);
    if (!made) return Fail("formatting the partition failed: " + made.error().text);
    type = made->type == bootmedia::fat::FatType::Fat32 ? 0x0C : 0x0E;
  }
  // The slot is written last, so that a failed format leaves the table as it was.
  if (Status s = WritePrimary(disk, *plan, type); !s) return Fail(s.error().text);
  std::printf("Partition in slot %d *CREATED* on %s: start sector %llu, %llu MiB, type %02X%s.\n",
              plan->Slot + 1, DiskName(o).c_str(),
              static_cast<unsigned long long>(plan->StartLba),
              static_cast<unsigned long long>(plan->Sectors * 512 >> 20), type,
              o.format ? ", formatted" : "");
  return 0;
}

int Delete(platform::PhysicalDisk& disk, const Options& o) {
  if (o.all) {
    if (Status s = DeleteAllPartitions(disk); !s) return Fail(s.error().text);
    std::printf("All partitions of %s deleted.\n", DiskName(o).c_str());
    return 0;
  }
  if (o.deleteNumber == 0) return Fail("/del needs /all or /p:N");
  if (Status s = DeletePartitionNumber(disk, o.deleteNumber); !s) return Fail(s.error().text);
  std::printf("Partition %d of %s deleted.\n", o.deleteNumber, DiskName(o).c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  Options o;
  if (auto error = Parse(args, o)) {
    PrintUsage();
    return Fail(*error);
  }
  const int commands = (o.wipe ? 1 : 0) + (o.create ? 1 : 0) + (o.del ? 1 : 0);
  if (commands != 1) {
    PrintUsage();
    return Fail("give exactly one of /wipe, /cre and /del");
  }
  if (o.wipe && !o.mbr) return Fail("only MBR initialisation is available (/mbr)");
  // Every command writes the disk: without the confirmation switch nothing is done.
  if (!o.yes) return Fail("add /y to confirm changes to " + DiskName(o));
  auto disk = platform::PhysicalDisk::Open(o.disk, platform::DiskAccess::ReadWrite);
  if (!disk) return Fail("cannot open " + DiskName(o) + ": " + disk.error().text);
  if (o.wipe) return Wipe(**disk, o);
  if (o.create) return Create(**disk, o);
  return Delete(**disk, o);
}
