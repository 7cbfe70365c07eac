// fbinst: the project's UD tool. It makes, fills, inspects and repairs the UD area of a disk
// addressed as (hdN), with the command lines the stick pipelines use. It prints nothing when a
// command succeeds (except `info`, and dots while `add` writes), and one "Fbinst: error: ..."
// line when it fails. docs/ud-area.md describes the area and the commands.
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fs/udarea/UdArea.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/PhysicalDisk.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace {

using namespace vk;
using namespace vk::bootmedia::udarea;

constexpr uint64_t kDotBytes = 4ull << 20;  // one progress dot per 4 MiB written

int Fail(const std::string& text) {
  std::fprintf(stderr, "Fbinst: error: %s\n", text.c_str());
  return 1;
}

void PrintUsage() {
  std::fprintf(stderr,
               "usage: fbinst (hdN) COMMAND [OPTIONS]\n"
               "  format [--force] [--zip] [--fat32] [--align] [--chs] [--primary SIZE] [--extended SIZE]\n"
               "  format --raw [--force] [--fat32] [--align] [--zip] [--chs]\n"
               "  info\n"
               "  add NAME SOURCE [--extended]\n"
               "  add-menu NAME FILE\n"
               "  clear\n"
               "  restore\n"
               "SIZE is a number with K, M or G (a bare number counts MiB).\n");
}

// The shortest valid form, "(hd0)", has five characters. The number lies between the three leading
// characters and the closing parenthesis: "(hd12)" has length 6, so substr(3, 2) gives "12".
// Numbers outside 0 to 1000 are refused.
std::optional<int> ParseDisk(const std::string& text) {
  if (text.size() < 5 || !StartsWithNoCase(text, "(hd") || text.back() != ')') return std::nullopt;
  auto n = ParseInt(std::string_view(text).substr(3, text.size() - 4));
  if (!n || *n < 0 || *n > 1000) return std::nullopt;
  return int(*n);
}

// Turns a size into bytes: "2G" gives 2 * 2^30 = 2147483648, and "512" without a unit gives 512
// MiB. The suffix may be in either case.
std::optional<uint64_t> ParseSize(std::string text) {
  uint64_t unit = 1ull << 20;
  if (!text.empty()) {
    char last = char(std::toupper(static_cast<unsigned char>(text.back())));
    if (last == 'K' || last == 'M' || last == 'G') {
      unit = last == 'K' ? 1ull << 10 : last == 'M' ? 1ull << 20 : 1ull << 30;
      text.pop_back();
    }
  }
  auto n = ParseInt(text);
  // The limit is 2^44 bytes (16 TiB). Dividing it by the unit checks the number before the
  // multiplication, which therefore cannot overflow; with G the largest number accepted is 16384.
  if (!n || *n < 0 || uint64_t(*n) > (1ull << 44) / unit) return std::nullopt;
  return uint64_t(*n) * unit;
}

// Flags and value names are stored with their leading dashes, so lookups must use the same
// spelling, such as "--primary".
struct Parsed {
  std::vector<std::string> positional;
  std::set<std::string> flags;
  std::map<std::string, std::string> values;
};

// Splits the arguments after the command into positional ones, flags and valued options. Fails
// with a text on an option the command does not know.
std::optional<Parsed> ParseOptions(const std::vector<std::string>& args, const std::set<std::string>& flags,
                                   const std::set<std::string>& valued, std::string& error) {
  Parsed p;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Only a leading "--" makes an argument an option; anything else, a single dash included, is
    // positional.
    if (a.rfind("--", 0) != 0) {
      p.positional.push_back(a);
    } else if (flags.count(a)) {
      p.flags.insert(a);
    } else if (valued.count(a)) {
      if (i + 1 >= args.size()) {
        error = "option " + a + " needs a value";
        return std::nullopt;
      }
      // Takes the next argument as the value and steps over it, so the loop does not see it again.
      // A repeated option keeps its last value.
      p.values[a] = args[++i];
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  return p;
}

// Boot files are looked for beside the program: "/opt/tools/fbinst" gives "/opt/tools/udboot". If
// the path has no separator, npos + 1 wraps to 0, the prefix is empty and the result is the
// relative "udboot".
std::string BootFilesFolder() {
  std::string exe = platform::ExecutablePath();
  size_t cut = exe.find_last_of("/\\");
  return exe.substr(0, cut + 1) + "udboot";
}

// Opens the disk; the lock failure has the exact text callers look for.
Result<std::unique_ptr<platform::PhysicalDisk>> OpenDisk(int number, bool write) {
  auto disk = platform::PhysicalDisk::Open(
      number, write ? platform::DiskAccess::ReadWrite : platform::DiskAccess::Read);
  if (!disk) {
    if (disk.error().code == kErrSharingViolation) return MakeError(kErrSharingViolation, "can't lock disk");
    return MakeError(disk.error().code, "can't open disk (hd" + std::to_string(number) +
                                            "): " + disk.error().text);
  }
  return disk;
}

// Both sizes are parsed before any format call, so an invalid one leaves the disk unwritten.
// Options not given keep the defaults of FormatOptions.
int RunFormat(platform::PhysicalDisk& disk, const Parsed& p) {
  FormatOptions o;
  o.force = p.flags.count("--force") > 0;
  o.zip = p.flags.count("--zip") > 0;
  o.fat32 = p.flags.count("--fat32") > 0;
  o.align = p.flags.count("--align") > 0;
  o.chs = p.flags.count("--chs") > 0;
  if (auto it = p.values.find("--primary"); it != p.values.end()) {
    auto size = ParseSize(it->second);
    if (!size || *size == 0) return Fail("invalid size " + it->second);
    o.primaryBytes = *size;
  }
  if (auto it = p.values.find("--extended"); it != p.values.end()) {
    auto size = ParseSize(it->second);
    // Zero is accepted here, unlike for the primary size.
    if (!size) return Fail("invalid size " + it->second);
    o.extendedBytes = *size;
  }
  // The raw format takes no boot images, so it branches off before they are loaded and works
  // without the udboot folder.
  if (p.flags.count("--raw")) {
    Status s = FormatRaw(disk, o);
    return s ? 0 : Fail(s.error().text);
  }
  // Never write an area that cannot boot: without GRUB's files the format stops here.
  auto images = LoadBootImages(BootFilesFolder());
  if (!images) return Fail(images.error().text);
  auto made = FormatArea(disk, o, *images);
  return made ? 0 : Fail(made.error().text);
}

// Nothing goes to standard output unless the area passes RequireValidArea. Starts and sizes are
// printed as the header holds them, without conversion to bytes.
int RunInfo(platform::PhysicalDisk& disk) {
  auto h = RequireValidArea(disk);
  if (!h) return Fail(h.error().text);
  std::printf("format version: %u\n", h->version);
  std::printf("mode: %s\n", (h->flags & kFlagZip) ? "USB-ZIP" : "USB-HDD");
  std::printf("boot code: %u sectors at %llu\n", h->coreSectors, (unsigned long long)h->coreLba);
  std::printf("primary data start: %llu\n", (unsigned long long)h->primaryLba);
  std::printf("primary data size: %llu\n", (unsigned long long)h->primarySectors);
  std::printf("extended data start: %llu\n", (unsigned long long)h->extendedLba);
  std::printf("extended data size: %llu\n", (unsigned long long)h->extendedSectors);
  std::printf("area end: %llu\n", (unsigned long long)h->areaEnd);
  return 0;
}

int RunAdd(platform::PhysicalDisk& disk, const std::string& name, const std::string& source,
           bool extended) {
  uint64_t dots = 0;
  Status s = AddToStore(disk, extended, name, source, [&dots](uint64_t written, uint64_t) {
    // `written` is treated as a running total and `dots` counts the dots already printed. At 9 MiB
    // the loop brings the count to 2; a later call at 12 MiB adds one more. Less than 4 MiB in
    // total prints none.
    for (; (dots + 1) * kDotBytes <= written; ++dots) std::fputc('.', stdout);
    std::fflush(stdout);
  });
  // Ends the row of dots before a possible error message, and prints no empty line when there were
  // no dots.
  if (dots > 0) std::fputc('\n', stdout);
  return s ? 0 : Fail(s.error().text);
}

// Unlike the format, a restore goes on when the boot files cannot be loaded: RestoreArea then
// receives an empty optional and its status decides the outcome.
int RunRestore(platform::PhysicalDisk& disk) {
  auto images = LoadBootImages(BootFilesFolder());
  std::optional<BootImages> available;
  if (images) available = std::move(images).value();
  Status s = RestoreArea(disk, available);
  return s ? 0 : Fail(s.error().text);
}

}  // namespace

// The whole command line is checked before the disk is opened, so a mistake in it never reaches
// the disk. Too few arguments exit with 2, other failures with 1.
int main(int argc, char** argv) {
  platform::PrepareConsoleOutput();
  std::vector<std::string> args = platform::ProgramArguments(argc, argv);
  if (args.size() < 2) {
    PrintUsage();
    return 2;
  }
  auto number = ParseDisk(args[0]);
  if (!number) return Fail("invalid disk " + args[0] + " (expected (hdN))");
  const std::string command = args[1];
  const std::vector<std::string> rest(args.begin() + 2, args.end());

  // These three describe what the chosen command accepts. A command that leaves them empty, such
  // as `info`, takes no further arguments, and ParseOptions rejects every option given to it.
  std::set<std::string> flags, valued;
  size_t positional = 0;
  if (command == "format") {
    flags = {"--force", "--zip", "--fat32", "--align", "--chs", "--raw"};
    valued = {"--primary", "--extended"};
  } else if (command == "add") {
    flags = {"--extended"};
    positional = 2;
  } else if (command == "add-menu") {
    positional = 2;
  } else if (command != "info" && command != "clear" && command != "restore") {
    PrintUsage();
    return Fail("unknown command " + command);
  }
  std::string error;
  auto parsed = ParseOptions(rest, flags, valued, error);
  if (!parsed) return Fail(error);
  // The count must match exactly; the RunAdd calls below rely on it when they read positional[0]
  // and positional[1].
  if (parsed->positional.size() != positional) return Fail("wrong number of arguments for " + command);

  // Only `info` opens the disk for reading; the other commands ask for write access, and a disk
  // held by another program fails here with the lock message.
  auto disk = OpenDisk(*number, command != "info");
  if (!disk) return Fail(disk.error().text);
  platform::PhysicalDisk& d = **disk;
  if (command == "format") return RunFormat(d, *parsed);
  if (command == "info") return RunInfo(d);
  if (command == "add")
    return RunAdd(d, parsed->positional[0], parsed->positional[1], parsed->flags.count("--extended") > 0);
  // The menu file goes through the same path as `add`, but never into the extended store.
  if (command == "add-menu") return RunAdd(d, parsed->positional[0], parsed->positional[1], false);
  if (command == "clear") {
    Status s = ClearStores(d);
    return s ? 0 : Fail(s.error().text);
  }
  // Only `restore` can get here: unknown commands were refused above and the others have returned.
  return RunRestore(d);
}
