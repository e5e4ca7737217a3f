// Version block reader over the block of a windres-built executable (make-verfix.sh) and
// damaged copies of it.
#include "core/files/qFileVersionInfo.h"

#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "core/text/qText.h"

namespace ytk {
namespace {

// Offsets in verfix_block.bin: the root's fixed info, the StringFileInfo node and the first
// string table ("040904B0", which the first translation does not name).
constexpr size_t kFixedInfoOff = 0x28;
constexpr size_t kStringFileInfoOff = 0x5C;
constexpr size_t kFirstTableOff = 0x80;

std::string Block() {
  std::string bytes;
  EXPECT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "verfix_block.bin"), bytes));
  return bytes;
}

void PutU16(std::string& s, size_t off, uint16_t v) {
  s[off] = static_cast<char>(v & 0xFF);
  s[off + 1] = static_cast<char>(v >> 8);
}

TEST(ParseVersionInfo, ReadsFixedVersionTranslationsAndTheFirstTranslationsTable) {
  const std::string block = Block();
  ASSERT_EQ(block.size(), 0x28Cu);
  TFileVersionInfo info;
  ASSERT_EQ(ParseVersionInfo(block, info), TVersionInfoStatus::kOk);
  EXPECT_TRUE(info.HasFixedInfo);
  EXPECT_EQ(FileVersionText(info), "4.43.2.1017");
  EXPECT_EQ(info.ProductVersionMS, (4u << 16) | 43u);
  ASSERT_EQ(info.Translations.size(), 2u);
  EXPECT_EQ(info.Translations[0], 0x041904E3u);
  EXPECT_EQ(info.Translations[1], 0x040904B0u);
  ASSERT_EQ(info.StringTables.size(), 2u);
  EXPECT_EQ(info.StringTables[0].Key, "040904B0");
  EXPECT_EQ(info.StringTables[1].Key, "041904E3");
  // Not "Other table" from the table stored first.
  EXPECT_EQ(info.StringValue("CompanyName"), u"Fixture & <Sons> \"Ltd\"");
  EXPECT_EQ(info.StringValue("companyNAME"), u"Fixture & <Sons> \"Ltd\"");
  EXPECT_EQ(info.StringValue("ProductName"), u"Ytk 'test' product");
  EXPECT_EQ(info.StringValue("OriginalFilename"), u"verfix.exe");
  EXPECT_EQ(info.StringValue("LegalCopyright"), u"(c) nobody");
  EXPECT_EQ(info.StringValue("InternalName"), u"");
  EXPECT_EQ(info.StringValue(""), u"");
}

TEST(ParseVersionInfo, DamageKeepsWhatWasReadBefore) {
  struct Row {
    const char* name;
    size_t off;
    uint16_t value;
    TVersionInfoStatus status;
    bool fixed;
    size_t tables;
  } rows[] = {
      {"root length below its header", 0, 5, TVersionInfoStatus::kCorrupt, false, 0},
      {"root length past the block", 0, 0x28E, TVersionInfoStatus::kTruncated, false, 0},
      {"root key is not VS_VERSION_INFO", 6, 'X', TVersionInfoStatus::kNotVersionInfo, false, 0},
      {"fixed-info signature wrong", kFixedInfoOff, 0x1234, TVersionInfoStatus::kOk, false, 2},
      {"zero-length child ends the walk", kStringFileInfoOff, 0, TVersionInfoStatus::kCorrupt, true, 0},
      {"child past its parent", kStringFileInfoOff, 0x1E8 + 0x50, TVersionInfoStatus::kTruncated, true, 0},
      {"table past its parent", kFirstTableOff, 0x1E8, TVersionInfoStatus::kTruncated, true, 0},
      // The table's length now ends inside its first string's key: the key has no NUL there.
      {"table cuts its string", kFirstTableOff, 0x18 + 0x0A, TVersionInfoStatus::kTruncated, true, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string block = Block();
    PutU16(block, r.off, r.value);
    TFileVersionInfo info;
    EXPECT_EQ(ParseVersionInfo(block, info), r.status);
    EXPECT_EQ(info.HasFixedInfo, r.fixed);
    EXPECT_EQ(info.StringTables.size(), r.tables);
  }
}

TEST(ParseVersionInfo, EveryTruncationIsReportedAndStaysInside) {
  const std::string block = Block();
  for (size_t n = 0; n < block.size(); ++n) {
    SCOPED_TRACE(n);
    TFileVersionInfo info;
    const std::string cut = block.substr(0, n);
    EXPECT_NE(ParseVersionInfo(cut, info), TVersionInfoStatus::kOk);
  }
}

TEST(ParseVersionInfo, TextLongerThanItsNodeIsCutAtTheNode) {
  std::string block = Block();
  // The value length of the first table's CompanyName ("Other table", 12 units) made huge.
  PutU16(block, kFirstTableOff + 0x18 + 2, 0x7FFF);
  TFileVersionInfo info;
  EXPECT_EQ(ParseVersionInfo(block, info), TVersionInfoStatus::kOk);
  ASSERT_EQ(info.StringTables.size(), 2u);
  ASSERT_EQ(info.StringTables[0].Values.size(), 1u);
  EXPECT_EQ(info.StringTables[0].Values[0].second, u"Other table");
  EXPECT_EQ(info.StringValue("CompanyName"), u"Fixture & <Sons> \"Ltd\"");
}

TEST(ParseVersionInfo, NoTranslationGivesNoStrings) {
  std::string block = Block();
  // Rename "Translation" so the VarFileInfo lists none.
  const size_t at = block.find(std::string("T\0r\0a\0n\0s", 9));
  ASSERT_NE(at, std::string::npos);
  block[at] = 'X';
  TFileVersionInfo info;
  EXPECT_EQ(ParseVersionInfo(block, info), TVersionInfoStatus::kOk);
  EXPECT_TRUE(info.Translations.empty());
  EXPECT_EQ(info.StringTables.size(), 2u);
  EXPECT_EQ(info.StringValue("CompanyName"), u"");
}

TEST(ParseVersionInfo, EmptyAndTinyInput) {
  TFileVersionInfo info;
  info.HasFixedInfo = true;
  EXPECT_EQ(ParseVersionInfo(ByteView(), info), TVersionInfoStatus::kTruncated);
  EXPECT_FALSE(info.HasFixedInfo);  // reset, not left from before
  EXPECT_EQ(ParseVersionInfo(std::string("\x06\0\0\0\0\0", 6), info), TVersionInfoStatus::kTruncated);
}

#ifdef _WIN32
// A version resource is the file's own text: a company name written as the ASCII text
// "Micr<U+006F>soft" shows as those characters, never as "Microsoft".
TEST(VersionStringValue, ATextHoldingAFormShowsAsItself) {
  TFileVersionInfo info;
  info.Translations = {0x040904B0};
  info.StringTables.push_back({"040904B0",
                               {{u"CompanyName", u"Micr<U+006F>soft"},
                                {u"ProductName", u"<none>"},
                                {u"FileDescription", u"Setup \u0101"}}});
  const std::string company = VersionStringValue(info, "CompanyName");
  EXPECT_EQ(company, "Micr<U+003C>U+006F>soft");
  EXPECT_NE(company, "Microsoft");
  EXPECT_EQ(NameToUtf16(company), u"Micr<U+006F>soft");
  EXPECT_FALSE(SameText(company, "Microsoft"));
  EXPECT_EQ(VersionStringValue(info, "ProductName"), "<none>");
  EXPECT_EQ(VersionStringValue(info, "FileDescription"), "Setup <U+0101>");
}
#endif

}  // namespace
}  // namespace ytk
