// The stick build as the worker runs it, with its automatic retries, on the chosen one of three
// image disks: the start, the lock question of scheme 0 and its retry, the UD retry flag, a stick
// pulled out in the middle, a disk swapped after it was chosen, and damaged components. The
// writing phases are not part of these tests: every path here ends before them.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/uDigestFunctions.h"
#include "disk/uDiskIdentity.h"
#include "engine/StickTaskTestSupport.h"
#include "engine/uMakeStickTexts.h"
#include "engine/uTaskTexts.h"
#include "platform/RawFile.h"
#include "tooling/uToolPrograms.h"

namespace vk::test {

namespace {

constexpr int kChosen = StickTaskRig::kChosen;

size_t Count(const std::vector<std::string>& list, const std::string& text) {
  return static_cast<size_t>(std::count(list.begin(), list.end(), text));
}

// The images other than the chosen one are as they were.
void ExpectOthersUnchanged(const std::vector<std::string>& before,
                           const std::vector<std::string>& after) {
  for (int i = 0; i < StickTaskRig::kDisks; ++i) {
    if (i != kChosen) {
      EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << "disk " << i;
    }
  }
}

TMakeStickParams SchemeZero() {
  TMakeStickParams params;
  params.Scheme = 0;
  params.OperationId = "0123456789abcdef0123456789abcdef";
  return params;
}

}  // namespace

// Runs a scheme-0 build in which another program takes the stick right before each UD format
// and lets it go when the user answers the lock question with `answer`.
static void RunWithHeldStick(StickTaskRig& rig, TQuestionAnswer answer) {
  std::unique_ptr<platform::RawFile> holder;
  rig.OnStep = [&](const std::string& text) {
    if (text != kTextStickCreatingUd) return;
    auto held = platform::RawFile::Open(rig.image(kChosen), platform::RawFile::Mode::ReadWrite);
    ASSERT_TRUE(held.ok()) << held.error().text;
    holder = std::move(held).value();
  };
  rig.Answer = [&](const TQuestion& question) {
    EXPECT_EQ(question.Buttons, qbYesNo);
    rig.worker().Synchronize([&] { holder.reset(); });
    return answer;
  };
  ASSERT_TRUE(rig.RunBuild(SchemeZero()));
}

// The UD format cannot lock the disk while another program holds it. Answered Yes: the first
// partition is quick-formatted, the attempt fails and runs again with the same settings; a
// second lock failure ends the build with its text and no further retry (and no second question).
TEST(MakeStickTask, LockQuestionYesRetriesOnce) {
  StickTaskRig rig;
  const auto before = rig.Digests();
  RunWithHeldStick(rig, qaYes);
  EXPECT_EQ(rig.EndText, kTextStickLocked);
  EXPECT_EQ(rig.Questions, std::vector<std::string>{kTextStickLockQuestion});
  EXPECT_EQ(rig.Attempts, 2);
  EXPECT_EQ(Count(rig.Steps, kTextStickCreatingUd), 2u);
  EXPECT_EQ(Count(rig.Steps, kTextFinalStep), 0u);
  ExpectOthersUnchanged(before, rig.Digests());
}

// Answered No: the same end text at once, without a retry.
TEST(MakeStickTask, LockQuestionNoStops) {
  StickTaskRig rig;
  const auto before = rig.Digests();
  RunWithHeldStick(rig, qaNo);
  EXPECT_EQ(rig.EndText, kTextStickLocked);
  EXPECT_EQ(rig.Questions, std::vector<std::string>{kTextStickLockQuestion});
  EXPECT_EQ(rig.Attempts, 1);
  EXPECT_EQ(Count(rig.Steps, kTextStickCreatingUd), 1u);
  ExpectOthersUnchanged(before, rig.Digests());
}

// The first partition is missing after the UD format (a UD tool that answers success without
// doing anything stands in for that stick): the first attempt sets the flag and is retried in the
// other mode; the second ends with the hint and no further retry.
TEST(MakeStickTask, UdRetryFlagSwitchesModeOnceThenStops) {
  StickTaskRig rig;
  const auto before = rig.Digests();
  // Neither the UD tool nor the disk tool leaves a partition behind.
  rig.UseStub(ToolProgramName("fbinst"));
  rig.UseStub(ToolProgramName("GDisk32"));
  StubAnswer stub(rig.dir(), "", 0);
  ASSERT_TRUE(rig.RunBuild(SchemeZero()));
  EXPECT_EQ(rig.EndText, kTextStickUdFailedHint);
  EXPECT_EQ(rig.Attempts, 2);
  EXPECT_TRUE(rig.Questions.empty());
  // The UD formats of the two attempts: USB-HDD first, then USB-ZIP.
  std::vector<std::vector<std::string>> formats;
  for (const auto& run : stub.Runs()) {
    if (std::find(run.begin(), run.end(), "format") != run.end()) formats.push_back(run);
  }
  ASSERT_EQ(formats.size(), 2u);
  EXPECT_EQ(std::count(formats[0].begin(), formats[0].end(), "--zip"), 0);
  EXPECT_EQ(std::count(formats[1].begin(), formats[1].end(), "--zip"), 1);
  ExpectOthersUnchanged(before, rig.Digests());
}

// The stick is pulled out while the disk tool partitions it: the build ends with the text of a
// stick that is gone, followed by the step's own text, and is not retried.
TEST(MakeStickTask, StickPulledOutEndsWithoutRetry) {
  StickTaskRig rig;
  const auto before = rig.Digests();
  rig.OnStep = [&](const std::string& text) {
    if (text == kTextStickCreatingData) {
      ASSERT_TRUE(platform::RemoveFile(rig.image(kChosen)).ok());
    }
  };
  TMakeStickParams params;
  params.Scheme = 1;
  params.Efi = true;
  ASSERT_TRUE(rig.RunBuild(params));
  EXPECT_EQ(rig.EndText.rfind(kTextStickUnusable, 0), 0u) << rig.EndText;
  EXPECT_EQ(rig.Attempts, 1);
  EXPECT_EQ(Count(rig.Steps, kTextFinalStep), 0u);
  const auto after = rig.Digests();
  for (int i : {0, 2}) EXPECT_EQ(after[size_t(i)], before[size_t(i)]) << "disk " << i;
}

// The user chose disk 1; before the build starts, that stick is pulled out and another of the
// same size and name takes its number. The build stops before its first write: neither stick,
// nor any other disk, changes.
TEST(MakeStickTask, SwappedDiskIsNotWritten) {
  StickTaskRig rig;
  Result<TDiskIdentity> chosen = ReadDiskIdentity(kChosen);
  ASSERT_TRUE(chosen.ok()) << chosen.error().text;
  // The other stick: same size, its own disk signature.
  const std::string away = rig.dir() + "chosen-away.img";
  ASSERT_TRUE(platform::RenamePath(rig.image(kChosen), away).ok());
  MakeSparseImage(rig.image(kChosen), 256 * kStickMiB);
  WriteImage(rig.image(kChosen), 440, "\x12\x34\x56\x78");
  Result<TDiskIdentity> other = ReadDiskIdentity(kChosen);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(other->Size, chosen->Size);
  EXPECT_EQ(other->Name, chosen->Name);
  EXPECT_NE(other->MbrSignature, chosen->MbrSignature);
  rig.Rescan();
  const auto before = rig.Digests();
  const std::string awayBefore = SHA1OfFile(away);

  TMakeStickParams params = SchemeZero();
  params.Identity = *chosen;
  ASSERT_TRUE(rig.RunBuild(params));
  EXPECT_EQ(rig.EndText, kTextStickDiskChanged);
  EXPECT_EQ(rig.Attempts, 1);
  EXPECT_EQ(Count(rig.Steps, kTextStickChecking), 0u);
  EXPECT_EQ(rig.Digests(), before);
  EXPECT_EQ(SHA1OfFile(away), awayBefore);
}

// A tool of the program that no longer matches the hash list: the build ends in its start with
// the verification text, writes nothing and is not retried (a retry cannot repair the files).
TEST(MakeStickTask, DamagedComponentsStopTheStart) {
  StickTaskRig rig;
  const auto before = rig.Digests();
  const std::string tool = rig.config().BinDir + ToolProgramName("GDisk32");
  auto file = platform::RawFile::Open(tool, platform::RawFile::Mode::ReadWrite);
  ASSERT_TRUE(file.ok());
  ASSERT_TRUE((*file)->WriteAt(0, "XX", 2).ok());
  file->reset();
  ASSERT_TRUE(rig.RunBuild(SchemeZero()));
  EXPECT_EQ(rig.EndText, kTextStickFilesCorrupt);
  EXPECT_EQ(rig.Attempts, 1);
  EXPECT_EQ(rig.Steps, std::vector<std::string>{kTextStickInit});
  EXPECT_EQ(rig.Digests(), before);
}

}  // namespace vk::test
