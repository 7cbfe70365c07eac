/*
 * Builds bootable ISO images by running an external builder tool on a source folder. The
 * constructor fixes the paths of the tool and its boot files, and three builders of command lines
 * turn the caller's folders and label into one text each. Every Make method hands its text to the
 * shared build step, which verifies files, creates the target folder, runs the tool and judges
 * what it printed. Failures come back as a Status with their text.
 */
#include "bootmedia/uOscdimgClass.h"

#include "app/uAppConfig.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace vk {

namespace {

// Adds quotes without escaping, so the text itself must hold none; otherwise Build would split the
// command line in the wrong places.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The source folder as the builder takes it: without a trailing backslash (a quoted argument
// ending in a backslash would swallow its closing quote).
std::string SourceArgument(std::string folder) {
  // Removes one backslash at most: "C:\iso\" becomes "C:\iso".
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  return folder;
}

// The folder part of a path (either delimiter); empty when there is none.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

TOscdimgClass::TOscdimgClass(const TAppConfig& config) : runner_(config) {
  // BinDir must already end in a delimiter, as the folder name is appended directly.
  const std::string dir = config.BinDir + "Oscdimg" + platform::PathDelim();
  BuilderPath = dir + OscdimgProgramName();
  EtfsbootPath = dir + "etfsboot.com";
  GrldrPath = dir + "grldr";
  EfisysPath = dir + "efisys.bin";
}

std::string TOscdimgClass::Nt5CommandLine(const std::string& sourceDir,
                                          const std::string& targetFile,
                                          const std::string& label) const {
  return Quoted(BuilderPath) + " -m -o -h -n -b" + Quoted(GrldrPath) + " -l" + Quoted(label) +
         " " + Quoted(SourceArgument(sourceDir)) + " " + Quoted(targetFile);
}

std::string TOscdimgClass::Nt6CommandLine(const std::string& sourceDir,
                                          const std::string& targetFile,
                                          const std::string& label) const {
  return Quoted(BuilderPath) + " -m -o -h -u1 -udfver102 -b" + Quoted(EtfsbootPath) + " -l" +
         Quoted(label) + " " + Quoted(SourceArgument(sourceDir)) + " " + Quoted(targetFile);
}

std::string TOscdimgClass::DualCommandLine(const std::string& sourceDir,
                                           const std::string& biosBootFile,
                                           const std::string& label,
                                           const std::string& targetFile) const {
  // Both boot entries form a single argument: the BIOS entry (p0) with the caller's boot file,
  // then after '#' the EFI entry (pEF) with the fixed efisys.bin. A space outside the quotes would
  // break it in two.
  return Quoted(BuilderPath) + " -h -m -o -d -g -c -n -bootdata:2#p0,e,b" + Quoted(biosBootFile) +
         "#pEF,e,b" + Quoted(EfisysPath) + " -l" + Quoted(label) + " " +
         Quoted(SourceArgument(sourceDir)) + " " + Quoted(targetFile);
}

Status TOscdimgClass::JudgeOutput(const std::string& output, uint32_t exitCode) {
  ToolOutcome outcome;
  outcome.output = output;
  outcome.exitCode = exitCode;
  for (const std::string& line : outcome.Lines()) {
    // This line alone decides success. Exit code 0 without it is still a failure, and a non-zero
    // code with it is a success.
    if (Trim(line) == "Done.") return Status::Ok();
  }
  const std::string last = outcome.LastLine();
  return MakeError(last.empty() ? ToolFailureText("the ISO builder printed nothing", outcome)
                                : last);
}

Status TOscdimgClass::Build(const std::string& commandLine, const std::string& targetFile) {
  ToolCommand verify;
  verify.verify = ToolVerify::HashList;
  for (const std::string* file : {&BuilderPath, &EtfsbootPath, &EfisysPath}) {
    verify.tool = *file;
    // Verification comes before the folder is made, so a failed check leaves nothing behind on the
    // disk.
    if (Status s = runner_.Verify(verify); !s) return s;
  }
  // A bare name such as "out.iso" has no folder part, so nothing is created.
  if (const std::string folder = FolderOf(targetFile); !folder.empty()) {
    if (Status made = platform::CreateDirs(folder); !made) return made;
  }
  // The runner quotes each argument itself; the arguments are those the documented command line
  // means, so the builder receives exactly its argument vector.
  std::vector<std::string> args = platform::SplitCommandLine(commandLine);
  ToolCommand c;
  c.tool = BuilderPath;
  c.verify = ToolVerify::None;  // verified above together with the boot files
  // Skips the first element, the builder's own path, which the runner gets as the tool; each
  // command line must therefore begin with it.
  c.arguments.assign(args.begin() + 1, args.end());
  c.capture = ToolCapture::AnsiText;
  c.judge = [](const ToolOutcome& o) { return JudgeOutput(o.output, o.exitCode); };
  return StatusOf(runner_.Run(c));
}

Status TOscdimgClass::MakeNt5Iso(const std::string& sourceDir, const std::string& targetFile,
                                 const std::string& label) {
  return Build(Nt5CommandLine(sourceDir, targetFile, label), targetFile);
}

Status TOscdimgClass::MakeNt6Iso(const std::string& sourceDir, const std::string& targetFile,
                                 const std::string& label) {
  return Build(Nt6CommandLine(sourceDir, targetFile, label), targetFile);
}

Status TOscdimgClass::MakeDualIso(const std::string& sourceDir, const std::string& biosBootFile,
                                  const std::string& label, const std::string& targetFile) {
  // Here the label comes before the target, unlike in the other two; all are strings, so the
  // compiler won't notice a swap.
  return Build(DualCommandLine(sourceDir, biosBootFile, label, targetFile), targetFile);
}

}  // namespace vk
