// The skinned edit's text placement and its Enter and Esc keys.
#include <gtest/gtest.h>

#include "ui/uImageEditRules.h"

namespace vk::ui {
namespace {

TEST(ImageEditRules, TextSitsVerticallyCentredAfterTheOffset) {
  EXPECT_EQ(EditTextRect({121, 25}, 16, 0), (TRect{3, 4, 121, 25}));
  EXPECT_EQ(EditTextRect({121, 25}, 15, 7), (TRect{10, 5, 121, 25}));
  // A font taller than the edit: the half rounds toward zero, upwards.
  EXPECT_EQ(EditTextRect({121, 12}, 15, 0).top, -1);
}

TEST(ImageEditRules, EnterIsSwallowedAndReportedEscIsReportedAndPassed) {
  TEditKeyOutcome enter = EditKey(13);
  EXPECT_TRUE(enter.swallow);
  EXPECT_TRUE(enter.enterPress);
  EXPECT_FALSE(enter.escPress);
  TEditKeyOutcome esc = EditKey(27);
  EXPECT_FALSE(esc.swallow);
  EXPECT_TRUE(esc.escPress);
  TEditKeyOutcome letter = EditKey('a');
  EXPECT_FALSE(letter.swallow || letter.enterPress || letter.escPress);
}

}  // namespace
}  // namespace vk::ui
