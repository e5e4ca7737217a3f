// The updater's descriptor, names and stored password forms.
#include <gtest/gtest.h>

#include <string>

#include "app/update/qAutoUpdate.h"
#include "core/files/qFileNames.h"

namespace ytk::app {
namespace {

TEST(UpdatePassword, StoredFormReadsBack) {
  const std::string sixtyFour(64, 'p');
  struct Row {
    const char* name;
    std::string password;
    std::string back;
  } rows[] = {
      {"empty", "", ""},
      {"short", "s3cret", "s3cret"},
      {"high bytes", "\xC4\xC0\xff", "\xC4\xC0\xff"},
      {"64 bytes: no zero position left", sixtyFour, sixtyFour},
      {"longer than 64 is cut", sixtyFour + "tail", sixtyFour},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string stored = ScramblePassword(r.password);
    EXPECT_EQ(stored.size(), 128u);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(UnscramblePassword(stored), r.back);
    EXPECT_EQ(UnscramblePassword("  " + stored + " "), r.back);  // trimmed first
  }
  // The mapping depends on the position: the same byte twice gives two different digit pairs.
  const std::string aa = ScramblePassword("aa");
  EXPECT_NE(aa.substr(0, 2), aa.substr(2, 2));
  EXPECT_NE(ScramblePassword("a"), ScramblePassword("b"));
}

TEST(UpdatePassword, OtherLengthsAreThePasswordItself) {
  const std::string stored = ScramblePassword("x");
  struct Row {
    const char* name;
    std::string text, back;
  } rows[] = {
      {"127 characters", stored.substr(0, 127), stored.substr(0, 127)},
      {"129 characters", stored + "0", stored + "0"},
      {"typed by hand", " hunter2 ", "hunter2"},
      {"128 characters that are not digits", std::string(128, 'z'), std::string(128, 'z')},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(UnscramblePassword(r.text), r.back);
  }
}

TEST(UpdateNames, OnlyPlainFileNamesPass) {
  struct Row {
    const char* name;
    bool plain;
  } rows[] = {
      {"avbase.ytk", true},  {"lang_EN.ytk", true}, {"a b.ytk", true},   {"", false},
      {"..\\x", false},      {"../x", false},       {"..", false},       {".", false},
      {"sub\\a.ytk", false}, {"sub/a.ytk", false},  {"C:a.ytk", false},  {"a..b", false},
      {"a?.ytk", false},     {"a*.ytk", false},     {"a\x01.ytk", false}, {"a.ytk.", false},
      {"a.ytk ", false},     {"\"a\"", false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(IsPlainFileName(r.name), r.plain);
  }
  EXPECT_FALSE(IsPlainFileName(std::string(256, 'a')));
}

TEST(UpdateDescriptor, ReadsVersionsFilesAndRefusesWhatItMust) {
  struct Row {
    const char* name;
    const char* text;
    bool ok;
    double minVer, curVer;
    size_t files;
    uint64_t serial = 0;  // 0: none
  } rows[] = {
      {"full",
       "<YTK Serial=\"20261201120000\" MinVer=\"4.43\" CurVer=\"4.50\"><BASE><FILE Name=\"a.ytk\" MD5=\"ab\" "
       "Size=\"10\"/></BASE></YTK>",
       true, 4.43, 4.50, 1, 20261201120000},
      {"serial with blanks", "<YTK Serial=\" 7 \"><BASE/></YTK>", true, 0, 0, 0, 7},
      {"serial not a whole number", "<YTK Serial=\"7.5\"><BASE/></YTK>", true, 0, 0, 0},
      {"serial negative", "<YTK Serial=\"-7\"><BASE/></YTK>", true, 0, 0, 0},
      {"serial of 20 digits", "<YTK Serial=\"18446744073709551616\"><BASE/></YTK>", true, 0, 0, 0},
      {"no versions", "<ytk><base><file name=\"a.ytk\"/><file name=\"b.ytk\"/></base></ytk>", true, 0, 0, 2},
      {"version not a number", "<YTK MinVer=\"new\"><BASE/></YTK>", true, 0, 0, 0},
      {"other children ignored",
       "<YTK><BASE>text<!-- c --><OTHER Name=\"x\"/><FILE Name=\"a.ytk\"/></BASE></YTK>", true, 0, 0, 1},
      {"no YTK", "<OTHER><BASE/></OTHER>", false, 0, 0, 0},
      {"YTK without BASE keeps its versions", "<YTK MinVer=\"4.44\" CurVer=\"5\"></YTK>", false, 4.44, 5, 0},
      {"FILE without Name", "<YTK><BASE><FILE MD5=\"00\"/></BASE></YTK>", false, 0, 0, 0},
      {"parent step in Name", "<YTK><BASE><FILE Name=\"..\\..\\x.exe\"/></BASE></YTK>", false, 0, 0, 0},
      {"folder in ServerName", "<YTK><BASE><FILE Name=\"a.ytk\" ServerName=\"../a\"/></BASE></YTK>", false, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TUpdateDescriptor d;
    EXPECT_EQ(ParseUpdateDescriptor(r.text, d), r.ok);
    EXPECT_DOUBLE_EQ(d.MinVer, r.minVer);
    EXPECT_DOUBLE_EQ(d.CurVer, r.curVer);
    EXPECT_EQ(d.HasSerial, r.serial != 0);
    EXPECT_EQ(d.Serial, r.serial);
    if (r.ok) {
      EXPECT_EQ(d.Files.size(), r.files);
    }
  }
}

TEST(UpdateDescriptor, EntryFieldsAreNormalised) {
  TUpdateDescriptor d;
  ASSERT_TRUE(ParseUpdateDescriptor(
      "<YTK><BASE>"
      "<FILE Name=\" a.ytk \" MD5=\"  0123456789abcdef0123456789ABCDEF \" Size=\"0x10\"/>"
      "<FILE Name=\"b.ytk\" ServerName=\"b_2.bin\" Size=\"-5\"/>"
      "<FILE Name=\"c.ytk\" Size=\"many\"/>"
      "</BASE></YTK>",
      d));
  ASSERT_EQ(d.Files.size(), 3u);
  EXPECT_EQ(d.Files[0].Name, "a.ytk");
  EXPECT_EQ(d.Files[0].ServerName, "a.ytk");  // the mirror's name defaults to Name
  EXPECT_EQ(d.Files[0].MD5, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(d.Files[0].Size, 16);
  EXPECT_EQ(d.Files[1].ServerName, "b_2.bin");
  EXPECT_EQ(d.Files[1].Size, 0);
  EXPECT_EQ(d.Files[2].Size, 0);
  EXPECT_TRUE(SameDigestText(" abc ", "ABC"));
  EXPECT_FALSE(SameDigestText("abc", "abd"));
}

}  // namespace
}  // namespace ytk::app
