// velkaro config: the folders and flags the configuration object computes for this program.
// Settings that are secrets (the component password) are deliberately not shown.
#include <cstdio>

#include "CliCommands.h"
#include "app/uAppConfig.h"

namespace vk::cli {

namespace {

// Names are padded to 22 columns so that the values line up; a longer name would not be cut but
// would push its value to the right.
void Line(const char* name, const std::string& value) {
  std::printf("%-22s %s\n", name, value.c_str());
}
void Flag(const char* name, bool value) { Line(name, value ? "yes" : "no"); }

}  // namespace

// Any argument is refused with exit code 2 before the configuration is built; otherwise the
// command returns 0.
int RunConfig(const Args& args) {
  if (!args.empty()) {
    std::fprintf(stderr, "velkaro config: takes no arguments\n");
    return 2;
  }
  // The values come from a configuration built here from this process's environment, not from one
  // held by another running instance.
  TAppConfig config(TAppEnvironment::OfProcess({}));
  Line("HomeDir", config.HomeDir);
  Line("DataDir", config.DataDir);
  Line("BinDir", config.BinDir);
  Line("FileDir", config.FileDir);
  Line("PEDir", config.PEDir);
  Line("TempDir", config.TempDir);
  Line("AppDataDir", config.AppDataDir);
  Line("CustomDir", config.CustomDir);
  Line("ConfigFile", config.ConfigFile);
  Line("HashFile", config.HashFile);
  Line("IsoOutputPath", config.IsoOutputPath());
  Line("DesktopShortcut", config.DesktopShortcut);
  Line("StartMenuShortcut", config.StartMenuShortcut);
  Line("Channel", config.Channel);
  Line("Branch", config.Branch);
  Flag("InstalledEdition", config.InstalledEdition);
  Flag("BranchMode", config.BranchMode);
  Flag("VersionChanged", config.VersionChanged);
  // The number is printed with its name in brackets, so a value can be matched both to the code's
  // constants and to its readable form.
  Line("MaxPEVersion", std::to_string(config.MaxPEVersion) + " (" +
                           PEVersionName(config.MaxPEVersion) + ")");
  Line("PEVersion", std::to_string(config.PEVersion) + " (" + PEVersionName(config.PEVersion) + ")");
  Flag("HideDownloadNotice", config.HideDownloadNotice());
  Flag("CmdPolicyLifted", config.CmdPolicyLifted);
  return 0;
}

}  // namespace vk::cli
