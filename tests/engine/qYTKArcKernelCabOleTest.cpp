// Cabinets and compound documents are read by Windows components: elsewhere the dispatch still
// recognises them and says at the debug level that it cannot read them.
#include <gtest/gtest.h>

#include "common/TestUtil.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {
namespace {

#ifndef _WIN32
TEST(ArcKernelCabOleNative, RecognisedButNotReadHere) {
  struct Case {
    const char* fixture;
    const char* lineHas;
  } cases[] = {{"cab-stored.cab", " cabinet files are not supported on this platform"},
               {"ole-msibuild.msi", " compound documents are not supported on this platform"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    ytktest::TempDir items;
    TYTKDecompress kernel("base");
    kernel.SetTempFolder(items.Path());
    std::vector<std::pair<std::string, int32_t>> logs;
    size_t reported = 0;
    kernel.SetOnLog([&](const std::string& text, int32_t level) { logs.push_back({text, level}); });
    kernel.SetOnCheckItem([&](const TYTKArcInfoArray&) { ++reported; });
    std::string path = ytktest::DataFile(YTK_TEST_DATA, c.fixture);
    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(path));
    EXPECT_TRUE(kernel.UnpackFile(path, facts, {}));
    EXPECT_EQ(reported, 0u);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].first, path + c.lineHas);
    EXPECT_EQ(logs[0].second, 11);
    EXPECT_EQ(kernel.Depth, 0);
  }
}
#endif

}  // namespace
}  // namespace ytk
