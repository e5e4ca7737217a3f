// The driver-image base: look-up by key, writing images and where they may go.
#include "engine/bases/qKMBase.h"

#include <gtest/gtest.h>

#include "BaseFixtures.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "engine/drivers/qDriverChannel.h"
#include "engine/qAVKernel.h"
#include "common/RemovalSettingsTestUtil.h"

namespace ytk {
namespace {

// Builds a packed base file in memory. RecordCount is taken from the same vector that is
// serialised, so the header and the body agree.
std::string DriverFile(const std::vector<TDriverRec>& d) {
  std::string body;
  EXPECT_TRUE(WriteDriverRecords(d, body, nullptr));
  TBaseWriteOptions opt;
  opt.RecordCount = static_cast<int32_t>(d.size());
  opt.RowGroup = 1;
  return PackBaseFile(body, opt);
}

// Works on a small installed base and a temporary program folder, and records each log call so
// that tests can compare text and level exactly.
class KMBase : public ytktest::ContainerTest {
 protected:
  void SetUp() override {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs_.emplace_back(t, level); });
    // ExtractDriver measures target paths against this folder, so it has to be set before any test
    // writes an image.
    removal_.ProgramFolderLower = program_.Path();
    // The records are chosen for the look-up rules: YTK appears twice to show which one wins, and
    // one name is in lower case to show that it cannot be reached.
    Install({{"krnldrv.ytk", DriverFile({{"YTK", "\\\\.\\ytkmain", "long image bytes", 7},
                                         {"YTKRK", "\\\\.\\ytkrk", "rk", 0},
                                         {"YTK", "\\\\.\\second", "never used", 0},
                                         {"lower", "\\\\.\\lower", "x", 0}})}});
    ASSERT_TRUE(base_.LoadBase());
  }
  void TearDown() override {
    InitLogSystem();  // the log handler points into this fixture
    ytktest::ContainerTest::TearDown();
  }
  ytktest::TempDir program_;
  ytktest::OwnRemovalSettings removal_;
  TKMBase base_{""};
  std::vector<std::pair<std::string, int32_t>> logs_;
};

// The key is trimmed and upper-cased before the look-up, so "  ytk " finds YTK, and the first of
// the two YTK records supplies both link and image.
TEST_F(KMBase, ExtractsTheFirstRecordOfAnUpperCaseKey) {
  std::string link = "sentinel";
  std::string file = program_.File("drivers") + "/ytk.sys";
  ASSERT_TRUE(base_.ExtractDriver("  ytk ", file, link));
  EXPECT_EQ(link, "\\\\.\\ytkmain");
  std::string bytes;
  ASSERT_TRUE(ytktest::ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "long image bytes");

  // A shorter image replaces the whole old file.
  ASSERT_TRUE(base_.ExtractDriver("YTKRK", file, link));
  // The first image had 16 bytes and this one has 2; an overwrite in place without truncation
  // would leave 14 old bytes behind.
  ASSERT_TRUE(ytktest::ReadFileBytes(file, bytes));
  EXPECT_EQ(bytes, "rk");
  // The temporary name beside the target must be gone after a successful write.
  EXPECT_FALSE(ytktest::FileExists(file + ".new"));
}

// The target folder is made before the key is looked up, so it exists even though the call fails,
// and the link is cleared rather than left at its old value.
TEST_F(KMBase, UnknownKeyCreatesTheFolderAndAnswersFalse) {
  std::string link = "sentinel";
  std::string folder = program_.File("sub") + "/deeper";
  EXPECT_FALSE(base_.ExtractDriver("YTKBC", folder + "/bc.sys", link));
  EXPECT_EQ(link, "");
  EXPECT_TRUE(ytktest::FileExists(folder));
  // The request becomes LOWER, which does not equal the stored lower-case name.
  EXPECT_FALSE(base_.GetDeviceLink("lower", link));  // only upper-case names can be found
  EXPECT_TRUE(base_.GetDeviceLink("ytkrk", link));
  EXPECT_EQ(link, "\\\\.\\ytkrk");
}

// The key is valid in each row, so the path alone causes the refusal. A path that climbs out
// through .. is refused although it begins with the program folder.
TEST_F(KMBase, NeverWritesOutsideTheProgramFolder) {
  ytktest::TempDir elsewhere;
  std::string link;
  struct Row {
    const char* name;
    std::string file;
  } rows[] = {
      {"other folder", elsewhere.File("ytk.sys")},
      {"climbing out", program_.File("..") + "/escaped.sys"},
      {"the folder itself", program_.Path()},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The log is shared by the rows, and the comparison below demands exactly one entry.
    logs_.clear();
    EXPECT_FALSE(base_.ExtractDriver("YTK", r.file, link));
    EXPECT_EQ(link, "");
    EXPECT_EQ(logs_, (std::vector<std::pair<std::string, int32_t>>{{"$YTK3722 " + r.file, kLogError}}));
  }
  EXPECT_FALSE(ytktest::FileExists(elsewhere.File("ytk.sys")));
}

// The system folder the engine set-up names for driver images is the one other place allowed.
TEST_F(KMBase, WritesAndDeletesInTheDriverImageFolderToo) {
  ytktest::TempDir drivers, elsewhere;
  // The folder is process-wide: put the old one back however the test ends.
  struct Restore {
    // Read when the object is built, so it must be declared before the assignment below. As the
    // later local it is also destroyed before the temporary folders are removed.
    std::string previous = DriverImageFolderLower;
    ~Restore() { DriverImageFolderLower = previous; }
  } restore;
  DriverImageFolderLower = drivers.Path();
  std::string link;
  EXPECT_TRUE(base_.ExtractDriver("YTK", drivers.File("ytk.sys"), link));
  EXPECT_TRUE(ytktest::FileExists(drivers.File("ytk.sys")));
  // The second permitted folder follows the same rule as the first: climbing out of it is refused.
  EXPECT_FALSE(base_.ExtractDriver("YTK", drivers.File("..") + "/escaped.sys", link));
  EXPECT_FALSE(base_.ExtractDriver("YTK", elsewhere.File("ytk.sys"), link));
  EXPECT_TRUE(DeleteDriverFile(drivers.File("ytk.sys")));
  EXPECT_FALSE(ytktest::FileExists(drivers.File("ytk.sys")));
  // The file really exists, so the false answer below comes from its place and not from a failed
  // delete.
  ASSERT_TRUE(ytktest::WriteFileBytes(elsewhere.File("other.sys"), "not ours"));
  EXPECT_FALSE(DeleteDriverFile(elsewhere.File("other.sys")));
  EXPECT_TRUE(ytktest::FileExists(elsewhere.File("other.sys")));
}

// The path is permitted here, so the failure comes from the write itself and has its own message,
// YTK3723 instead of YTK3722. The link is empty although the key was found.
TEST_F(KMBase, UnwritableTargetAnswersFalse) {
  std::string link;
  // A folder stands where the file should go.
  ASSERT_TRUE(ForceFolders(program_.File("taken.sys")));
  logs_.clear();
  EXPECT_FALSE(base_.ExtractDriver("YTK", program_.File("taken.sys"), link));
  EXPECT_EQ(link, "");
  EXPECT_EQ(logs_, (std::vector<std::pair<std::string, int32_t>>{{"$YTK3723 " + program_.File("taken.sys"), kLogError}}));
}

TEST(DriverRecords, BadRecordsEndTheRead) {
  std::string body;
  ASSERT_TRUE(WriteDriverRecords({{"A", "L", "img", 0}}, body, nullptr));
  std::string zeroImage = body;
  // The record ends with a 4-byte little-endian image size and the 3 image bytes, so the low byte
  // of the size lies 7 bytes before the end.
  zeroImage[zeroImage.size() - 7] = 0;  // image size 3 -> 0 (low byte)
  std::vector<TDriverRec> d;
  EXPECT_FALSE(ReadDriverRecords(zeroImage, 1, d));
  // With one byte cut off, the stated image size of 3 runs past the data; the read fails and
  // leaves no half-read record.
  EXPECT_FALSE(ReadDriverRecords(ByteView(body).Sub(0, body.size() - 1), 1, d));
  EXPECT_TRUE(d.empty());
  EXPECT_TRUE(ReadDriverRecords(body, 1, d));
  EXPECT_EQ(d.size(), 1u);
  EXPECT_FALSE(WriteDriverRecords({{"A", "", "img", 0}}, body, nullptr));
}

}  // namespace
}  // namespace ytk
