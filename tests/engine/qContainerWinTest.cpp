// Under Wine: the test program carries the default database as its resource DB "X", exactly
// as ytk.exe does, and reads it through FindResourceA.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "TestUtil.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qFileSignCheck.h"

using namespace ytk;

namespace {

TEST(ContainerResource, ListsAndLoadsItsOwnEntries) {
  ResetContainerSource();
  ByteView c;
  ASSERT_TRUE(GetContainerBytes(&c)) << "no resource DB \"X\" in the test program";
  std::string db;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, db));
  // The length is passed explicitly, so zero bytes inside the database are compared too instead of
  // ending the string early.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data()), static_cast<size_t>(c.size())), db)
      << "the resource is the database ytkdb built";

  std::vector<std::string> list;
  ASSERT_TRUE(ListContainerFiles("main*.ytk", list));
  EXPECT_EQ(list, std::vector<std::string>{"main001.ytk"});
  ASSERT_TRUE(ListContainerFiles("*.ytk", list));
  // Only membership is checked here, so the database may gain further entries without breaking
  // this test.
  for (const char* name : {"main001.ytk", "daily.ytk", "signf001.ytk"})
    EXPECT_NE(std::find(list.begin(), list.end(), name), list.end()) << name;
  std::string entry;
  // The folder does not exist and the listed name is lower case, so the entry must be found by its
  // file name alone, whatever the case.
  EXPECT_TRUE(LoadContainerFile(entry, "C:\\no such folder\\BASE\\MAIN001.YTK"));
  EXPECT_TRUE(UnpackBaseStream(entry, 0));

  // The test puts no base files into this folder, so the one record counted below has to come from
  // the container.
  ytktest::TempDir dir;
  TAntivirus av(dir.Path());
  EXPECT_TRUE(av.LoadBases()) << av.LoadErrors;
  EXPECT_EQ(av.GetRecordCount(), 1);
  EXPECT_GT(av.NewestMainDate, 46000.0);
  TFileSignCheck fc(dir.Path());
  EXPECT_TRUE(fc.LoadBases()) << fc.LoadErrors;
  // A successful load with a count of zero is expected: an empty base is no load error.
  EXPECT_EQ(fc.GetCount(), 0);
}

}  // namespace
