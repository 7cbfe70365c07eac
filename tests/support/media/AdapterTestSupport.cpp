#include "support/media/AdapterTestSupport.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace vk::test {

namespace {

TAppHooks QuietHooks() {
  TAppHooks hooks;
  hooks.showMessage = [](const std::string&, NoticeIcon) {};
  hooks.revealFile = [](const std::string&) {};
  hooks.exitNow = [] {};
  return hooks;
}

}  // namespace

ProgramSandbox::ProgramSandbox() : root_(MakeTempFolder()) {
  // The executable itself need not exist: the configuration only derives its folders from it.
  config_ = std::make_unique<TAppConfig>(TAppEnvironment{root_ / "Velkaro.exe", {}},
                                         TAppSettings{}, QuietHooks());
  // The user's profile folders are redirected into the sandbox; tests never touch the real ones.
  const char d = platform::PathDelim();
  config_->AppDataDir = root_ / "AppData" + d;
  config_->CustomDir = config_->AppDataDir + "Custom" + d;
  for (const std::string* dir : {&config_->BinDir, &config_->FileDir, &config_->AppDataDir}) {
    EXPECT_TRUE(platform::CreateDirs(*dir).ok()) << *dir;
  }
}

ProgramSandbox::~ProgramSandbox() = default;

std::string ProgramSandbox::Install(const std::string& source, const std::string& dir,
                                    const std::string& name, bool record) {
  const std::string target = dir + name;
  Status copied = platform::CopyOneFile(source, target, true);
  EXPECT_TRUE(copied.ok()) << (copied.ok() ? "" : copied.error().text);
  if (record) Record(target);
  return target;
}

void ProgramSandbox::Record(const std::string& path) {
  Status recorded = config_->RecordHash(path);
  EXPECT_TRUE(recorded.ok()) << (recorded.ok() ? "" : recorded.error().text);
  EXPECT_TRUE(config_->VerifyFile(path)) << path;
}

}  // namespace vk::test
