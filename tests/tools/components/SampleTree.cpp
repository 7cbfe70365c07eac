/*
 * Gives tests a configured program over the sample components, either in place or on a copy in a
 * temporary folder. The constructor settles the root folder and then calls Restart, which builds
 * the configuration that Unpack later hands to the 7-Zip class. Paths go through Native, so
 * callers may write them with either slash.
 */
#include "tools/components/SampleTree.h"

#include <gtest/gtest.h>

#include "app/uFileFunctions.h"
#include "platform/Strings.h"
#include "support/TestSupport.h"
#include "tooling/uSevenZipClass.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

// exitNow returns to its caller here, so code after an exit request still runs and the test
// process survives.
TAppHooks QuietHooks() {
  TAppHooks hooks;
  hooks.showMessage = [](const std::string&, NoticeIcon) {};
  hooks.revealFile = [](const std::string&) {};
  hooks.exitNow = [] {};
  return hooks;
}

std::string Native(std::string path) {
  for (char& c : path) {
    if (c == '/' || c == '\\') c = platform::PathDelim();
  }
  return path;
}

}  // namespace

SampleProgram::SampleProgram(Where where) : temp_(MakeTempFolder()) {
  const std::string source = SampleDataDir();
  // EXPECT rather than ASSERT, because ASSERT returns from the function and cannot be used in a
  // constructor; construction goes on after a failure.
  EXPECT_TRUE(platform::FileExists(source + "Hash"))
      << "the sample components were not built: " << source;
  if (where == Where::Copy) {
    root_ = IncludeTrailingDelimiter(temp_.path());
    EXPECT_TRUE(CopyTree(Native(source), root_ + "Data")) << "copying " << source;
  } else {
    // The folder the Data folder lies in.
    root_ = Native(source.substr(0, source.size() - std::string("Data/").size()));
  }
  Restart();
}

SampleProgram::~SampleProgram() = default;

std::string SampleProgram::root() const { return root_; }

TAppConfig& SampleProgram::Restart() {
  // Destroys the old configuration before the new one is built, so the two never coexist;
  // references from an earlier Restart dangle afterwards.
  config_.reset();
  // The executable itself need not exist: the configuration derives its folders from it, and
  // the component check never deletes the running program.
  config_ = std::make_unique<TAppConfig>(
      TAppEnvironment{root() + ToolProgramName("velkaro"), {}}, TAppSettings{}, QuietHooks());
  // The user's profile folders are redirected into the test's own folder.
  const char d = platform::PathDelim();
  config_->AppDataDir = IncludeTrailingDelimiter(temp_.path()) + "AppData" + d;
  config_->CustomDir = config_->AppDataDir + "Custom" + d;
  return *config_;
}

std::string SampleProgram::Data(const std::string& relative) const {
  return root() + "Data" + platform::PathDelim() + Native(relative);
}

void SampleProgram::Unpack(const std::string& archive, const std::string& folder) {
  TSevenZipClass sevenZip(*config_);
  Status unpacked = sevenZip.Extract(Data("File/" + archive), folder, TExtractFilter::All, {},
                                     config_->Settings().componentArchivePassword);
  // A failure here leaves only this function, so the calling test runs on unless it checks for it.
  ASSERT_TRUE(unpacked.ok()) << archive << ": " << unpacked.error().text;
}

}  // namespace vk::test
