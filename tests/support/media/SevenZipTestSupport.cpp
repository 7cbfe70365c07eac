/*
 * Finds 7-Zip for the tests, installs it into a sandbox and drives it to make or alter encrypted
 * archives. MakeArchive and RenameEntry build the arguments, and RunSevenZip starts the program,
 * feeds it the password through standard input and turns a non-zero exit code into a test failure.
 * FilesBelow lists a folder tree for comparing unpacked results.
 */
#include "support/media/SevenZipTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/media/AdapterTestSupport.h"
#include "tooling/uToolPrograms.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/Text.h"
#include "support/TestSupport.h"

namespace vk::test {

namespace fs = std::filesystem;

std::string SevenZipForTests() { return FindSevenZipProgram(ProgramDir()); }

const char* const kNoSevenZipForTests =
    "no 7-Zip program for the tests: on Linux install Debian's package 7zip; for the Windows "
    "tests configure the build with -DVK_SEVENZIP_EXE=<7za.exe of the build's architecture> "
    "(made by tools/sevenzip/build-7za.sh), which copies it beside the test programs";

// The copy is not entered in the hash list; a test that needs it accepted calls Record itself.
// False means that no program was found and nothing was copied.
bool InstallSevenZip(ProgramSandbox& program) {
  const std::string tool = SevenZipForTests();
  if (tool.empty()) return false;
  program.Install(tool, program.config().BinDir, SevenZipProgramName(), false);
  return true;
}

namespace {

void RunSevenZip(const std::string& arguments, const std::string& workDir,
                 const std::string& password) {
  const std::string tool = SevenZipForTests();
  ASSERT_FALSE(tool.empty());
  // "-p" without a value makes 7-Zip ask; it asks twice when it writes an archive.
  auto run = platform::RunAndCaptureWithInput(platform::QuoteArgument(tool) + " " + arguments,
                                              workDir, 1 << 20, password + "\n" + password + "\n");
  ASSERT_TRUE(run.ok()) << run.error().text;
  ASSERT_EQ(run->exitCode, 0u) << arguments << "\n" << run->bytes;
}

}  // namespace

void MakeArchive(const std::string& archive, const std::map<std::string, std::string>& files,
                 const std::string& password, const std::string& extraSwitches,
                 const std::string& extraSources) {
  // The stage is the working directory of the run, so it must live until RunSevenZip returns.
  platform::TempFolder stage = MakeTempFolder();
  for (const auto& [name, content] : files) {
    fs::path path = platform::FsPath(stage.path()) / platform::FsPath(name);
    fs::create_directories(path.parent_path());
    WriteFileOrFail(platform::PathText(path), content);
  }
  // "*" takes the staged files with their folders; 7-Zip ignores further sources after it, so
  // with extra sources the staged files are named one by one.
  std::string sources = "*";
  if (!extraSources.empty()) {
    // Extra sources and switches go into the command line as they are, so the caller must quote
    // them; the staged names are quoted here.
    sources = extraSources;
    for (const auto& [name, content] : files) sources += " " + platform::QuoteArgument(name);
  }
  // -mhe=on encrypts the archive's headers too, so even the file names need the password. "--"
  // ends the switches, so a name that starts with "-" is still taken as a name.
  RunSevenZip("a -t7z -p -mhe=on -bso0 -bsp0 -sccUTF-8 " + extraSwitches + " -- " +
                  platform::QuoteArgument(archive) + " " + sources,
              stage.path(), password);
}

void RenameEntry(const std::string& archive, const std::string& password, const std::string& from,
                 const std::string& to) {
  RunSevenZip("rn -p -bso0 -bsp0 -sccUTF-8 -- " + platform::QuoteArgument(archive) + " " +
                  platform::QuoteArgument(from) + " " + platform::QuoteArgument(to),
              "", password);
}

std::set<std::string> FilesBelow(const std::string& folder) {
  std::set<std::string> out;
  std::error_code ec;
  const fs::path root = platform::FsPath(folder);
  // With the error code the walk does not throw on a folder that is missing or cannot be read: it
  // ends, and the set holds what was found until then.
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::end(it);
       it.increment(ec)) {
    // Directories are left out, so an empty folder leaves no trace. A link counts as an entry even
    // when it points to a directory, and the iterator does not descend into it by default.
    if (it->is_symlink() || !it->is_directory())
    {
      std::string rel = platform::PathText(it->path().lexically_relative(root));
      // Gives names one form on both systems, so that expected sets can be written with "/".
      std::replace(rel.begin(), rel.end(), '\\', '/');
      out.insert(rel);
    }
  }
  return out;
}

}  // namespace vk::test
