/*
 * Tests finding command-line switches, which start with '/' or '-' and match without case, and
 * extracting their values.
 */
#include <gtest/gtest.h>

#include "app/uSwitches.h"

namespace vk {

TEST(Switches, PlainLookupIsExactAfterTheSwitchCharacter) {
  EXPECT_TRUE(FindSwitch({"/runonce"}, "runonce"));
  EXPECT_TRUE(FindSwitch({"x", "-RUNONCE"}, "runonce"));
  EXPECT_FALSE(FindSwitch({"/runonce:2500"}, "runonce"));
  EXPECT_FALSE(FindSwitch({"runonce"}, "runonce"));
  EXPECT_FALSE(FindSwitch({}, "silent"));
}

TEST(Switches, ValueLookupForms) {
  struct Case {
    std::vector<std::string> args;
    const char* name;
    bool allowNext;
    bool found;
    const char* value;
  };
  // A value is the rest of the argument, less a leading colon, so "/installer" gives "aller" for
  // "inst". With no rest, the next argument is used if allowNext is set and it is not itself a
  // switch.
  const Case cases[] = {
      {{"/installer"}, "inst", true, true, "aller"},
      {{"/inst:D,E"}, "inst", true, true, "D,E"},
      {{"/runonce:5000"}, "runonce", true, true, "5000"},
      {{"/runonce5000"}, "runonce", true, true, "5000"},
      {{"/runonce", "2500"}, "runonce", true, true, "2500"},
      {{"/runonce", "/silent"}, "runonce", true, true, ""},
      {{"/inst", "C:\\Windows"}, "inst", false, true, ""},
      {{"-DIR", "D:\\Tools"}, "dir", true, true, "D:\\Tools"},
      {{"/in"}, "inst", true, false, ""},
      {{"inst:D"}, "inst", true, false, ""},
  };
  for (const Case& c : cases) {
    // The old content shows that the output is overwritten, even with an empty text when nothing
    // is found.
    std::string value = "stale";
    EXPECT_EQ(FindSwitchValue(c.args, c.name, value, c.allowNext), c.found) << c.args[0];
    EXPECT_EQ(value, c.value) << c.args[0];
  }
}

}  // namespace vk
