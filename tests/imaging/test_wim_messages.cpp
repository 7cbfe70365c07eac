// The message chain of the imaging library: the callback answers a capture's "process this
// file?" from the exclusions, hands every message to the container's OnWimMessage and turns an
// abort into the library's abort answer; TWinImagingClass's handler keeps progress, error texts
// and debug lines. The messages are passed as the library passes them (UTF-16 paths, a BOOL's
// address).
#include <gtest/gtest.h>

#include <string>

#include "imaging/uWinImagingClass.h"
#include "platform/SystemErrorText.h"
#include "support/TestSupport.h"

namespace vk::test {
namespace {

// The result is a bare address that owns nothing, so the string must stay alive and unchanged
// while the address is in use.
uintptr_t Text(const std::u16string& s) {
  return reinterpret_cast<uintptr_t>(s.c_str());
}

TEST(WimMessages, CaptureQuestionsAreAnsweredFromTheExclusionsAndPassedOn) {
  // Null callback data means there is no container to ask, and the answer is still success.
  EXPECT_EQ(WimMessageCallback(kWimMsgProgress, 1, 2, nullptr), kWimMsgSuccess);
  TWIMContainer container;
  int seen = 0;
  container.OnWimMessage = [&](TWIMContainer& sender, uint32_t id, uintptr_t, intptr_t, bool&) {
    EXPECT_EQ(&sender, &container);
    EXPECT_EQ(id, kWimMsgProcess);
    ++seen;
  };
  struct Case {
    std::u16string path;
    int32_t process;
  };
  // 0 skips the file and 1 captures it. The drive letter plays no part but the depth does:
  // hiberfil.sys is excluded at the root and kept under Users. pagefile.sys.old is kept because a
  // component must match as a whole.
  const Case cases[] = {{u"C:\\hiberfil.sys", 0},
                        {u"C:\\$Recycle.Bin\\x", 0},
                        {u"D:\\System Volume Information\\tracking.log", 0},
                        {u"C:\\Users\\hiberfil.sys", 1},
                        {u"C:\\pagefile.sys.old", 1},
                        {u"C:\\数据\\pagefile.sys", 1}};
  for (const Case& c : cases) {
    // 7 is neither answer, so a callback that left the value alone would fail the comparison
    // below.
    int32_t answer = 7;
    EXPECT_EQ(WimMessageCallback(kWimMsgProcess, Text(c.path), reinterpret_cast<intptr_t>(&answer),
                                 container.CallbackData()),
              kWimMsgSuccess);
    EXPECT_EQ(answer, c.process) << WimMessageText(Text(c.path));
  }
  // The handler runs for excluded paths as well as for captured ones.
  EXPECT_EQ(seen, 6);
  // The first handler accepts nothing but process messages, so it is replaced before a progress
  // message is sent.
  container.OnWimMessage = [](TWIMContainer&, uint32_t, uintptr_t, intptr_t, bool& abort) {
    abort = true;
  };
  EXPECT_EQ(WimMessageCallback(kWimMsgProgress, 5, 0, container.CallbackData()), kWimMsgAbortImage);
}

TEST(WimMessages, TheImagingClassKeepsProgressErrorsAndDebugLinesAndAnswersItsAbortFlag) {
  TWinImagingClass imaging(ProgramDir());
  void* data = imaging.Container().CallbackData();
  std::vector<uint32_t> events;
  std::vector<uintptr_t> percents;  // as kept when the event fires
  imaging.OnProgress = [&](TWinImagingClass& sender, uint32_t id) {
    EXPECT_EQ(&sender, &imaging);
    percents.push_back(sender.LastProgress().wParam);
    events.push_back(id);
  };
  EXPECT_EQ(WimMessageCallback(kWimMsgProgress, 40, 1234, data), kWimMsgSuccess);
  EXPECT_EQ(events, std::vector<uint32_t>{kWimMsgProgress});
  EXPECT_EQ(imaging.LastProgress().id, kWimMsgProgress);
  EXPECT_EQ(imaging.LastProgress().lParam, 1234);

  const std::u16string path = u"C:\\Windows\\目录\\file.dll";
  // An error carries the path in wParam and the system's error code in lParam; the kept text
  // combines the two.
  EXPECT_EQ(WimMessageCallback(kWimMsgError, Text(path), 5, data), kWimMsgSuccess);
  EXPECT_EQ(imaging.LastError(), "ERROR: " + platform::SystemErrorText(5) +
                                     "\r\n\r\nC:\\Windows\\目录\\file.dll [err = 5]");

  struct Line {
    uint32_t id;
    intptr_t code;
    const char* expected;
  };
  const std::u16string word = u"word";
  // Retry, info and warning lines end with the code, even a 0 as for info; text and file info
  // lines leave it out.
  const Line lines[] = {{kWimMsgText, 0, "TEXT: word"},
                        {kWimMsgRetry, 32, "RETRY: word [err = 32]"},
                        {kWimMsgFileInfo, 0, "FILEINFO: word"},
                        {kWimMsgInfo, 0, "INFO: word [err = 0]"},
                        {kWimMsgWarning, 87, "WARNING: word [err = 87]"}};
  for (const Line& l : lines) {
    EXPECT_EQ(WimMessageCallback(l.id, Text(word), l.code, data), kWimMsgSuccess);
    EXPECT_EQ(imaging.LastDebugLine(), l.expected);
  }
  EXPECT_EQ(events.size(), 1u);  // only progress fires the event

  imaging.SetAbort(true);
  EXPECT_EQ(WimMessageCallback(kWimMsgText, Text(word), 0, data), kWimMsgAbortImage);
  // An aborted progress message is still kept and still fires the event, which is why 50 stands in
  // the final list.
  EXPECT_EQ(WimMessageCallback(kWimMsgProgress, 50, 0, data), kWimMsgAbortImage);
  imaging.SetAbort(false);
  // The abort answer does not stick: clearing the flag is enough for the next message to succeed.
  EXPECT_EQ(WimMessageCallback(kWimMsgProgress, 60, 0, data), kWimMsgSuccess);
  EXPECT_EQ(percents, (std::vector<uintptr_t>{40, 50, 60}));
}

}  // namespace
}  // namespace vk::test
