// velkaro: the command-line front end. It runs the toolkit's jobs without the window, on both
// systems.
#include <cstdio>
#include <string>

#include "CliCommands.h"
#include "platform/Console.h"
#include "platform/Process.h"

namespace {

// One subcommand: `run` receives the arguments after the command's name, and its return value
// becomes the exit code of the process.
struct Command {
  const char* name;
  int (*run)(const vk::cli::Args&);
  const char* help;
};

// Both the dispatch in main and the usage text read this table, so a new entry is runnable and
// listed at once, in this order.
const Command kCommands[] = {
    {"sysinfo", vk::cli::RunSysinfo, "show what the program knows about this system"},
    {"hash", vk::cli::RunHash, "print the sampled fingerprint of each file"},
    {"config", vk::cli::RunConfig, "show the program's folders and settings"},
    {"disks", vk::cli::RunDisks, "list the disks; --watch shows disks arriving and leaving"},
    {"bcd", vk::cli::RunBcd, "list a BCD store (enum), or show the local PE entry's state (state)"},
    {"localpe", vk::cli::RunLocalpe, "place the local PE entry (install --disk N --partition I [...]), remove it, or show its state"},
    {"iso", vk::cli::RunIso, "make the dual-boot ISO file of the boot environment (make [TARGET])"},
    {"boot", vk::cli::RunBoot, "boot a disk in the emulator (--disk N [--firmware bios|uefi64|uefi32])"},
    {"stick", vk::cli::RunStick, "make, upgrade or restore a boot stick (make --disk N [--mode hdd|zip] [--fs fat32|exfat|ntfs] [--efi] [--scheme 0|1] [--yes] [--verify]; upgrade --disk N [--efi|--no-efi] [--yes] [--verify]; restore --disk N [--yes])"},
    {"wim", vk::cli::RunWim, "list the images of a WIM file (info FILE [INDEX]) or extract one (extract FILE INDEX DIR)"},
};

void PrintUsage(FILE* out) {
  std::fprintf(out, "usage: velkaro COMMAND [ARGS...]\n\ncommands:\n");
  for (const Command& c : kCommands) std::fprintf(out, "  %-10s %s\n", c.name, c.help);
}

}  // namespace

int main(int argc, char** argv) {
  vk::platform::PrepareConsoleOutput();
  std::vector<std::string> args = vk::platform::ProgramArguments(argc, argv);
  // The empty test must come first, as it keeps args[0] from being read when there is none.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    // Help that was asked for goes to stdout with exit code 0; a missing command is an error, so
    // the same text goes to stderr with 2.
    PrintUsage(args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  for (const Command& c : kCommands) {
    // The name must match exactly, including case. For "velkaro wim info a.wim", RunWim gets
    // {"info", "a.wim"}.
    if (args[0] == c.name) return c.run(vk::cli::Args(args.begin() + 1, args.end()));
  }
  std::fprintf(stderr, "velkaro: unknown command '%s'\n\n", args[0].c_str());
  PrintUsage(stderr);
  return 2;
}
