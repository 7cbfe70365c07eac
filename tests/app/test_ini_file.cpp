/*
 * Tests INI handling on two levels. The IniDocument tests parse bytes in memory, look up or change
 * entries and compare the serialized bytes, so line order, spelling and encoding are all pinned
 * down. The IniAccess tests go through real files in temporary folders, where each call names the
 * file again and a write must be visible to the next read. Typed reads take a fallback value,
 * which also tells the reader what type to parse.
 */
#include <gtest/gtest.h>

#include "app/uIniAccess.h"
#include "app/uIniFile.h"
#include "support/TestSupport.h"

namespace vk {

namespace {

// Each line carries one parsing rule checked below: a key ahead of any section, a repeated key, a
// commented-out key, quoting, a line without '=', text after a header and a section name that
// returns in other case.
const char kSample[] =
    "; settings written by hand\r\n"
    "top=before any section\r\n"
    "[Config]\r\n"
    "  General = 1  \r\n"
    "Version=1.2.3.4\r\n"
    "version=second occurrence\r\n"
    ";Channel=commented out\r\n"
    "Quoted=\"  kept blanks  \"\r\n"
    "Single='x'\r\n"
    "Half=\"open\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "\r\n"
    "[ Spaced Section ]  trailing text\r\n"
    "a = b = c\r\n"
    "[config]\r\n"
    "Later=only in the second section of the same name\r\n";

}  // namespace

// Lookups ignore case and outer blanks in both names. A result of nullopt means the key is absent,
// which differs from a key that is present with an empty value.
TEST(IniDocument, ReadsLikeTheSystemReader) {
  IniDocument doc = IniDocument::Parse(kSample);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  };
  const Case cases[] = {
      {"Config", "General", "1"},
      {"CONFIG", "general", "1"},
      {" Config ", " General ", "1"},
      {"Config", "Version", "1.2.3.4"},            // first occurrence wins
      {"Config", "Channel", std::nullopt},         // comment line is no key
      {"Config", ";Channel", std::nullopt},
      {"Config", "Quoted", "  kept blanks  "},     // quotes stripped, inner blanks kept
      {"Config", "Single", "x"},
      {"Config", "Half", "\"open"},                // unmatched quote stays
      {"Config", "Empty", ""},
      {"Config", "NoEquals", ""},
      {"Config", "Later", std::nullopt},           // only the first [Config] is searched
      {"Spaced Section", "a", "b = c"},            // first '=' splits
      {"Missing", "a", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(doc.Get(c.section, c.key), c.value) << c.section << "/" << c.key;
  }
  // Listing hides nothing that lookup skips: the second [config] and the repeated version key both
  // appear, in file order and with their own spelling.
  EXPECT_EQ(doc.Sections(), (std::vector<std::string>{"Config", "Spaced Section", "config"}));
  EXPECT_EQ(doc.Keys("config"), (std::vector<std::string>{"General", "Version", "version", "Quoted",
                                                          "Single", "Half", "Empty", "NoEquals"}));
}

// Values come out as UTF-8 when the file carries a mark. In the UTF-16LE bytes, 2D 7E is the unit
// U+7E2D, which becomes E7 B8 AD, followed by a plain K. The explicit length 22 is needed because
// the literal contains zero bytes.
TEST(IniDocument, AcceptsEveryLineEndAndTheEncodings) {
  // The same content as LF, lone CR, UTF-8 with a mark and UTF-16LE with a mark.
  const std::string utf16 = std::string("\xFF\xFE", 2) +
                            std::string("[\0S\0]\0\r\0\n\0k\0=\0\x2D\x7EK\0\r\0\n\0", 22);
  struct Case {
    std::string bytes;
    IniEncoding encoding;
    const char* value;
  };
  const Case cases[] = {
      {"[S]\nk=v\n", IniEncoding::Ansi, "v"},
      {"[S]\rk=v", IniEncoding::Ansi, "v"},
      {"\xEF\xBB\xBF[S]\r\nk=\xE7\xBB\xB4\r\n", IniEncoding::Utf8Bom, "\xE7\xBB\xB4"},
      {utf16, IniEncoding::Utf16Le, "\xE7\xB8\xADK"},
  };
  for (const Case& c : cases) {
    IniDocument doc = IniDocument::Parse(c.bytes);
    EXPECT_EQ(doc.encoding(), c.encoding);
    EXPECT_EQ(doc.Get("s", "K").value_or("<missing>"), c.value);
  }
}

// Set and DeleteKey report whether the document changed, so a caller can tell if there is anything
// to save.
TEST(IniDocument, WritesKeepOtherLinesAndTheEncoding) {
  IniDocument doc = IniDocument::Parse("; note\r\n[A]\r\nx = 1\r\n\r\n[B]\r\ny=2\r\n");
  // The comparison is on the value, not the line, so "x = 1" already equals "1". Once the value
  // does change, the line is rebuilt without the blanks, as "x=5".
  EXPECT_FALSE(doc.Set("a", "X", "1"));  // unchanged value: nothing to write
  EXPECT_TRUE(doc.Set("a", "X", "5"));   // the file's spelling of the name is kept
  EXPECT_TRUE(doc.Set("A", "z", "new"));  // a new key goes before the blank separator
  EXPECT_TRUE(doc.Set("C", "w", "3"));    // a new section goes at the end
  EXPECT_EQ(doc.Serialize(), "; note\r\n[A]\r\nx=5\r\nz=new\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=3\r\n");
  EXPECT_TRUE(doc.DeleteKey("b", "Y"));
  EXPECT_FALSE(doc.DeleteKey("b", "Y"));
  // Erasing removes the header and everything up to the next header, including the blank
  // separator, while the note above [A] stays. [B] also stays, although its last key was just
  // deleted.
  EXPECT_TRUE(doc.EraseSection("a"));
  EXPECT_FALSE(doc.EraseSection("a"));
  EXPECT_EQ(doc.Serialize(), "; note\r\n[B]\r\n[C]\r\nw=3\r\n");

  // Twelve bytes are the mark plus five two-byte units. The new line adds five more units, giving
  // 22, and the UTF-8 input E7 BB B4 must be stored as U+7EF4, low byte first.
  IniDocument wide = IniDocument::Parse(std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12));
  wide.Set("S", "k", "\xE7\xBB\xB4");
  EXPECT_EQ(wide.Serialize(), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xF4\x7E\r\0\n\0", 22));
}

// Checks both directions for each type: the exact text that lands in the file, and that parsing
// this text gives back an equal value.
TEST(IniAccess, EverySevenTypesRoundTripThroughAFile) {
  platform::TempFolder tmp = test::MakeTempFolder();
  // The folder does not exist yet: the write creates it.
  const std::string file = tmp / ("sub" + std::string(1, platform::PathDelim()) + "Config");
  platform::LocalDateTime stamp{2024, 2, 29, 23, 59, 58, 0};
  // The integer does not fit in 32 bits, and the date-time is a leap day, so a narrow conversion
  // or a simplified calendar would fail here.
  const IniValue values[] = {
      IniValue::Integer(-1234567890123), IniValue::Float(0.1),
      IniValue::String("Velkaro = value"),    IniValue::DateTime(stamp),
      IniValue::Date(1999, 12, 31),       IniValue::Time(0, 0, 1),
      IniValue::Boolean(true),
  };
  const char* const texts[] = {"-1234567890123", "0.1", "Velkaro = value", "2024-02-29 23:59:58",
                               "1999-12-31", "00:00:01", "1"};
  for (size_t i = 0; i < std::size(values); ++i) {
    std::string key = "k" + std::to_string(i);
    ASSERT_TRUE(WriteIniValue(file, "Config", key, values[i]).ok());
    EXPECT_EQ(IniReadString(file, "Config", key, "<missing>"), texts[i]);
    // Only the type is copied from the expected value, so the reader knows how to parse but is not
    // handed the answer.
    IniValue fallback;
    fallback.type = values[i].type;
    EXPECT_EQ(ReadIniValue(file, "Config", key, fallback), values[i]) << key;
  }
}

TEST(IniAccess, ChineseTextSurvivesInAUtf16File) {
  // An ANSI file holds only what the code page can; a UTF-16 file holds every character.
  platform::TempFolder tmp = test::MakeTempFolder();
  const std::string file = tmp / "wide.ini";
  // The file starts as a bare byte-order mark. That alone must select UTF-16LE, and the write that
  // follows must keep it.
  test::WriteFileOrFail(file, std::string("\xFF\xFE", 2));
  ASSERT_TRUE(WriteIniValue(file, "Config", "Name", IniValue::String("维卡罗")).ok());
  EXPECT_EQ(ReadIniValue(file, "config", "name", IniValue::String("")), IniValue::String("维卡罗"));
  EXPECT_EQ(LoadIniFile(file).encoding(), IniEncoding::Utf16Le);
}

// A text that does not parse completely as the requested type gives the caller's fallback, not a
// partial result such as 12 for "12abc".
TEST(IniAccess, InvalidTextsGiveTheDefault) {
  platform::TempFolder tmp = test::MakeTempFolder();
  const std::string file = tmp / "bad.ini";
  test::WriteFileOrFail(file,
                        "[S]\r\nint=12abc\r\nfloat=1,5\r\ndt=2023-02-29 10:00:00\r\n"
                        "date=2023-13-01\r\ntime=24:00:00\r\nbool=yes\r\nhex=0x1F\r\nb2=-3\r\n");
  struct Case {
    const char* key;
    IniValue fallback;
    IniValue expected;
  };
  // 2023 has no 29 February, month 13 and hour 24 are out of range, and a comma is no decimal
  // point. Two entries do parse: 0x1F is 16 + 15 = 31, and -3 counts as true because it is not
  // zero.
  const Case cases[] = {
      {"int", IniValue::Integer(7), IniValue::Integer(7)},
      {"float", IniValue::Float(2.5), IniValue::Float(2.5)},
      {"dt", IniValue::DateTime({2000, 1, 1, 0, 0, 0, 0}), IniValue::DateTime({2000, 1, 1, 0, 0, 0, 0})},
      {"date", IniValue::Date(2000, 1, 2), IniValue::Date(2000, 1, 2)},
      {"time", IniValue::Time(1, 2, 3), IniValue::Time(1, 2, 3)},
      {"bool", IniValue::Boolean(true), IniValue::Boolean(true)},
      {"hex", IniValue::Integer(0), IniValue::Integer(31)},
      {"b2", IniValue::Boolean(false), IniValue::Boolean(true)},
      {"missing", IniValue::String("dflt"), IniValue::String("dflt")},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadIniValue(file, "S", c.key, c.fallback), c.expected) << c.key;
  // A file that does not exist behaves like a missing key and gives the default.
  EXPECT_EQ(ReadIniValue(tmp / "absent.ini", "S", "int", IniValue::Integer(9)), IniValue::Integer(9));
}

// Names are matched without case throughout, and each removal is repeated to show that it returns
// false once nothing is left to remove.
TEST(IniAccess, SectionAndKeyTestsAndRemoval) {
  platform::TempFolder tmp = test::MakeTempFolder();
  const std::string file = tmp / "t.ini";
  test::WriteFileOrFail(file, "[Velkaro]\r\n[Other]\r\nkey=1\r\n");
  EXPECT_TRUE(IniSectionExists(file, "velkaro"));  // an empty section exists
  EXPECT_FALSE(IniSectionExists(file, "none"));
  EXPECT_TRUE(IniValueExists(file, "OTHER", "Key"));
  // The key exists in [Other], but the search stays within the named section.
  EXPECT_FALSE(IniValueExists(file, "Velkaro", "key"));
  EXPECT_TRUE(IniDeleteKey(file, "other", "KEY"));
  EXPECT_FALSE(IniDeleteKey(file, "other", "KEY"));
  EXPECT_TRUE(IniEraseSection(file, "VELKARO"));
  EXPECT_FALSE(IniEraseSection(file, "VELKARO"));
  EXPECT_FALSE(IniEraseSection(tmp / "absent.ini", "Velkaro"));
  auto bytes = platform::ReadFileBytes(file);
  ASSERT_TRUE(bytes.ok());
  // Deleting the last key leaves its section header in the file, and only the erased section is
  // gone.
  EXPECT_EQ(*bytes, "[Other]\r\n");
}

}  // namespace vk
