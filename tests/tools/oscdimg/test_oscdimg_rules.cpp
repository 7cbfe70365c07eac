// The builder's command line and name rules on both systems: the three command lines the ISO
// adapter builds read into the switches they mean, with values attached and switches in any
// case; ISO 9660 identifiers, Joliet collisions and volume labels follow docs/oscdimg.md.
#include <gtest/gtest.h>

#include "CommandLine.h"
#include "IsoNames.h"
#include "SourceTree.h"

namespace vk::iso {
namespace {

TEST(OscdimgCommandLine, TheAdaptersThreeCommandLinesReadAsMeant) {
  auto nt5 = ParseCommandLine({"-m", "-o", "-h", "-n", "-bC:\\w\\grldr", "-l03PE", "C:\\w\\BIOS\\NT5", "C:\\w\\03PE.iso"});
  ASSERT_TRUE(nt5) << nt5.error().text;
  EXPECT_TRUE(nt5->noSizeLimit && nt5->shareIdentical && nt5->includeHidden && nt5->longNames);
  EXPECT_FALSE(nt5->udf || nt5->keepLowerCase || nt5->utcTimes || nt5->ansiNames);
  ASSERT_EQ(nt5->boot.size(), 1u);
  EXPECT_EQ(nt5->boot[0].platform, 0);
  EXPECT_EQ(nt5->boot[0].file, "C:\\w\\grldr");
  EXPECT_EQ(nt5->label, "03PE");
  EXPECT_EQ(nt5->source, "C:\\w\\BIOS\\NT5");
  EXPECT_EQ(nt5->target, "C:\\w\\03PE.iso");

  auto nt6 = ParseCommandLine({"-m", "-o", "-h", "-u1", "-udfver102", "-betfsboot.com", "-l", "src", "dst.iso"});
  ASSERT_TRUE(nt6) << nt6.error().text;
  EXPECT_TRUE(nt6->udf);
  EXPECT_FALSE(nt6->longNames);
  EXPECT_EQ(nt6->label, "");  // the stick build passes an empty label

  auto dual = ParseCommandLine({"-h", "-m", "-o", "-d", "-g", "-c", "-n",
                                "-bootdata:2#p0,e,bwork\\grldr_cd.bin#pEF,e,bOscdimg\\efisys.bin", "-l维卡罗U盘",
                                "work\\DUAL", "D:\\Velkaro.iso"});
  ASSERT_TRUE(dual) << dual.error().text;
  EXPECT_TRUE(dual->keepLowerCase && dual->utcTimes && dual->ansiNames && dual->longNames);
  ASSERT_EQ(dual->boot.size(), 2u);
  EXPECT_EQ(dual->boot[0].platform, 0x00);
  EXPECT_EQ(dual->boot[0].file, "work\\grldr_cd.bin");
  EXPECT_EQ(dual->boot[1].platform, 0xEF);
  EXPECT_EQ(dual->boot[1].file, "Oscdimg\\efisys.bin");
  EXPECT_EQ(dual->label, "维卡罗U盘");
}

TEST(OscdimgCommandLine, SwitchesInAnyCaseAndQuotedValues) {
  auto o = ParseCommandLine({"-M", "-U1", "-UDFVER102", "-B\"boot file.bin\"", "-L\"My Label\"", "s", "t"});
  ASSERT_TRUE(o) << o.error().text;
  EXPECT_TRUE(o->noSizeLimit && o->udf);
  EXPECT_EQ(o->boot.at(0).file, "boot file.bin");
  EXPECT_EQ(o->label, "My Label");
  auto d = ParseCommandLine({"-BOOTDATA:2#P0,E,Ba,b.bin#PEF,E,Bc.bin", "s", "t"});
  ASSERT_TRUE(d) << d.error().text;
  EXPECT_EQ(d->boot.at(0).file, "a,b.bin");  // the file is the rest of its entry
  EXPECT_EQ(d->boot.at(1).platform, 0xEF);
}

TEST(OscdimgCommandLine, CommandLinesItCannotServeAreRefused) {
  const std::vector<std::vector<std::string>> bad = {
      {"-m", "src"},                                   // no target
      {"-m", "src", "dst", "more"},                    // one path too many
      {"-q", "src", "dst"},                            // unknown switch
      {"-u2", "src", "dst"},                           // UDF alone
      {"-udfver102", "src", "dst"},                    // a UDF revision without UDF
      {"-u1", "-udfver200", "src", "dst"},             // a revision it does not write
      {"-ba", "-bb", "src", "dst"},                    // two boot switches
      {"-bootdata:2#p0,e,ba", "src", "dst"},           // fewer entries than announced
      {"-bootdata:1#pEF,ba", "src", "dst"},            // emulation
      {"-bootdata:1#e,ba", "src", "dst"},              // no platform
      {"-bootdata:1#p0,e", "src", "dst"},              // no file
      {"-bootdata:1#pZZ,e,ba", "src", "dst"},          // not a platform number
      {"-bootdata:x#p0,e,ba", "src", "dst"},           // no count
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_FALSE(ParseCommandLine(args).ok()) << line;
  }
}

TEST(OscdimgNames, IsoIdentifiersFollowTheRules) {
  struct Case {
    std::string name;
    bool isDir;
    NameRules rules;
    std::string expected;
  };
  const NameRules plain{}, longNames{true}, lower{true, true};
  const std::vector<Case> cases = {
      {"readme.txt", false, plain, "README.TXT;1"},
      {"readme", false, plain, "README.;1"},
      {"archive.tar.gz", false, plain, "ARCHIVE_.GZ;1"},
      {"Program Files", true, plain, "PROGRAM_"},
      {"Program Files", true, longNames, "PROGRAM_FILES"},
      {"a.b.c", true, longNames, "A_B_C"},  // folders have no extension
      {"Setup-Info.html", false, longNames, "SETUP_INFO.HTML;1"},
      {"Setup-Info.html", false, lower, "Setup_Info.html;1"},
      {"中文.txt", false, longNames, "__.TXT;1"},
      {".bashrc", false, plain, ".BAS;1"},
      {std::string(40, 'x') + ".extension", false, longNames, std::string(27, 'X') + ".EXT;1"},
      // Name and extension together hold at most 30 characters.
      {"x." + std::string(40, 'e'), false, longNames, "X." + std::string(29, 'E') + ";1"},
      {std::string(40, 'd'), true, longNames, std::string(31, 'D')},
  };
  for (const Case& c : cases) EXPECT_EQ(IsoIdentifier(c.name, c.isDir, c.rules), c.expected) << c.name;
}

std::unique_ptr<TreeNode> Folder(const std::vector<std::string>& names) {
  auto root = std::make_unique<TreeNode>();
  root->isDir = true;
  for (const auto& n : names) {
    auto child = std::make_unique<TreeNode>();
    child->name = n;
    child->parent = root.get();
    root->children.push_back(std::move(child));
  }
  return root;
}

TEST(OscdimgNames, IsoNamesAreMadeUniqueJolietCollisionsAreErrors) {
  auto root = Folder({"a+b.txt", "a=b.txt", "a b.txt"});
  ASSERT_TRUE(AssignNames(*root, NameRules{true}));
  EXPECT_EQ(root->children[0]->isoName, "A_B.TXT;1");
  EXPECT_EQ(root->children[1]->isoName, "A_B~1.TXT;1");
  EXPECT_EQ(root->children[2]->isoName, "A_B~2.TXT;1");
  EXPECT_EQ(root->children[2]->jolietName, u"a b.txt;1");

  auto clash = Folder({"a;b", "a_b"});
  Status s = AssignNames(*clash, NameRules{true});
  ASSERT_FALSE(s);
  EXPECT_NE(s.error().text.find("the same Joliet name"), std::string::npos);

  auto tooLong = Folder({std::string(104, 'j')});
  EXPECT_FALSE(AssignNames(*tooLong, NameRules{true}));
  auto fits = Folder({std::string(103, 'j')});
  EXPECT_TRUE(AssignNames(*fits, NameRules{true}));

  auto wideUdf = Folder({std::string(100, 'x') + "中"});  // 101 characters: Joliet yes, UDF yes (<= 127)
  EXPECT_TRUE(AssignNames(*wideUdf, NameRules{true, false, false, true}));
  auto badText = Folder({std::string("bad\xff")});
  EXPECT_FALSE(AssignNames(*badText, NameRules{}));
}

TEST(OscdimgNames, VolumeLabels) {
  auto chinese = MakeVolumeLabel("维卡罗U盘");
  ASSERT_TRUE(chinese);
  EXPECT_EQ(chinese->full, u"维卡罗U盘");
  EXPECT_EQ(chinese->iso, "___U_");
  auto lower = MakeVolumeLabel("my-pe 10");
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->iso, "MY_PE_10");
  EXPECT_EQ(MakeVolumeLabel("")->full, u"CDROM");
  EXPECT_TRUE(MakeVolumeLabel(std::string(16, 'L')));
  EXPECT_FALSE(MakeVolumeLabel(std::string(17, 'L')));
  for (const char* bad : {"a/b", "a\\b", "a:b", "a*b", "a?b", "a\"b", "a<b", "a>b", "a|b", "a\x01"}) {
    EXPECT_FALSE(MakeVolumeLabel(bad)) << bad;
  }
}

}  // namespace
}  // namespace vk::iso
