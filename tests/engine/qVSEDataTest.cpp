// The script-command description base.
#include "engine/bases/qVSEData.h"

#include <gtest/gtest.h>

#include "BaseFixtures.h"

namespace ytk {
namespace {

using VSEData = ytktest::ContainerTest;

TVSERecord Group(int32_t id, const char* name) {
  TVSERecord r;
  r.Kind = 1;
  r.Group = {id, name, 0x7F};
  return r;
}
TVSERecord Command(const char* name) {
  TVSERecord r;
  r.Kind = 2;
  r.Command = {3, 4, 5, name, "t2", "", "t4", -1};
  return r;
}
TVSERecord Other(uint8_t kind) {
  TVSERecord r;
  r.Kind = kind;
  return r;
}

TEST_F(VSEData, ReadsEveryKindInOrderAndReloadsWithoutDoubling) {
  std::string body;
  ASSERT_TRUE(WriteVSERecords({Group(1, "Files"), Command("DeleteFile"), Other(7), Command(""), Group(2, "Registry")},
                              body, nullptr));
  TBaseWriteOptions opt;
  opt.RecordCount = 5;
  opt.RowGroup = 2;
  Install({{"vse_ru.ytk", PackBaseFile(body, opt)}});
  TVSEData d(Base());
  ASSERT_TRUE(d.LoadBase());
  ASSERT_TRUE(d.LoadBase());
  ASSERT_EQ(d.Groups.size(), 2u);
  ASSERT_EQ(d.Commands.size(), 2u);
  EXPECT_EQ(d.Groups[1].Name, "Registry");
  EXPECT_EQ(d.Groups[0].Extra, 0x7F);
  EXPECT_EQ(d.Commands[0].CommandName, "DeleteFile");
  EXPECT_EQ(d.Commands[0].Extra2, -1);
  EXPECT_EQ(d.Commands[1].CommandName, "");  // stays, as an empty keyword
}

TEST(VSERecords, OneByteKindCountsAsARecord) {
  std::string body;
  ASSERT_TRUE(WriteVSERecords({Other(7), Command("A")}, body, nullptr));
  std::vector<TYTKCmdGroup> g;
  std::vector<TYTKCmdDescr> c;
  EXPECT_TRUE(ReadVSERecords(body, 2, g, c));
  EXPECT_EQ(c.size(), 1u);
  c.clear();
  EXPECT_TRUE(ReadVSERecords(body, 1, g, c));
  EXPECT_TRUE(c.empty());
}

TEST(VSERecords, EmptyGroupNameOrCutRecordEndsTheRead) {
  std::string body;
  ASSERT_TRUE(WriteVSERecords({Command("A")}, body, nullptr));
  std::string emptyGroup = body + std::string("\x01\x01\x00\x00\x00\x00\x00", 7);
  std::vector<TYTKCmdGroup> g;
  std::vector<TYTKCmdDescr> c;
  EXPECT_FALSE(ReadVSERecords(emptyGroup, 2, g, c));
  EXPECT_EQ(c.size(), 1u);
  EXPECT_FALSE(ReadVSERecords(ByteView(body).Sub(0, body.size() - 1), 1, g, c));
  EXPECT_FALSE(WriteVSERecords({Group(1, "")}, body, nullptr));
}

}  // namespace
}  // namespace ytk
