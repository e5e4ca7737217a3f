// The found-threats list: uniqueness by kind and exact name, sorting and the saved text.
#include "engine/qVirFileList.h"

#include <gtest/gtest.h>

#include "TestUtil.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

TEST(VirFileList, OneEntryPerKindAndExactName) {
  TVirFileList l;
  l.Add("c:\\a.exe", "x", 1, 5);
  l.Add("c:\\a.exe", "y", 1, 6);
  l.Add("c:\\a.exe", "z", 2, 0);
  l.Add("C:\\a.exe", "w", 1, 0);
  ASSERT_EQ(l.Count(), 3);
  EXPECT_EQ(l.Items[0].Descr, "x");
  EXPECT_EQ(l.Items[0].Code, 5);
  EXPECT_EQ(l.Items[0].Checked, 0);
  EXPECT_EQ(l.Items[2].File, "C:\\a.exe");
}

TEST(VirFileList, BlankNamesAddNothingButMarkTheChange) {
  for (const char* name : {"", "   ", "\t"}) {
    SCOPED_TRACE(testing::Message() << "[" << name << "]");
    TVirFileList l;
    l.Add(name, "d", 1, 0);
    EXPECT_EQ(l.Count(), 0);
    EXPECT_TRUE(l.Modified);
  }
}

TEST(VirFileList, DeleteIgnoresIndexesOutsideTheList) {
  TVirFileList l;
  l.Add("a", "", 1, 0);
  l.Add("b", "", 1, 0);
  l.Modified = false;
  l.Delete(-1);
  l.Delete(2);
  EXPECT_EQ(l.Count(), 2);
  EXPECT_FALSE(l.Modified);
  l.Delete(0);
  ASSERT_EQ(l.Count(), 1);
  EXPECT_EQ(l.Items[0].File, "b");
  EXPECT_TRUE(l.Modified);
}

TEST(VirFileList, SortsByColumn) {
  TVirFileList l;
  l.Add("Bfile", "three", 3, 0);
  l.Add("afile", "one", 1, 0);
  l.Add("cfile", "Two", 2, 0);
  l.Sort(7);
  EXPECT_EQ(l.Items[0].File, "Bfile");
  l.Sort(2);
  EXPECT_EQ(l.Items[0].Kind, 1);
  EXPECT_EQ(l.Items[1].Kind, 2);
  EXPECT_EQ(l.Items[2].Kind, 3);
  l.Sort(0);
  EXPECT_EQ(l.Items[0].File, "afile");
  EXPECT_EQ(l.Items[1].File, "Bfile");
  l.Sort(1);
  EXPECT_EQ(l.Items[0].Descr, "one");
  EXPECT_EQ(l.Items[1].Descr, "three");
  EXPECT_EQ(l.Items[2].Descr, "Two");
}

class BracketDictionary : public TTranslateIntf {
 public:
  std::string TranslateText(const std::string& text) override { return "[" + text + "]"; }
};

TEST(VirFileList, StoresTranslatedDescriptionAndSavesLines) {
  BracketDictionary d;
  Ctx().Translate = &d;
  TVirFileList l;
  l.Add("F", "$YTK0001", 2, 0);
  Ctx().Translate = nullptr;
  EXPECT_EQ(l.Items[0].Descr, "[$YTK0001]");

  ytktest::TempDir dir;
  ASSERT_TRUE(l.SaveToFile(dir.File("list.txt")));
  std::string text;
  ASSERT_TRUE(ytktest::ReadFileBytes(dir.File("list.txt"), text));
  EXPECT_EQ(text, "F;2;[$YTK0001]\r\n");
  EXPECT_FALSE(l.SaveToFile(dir.File("missing") + "/list.txt"));
}

}  // namespace
}  // namespace ytk
