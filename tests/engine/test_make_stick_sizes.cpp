// The branch sizes of a stick build until the update manifest brings its own: the settings'
// defaults, and the environment's values where they are positive whole numbers of MiB.
#include <gtest/gtest.h>

#include "app/uAppConfig.h"
#include "engine/uMakeStickTask.h"
#include "support/TestSupport.h"
#include "support/media/AdapterTestSupport.h"

namespace vk::test {

TEST(MakeStickSizes, SettingsAndEnvironment) {
  const struct {
    const char* ud;
    const char* efi;
    uint64_t udMiB, efiMiB;
  } cases[] = {
      {"", "", 1024, 300},
      {"64", "40", 64, 40},
      {" 2048 ", "512", 2048, 512},
      {"0", "-40", 1024, 300},
      {"64M", "forty", 1024, 300},
      {"99999999999999999999", "1", 1024, 1},
  };
  platform::TempFolder root = MakeTempFolder();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.ud) + "/" + c.efi);
    ScopedEnv ud("VELKARO_UD_SIZE", c.ud);
    ScopedEnv efi("VELKARO_EFI_SIZE", c.efi);
    TAppHooks hooks;
    hooks.showMessage = [](const std::string&, NoticeIcon) {};
    hooks.revealFile = [](const std::string&) {};
    hooks.exitNow = [] {};
    TAppConfig config(TAppEnvironment{root / "Velkaro.exe", {}}, LoadAppSettings(), hooks);
    const TBranchSizes sizes = SelectedBranchSizes(config);
    EXPECT_EQ(sizes.UDSize, c.udMiB);
    EXPECT_EQ(sizes.EFISize, c.efiMiB);
  }
}

}  // namespace vk::test
