// The readings of bcdedit's output: the one-line rule, the new identifier, and the questions asked
// of an enumeration, on texts laid out as the tool prints them.
#include <gtest/gtest.h>

#include "localboot/uBCDEditOutput.h"

namespace vk::test {

namespace {

// A listing of all entries as the tool prints it, with CR LF line ends: a display order that
// continues on indented lines, a "custom:" element, an entry whose description comes before its
// identifier would (it has none shown), and the program's two entries.
const char* const kListing =
    "\r\n"
    "Windows Boot Manager\r\n"
    "--------------------\r\n"
    "identifier              {bootmgr}\r\n"
    "device                  partition=\\Device\\HarddiskVolume1\r\n"
    "description             Windows Boot Manager\r\n"
    "locale                  en-US\r\n"
    "default                 {current}\r\n"
    "displayorder            {current}\r\n"
    "                        {d25eda3e-b348-49dd-92c8-7c15e4659d17}\r\n"
    "timeout                 5\r\n"
    "\r\n"
    "Windows Boot Loader\r\n"
    "-------------------\r\n"
    "identifier              {current}\r\n"
    "device                  partition=C:\r\n"
    "path                    \\Windows\\system32\\winload.exe\r\n"
    "description             Windows 10\r\n"
    "custom:250000c2         1\r\n"
    "\r\n"
    "Windows Boot Loader\r\n"
    "-------------------\r\n"
    "identifier              {D25EDA3E-B348-49DD-92C8-7C15E4659D17}\r\n"
    "device                  ramdisk=[C:]\\IVKR\\10PE64.wim,{1af47092-5207-4fe6-ba1c-710dfc63a0c3}\r\n"
    "path                    \\windows\\system32\\boot\\winload.exe\r\n"
    "description             Velkaro PE\r\n"
    "\r\n"
    "Device options\r\n"
    "--------------\r\n"
    "description             orphan description\r\n"
    "identifier              {1af47092-5207-4fe6-ba1c-710dfc63a0c3}\r\n"
    "ramdisksdidevice        partition=C:\r\n"
    "ramdisksdipath          \\IVKR\\Boot.sdi\r\n"
    "description             Velkaro PE\r\n";

std::vector<TBCDLine> Listing() { return ParseBCDEnumeration(kListing); }

}  // namespace

struct OutputCase {
  const char* name;
  const char* output;
  bool succeeds;
  const char* reason;
};

class BCDOutputRule : public ::testing::TestWithParam<OutputCase> {};

TEST_P(BCDOutputRule, ExactlyOneTrimmedLineIsASuccess) {
  const OutputCase& c = GetParam();
  std::string reason = "stale";
  EXPECT_EQ(BCDOutputSucceeded(c.output, reason), c.succeeds);
  EXPECT_EQ(reason, c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BCDOutputRule,
    ::testing::Values(
        OutputCase{"OneLine", "The operation completed successfully.\r\n", true, ""},
        OutputCase{"BlankLinesAround", "\r\n\r\n  The operation completed successfully.  \r\n\r\n",
                   true, ""},
        OutputCase{"TwoLinesKeepTheSecond",
                   "An error occurred while attempting the reference operation.\r\n"
                   "The system cannot find the file specified.\r\n",
                   false, "The system cannot find the file specified."},
        OutputCase{"ABlankLineInside", "first\n\nsecond  \n", false, "second"},
        OutputCase{"Nothing", "", false, ""},
        OutputCase{"OnlyBlanks", " \r\n \r\n", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BCDOutput, NewIdentifierRunsFromTheFirstOpeningBraceToTheFirstClosingOneAfterIt) {
  EXPECT_EQ(BCDNewIdentifier("The entry {1c047aba-c8fa-4a4d-9d84-e6933e246ae4} was successfully "
                             "created.\r\n"),
            "{1c047aba-c8fa-4a4d-9d84-e6933e246ae4}");
  EXPECT_EQ(BCDNewIdentifier("The entry was successfully copied to {abc}.{def}"), "{abc}");
  EXPECT_EQ(BCDNewIdentifier("} stray {x} {y}"), "{x}");
  EXPECT_EQ(BCDNewIdentifier("no identifier"), "");
  EXPECT_EQ(BCDNewIdentifier("unclosed {abc"), "");
}

TEST(BCDOutput, ListingLeavesOutCustomElementsAndContinuationLines) {
  for (const TBCDLine& line : Listing()) {
    if (line.Blank) continue;
    EXPECT_FALSE(line.Name.empty()) << line.Value;
    EXPECT_NE(line.Name.rfind("custom:", 0), 0u) << line.Name;
  }
  EXPECT_EQ(BCDIdentifiers(Listing()),
            (std::vector<std::string>{"{bootmgr}", "{current}",
                                      "{D25EDA3E-B348-49DD-92C8-7C15E4659D17}",
                                      "{1af47092-5207-4fe6-ba1c-710dfc63a0c3}"}));
  EXPECT_EQ(BCDDefaultEntry(Listing()), "{current}");
}

TEST(BCDOutput, IdentifiersCompareInAnyCase) {
  EXPECT_TRUE(BCDHasIdentifier(Listing(), "{d25eda3e-b348-49dd-92c8-7c15e4659d17}"));
  EXPECT_TRUE(BCDHasIdentifier(Listing(), "{1AF47092-5207-4FE6-BA1C-710DFC63A0C3}"));
  EXPECT_FALSE(BCDHasIdentifier(Listing(), "{1c047aba-c8fa-4a4d-9d84-e6933e246ae4}"));
  // A display-order continuation is no identifier line.
  EXPECT_FALSE(BCDHasIdentifier(ParseBCDEnumeration("displayorder {a}\n             {b}\n"), "{b}"));
}

TEST(BCDOutput, DescriptionFindsTheIdentifierAboveItInTheSameEntry) {
  EXPECT_EQ(BCDFindByDescription(Listing(), "velkaro pe"),
            "{D25EDA3E-B348-49DD-92C8-7C15E4659D17}")
      << "the first matching description wins";
  EXPECT_EQ(BCDFindByDescription(Listing(), "WINDOWS 10"), "{current}");
  // The identifier of this entry stands below the description: the search back meets the blank
  // line before the entry and finds nothing.
  EXPECT_EQ(BCDFindByDescription(Listing(), "orphan description"), "");
  EXPECT_EQ(BCDFindByDescription(Listing(), "Velkaro"), "") << "whole values only";
}

struct ElementCase {
  const char* id;
  const char* element;
  const char* target;
};

class BCDElement : public ::testing::TestWithParam<ElementCase> {};

TEST_P(BCDElement, TargetOfTheEntrysElement) {
  const ElementCase& c = GetParam();
  EXPECT_EQ(BCDElementTarget(BCDEntryElement(Listing(), c.id, c.element)), c.target);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, BCDElement,
    ::testing::Values(
        ElementCase{"{bootmgr}", "device", "\\Device\\HarddiskVolume1"},
        ElementCase{"{current}", "device", "C:"},
        ElementCase{"{current}", "PATH", "\\Windows\\system32\\winload.exe"},
        ElementCase{"{d25eda3e-b348-49dd-92c8-7c15e4659d17}", "device", "C:\\IVKR\\10PE64.wim"},
        ElementCase{"{1AF47092-5207-4FE6-BA1C-710DFC63A0C3}", "ramdisksdipath", "\\IVKR\\Boot.sdi"},
        // The search ends at the entry's blank line: {bootmgr} has no path of its own.
        ElementCase{"{bootmgr}", "path", ""},
        ElementCase{"{missing}", "device", ""}));

TEST(BCDOutput, ElementTargetRule) {
  const std::pair<const char*, const char*> cases[] = {
      {"ramdisk=[C:]\\IVKR\\x.wim,{guid}", "C:\\IVKR\\x.wim"},
      {"ramdisk=[boot]\\IVKR\\x.wim,{guid}", "boot\\IVKR\\x.wim"},
      {"partition=C:", "C:"},
      {"partition=\\Device\\HarddiskVolume1", "\\Device\\HarddiskVolume1"},
      {"boot", "boot"},
      {"\\grvkr", "\\grvkr"},
      // Only a value with a comma loses its brackets.
      {"locate=[unknown]", "[unknown]"},
      {"", ""},
  };
  for (const auto& [value, target] : cases) EXPECT_EQ(BCDElementTarget(value), target) << value;
}

}  // namespace vk::test
