// The unpacker's item files on Windows against a watcher that plants links at the next item
// name or swaps the file under its name: nothing outside the work folder is written or deleted.
#include <windows.h>

#include <gtest/gtest.h>

#include "archive/ZipWriter.h"
#include "common/TestUtil.h"
#include "core/files/qFileNames.h"
#include "engine/qFileScanner.h"
#include "engine/unpack/qYTKArcKernel.h"

namespace ytk {
namespace {

constexpr char kPrecious[] = "the technician's own file";

std::string ZipOf(const std::string& name, const std::string& body) {
  archive::ZipWriter w;
  EXPECT_TRUE(w.Add(name, body, 0, 0x21, false));
  return w.Finish();
}

struct PlantCase {
  const char* name;
  bool symbolic;
};

// A link at the name the next item goes to, pointing at a file of the user's choosing: the
// item is not written through it and the target stays whole.
TEST(ArcKernelWin, ALinkPlantedAtTheNextItemNameIsNeitherWrittenNorDeleted) {
  const PlantCase cases[] = {{"hard link", false}, {"symbolic link", true}};
  for (const PlantCase& c : cases) {
    SCOPED_TRACE(c.name);
    ytktest::TempDir dir;
    const std::string target = dir.File("target.txt");
    ASSERT_TRUE(ytktest::WriteFileBytes(target, kPrecious));
    const std::string zip = dir.File("a.zip");
    ASSERT_TRUE(ytktest::WriteFileBytes(zip, ZipOf("evil.bin", std::string(5000, 'X'))));

    TYTKDecompress kernel("base");
    kernel.SetTempFolder(dir.Path());
    int items = 0;
    kernel.SetOnCheckItem([&](const TYTKArcInfoArray&) { ++items; });
    const std::string next = kernel.TempItemName(1);
    ASSERT_FALSE(next.empty());
    const bool planted = c.symbolic ? CreateSymbolicLinkA(next.c_str(), target.c_str(), 0) != FALSE
                                    : CreateHardLinkA(next.c_str(), target.c_str(), nullptr) != FALSE;
    if (!planted && c.symbolic) {
      GTEST_SKIP() << "no symbolic link could be made here (" << GetLastError() << ")";
    }
    ASSERT_TRUE(planted) << GetLastError();

    TFileScanner facts;
    ASSERT_TRUE(facts.ScanFile(zip));
    kernel.UnpackFile(zip, facts, {});
    kernel.DeleteTempFiles();

    std::string body;
    EXPECT_TRUE(ytktest::ReadFileBytes(target, body));
    EXPECT_EQ(body, kPrecious);
    // Nothing at the name is taken over; Wine's symbolic links are not seen by the create, and
    // the item is then made in place of the link, not through it.
    if (!c.symbolic) {
      EXPECT_EQ(items, 0);
    }
    DeleteFileA(next.c_str());
  }
}

// The item file swapped under its name while the scan looks at it (moved away, a file of the
// user's put at the name): the removal takes the item file, not what the name now shows.
TEST(ArcKernelWin, TheItemFileIsRemovedThroughItsHandleNotByName) {
  ytktest::TempDir dir;
  const std::string zip = dir.File("a.zip");
  ASSERT_TRUE(ytktest::WriteFileBytes(zip, ZipOf("one.bin", std::string(5000, 'Y'))));
  const std::string planted = dir.File("planted.txt");
  const std::string aside = dir.File("aside.tmp");

  TYTKDecompress kernel("base");
  kernel.SetTempFolder(dir.Path());
  std::string seen, itemName;
  bool swapped = false;
  kernel.SetOnCheckItem([&](const TYTKArcInfoArray& chain) {
    itemName = chain.back().TempFile;
    ytktest::ReadFileBytes(itemName, seen);
    swapped = MoveFileA(itemName.c_str(), aside.c_str()) && ytktest::WriteFileBytes(planted, kPrecious) &&
              CreateHardLinkA(itemName.c_str(), planted.c_str(), nullptr);
  });
  TFileScanner facts;
  ASSERT_TRUE(facts.ScanFile(zip));
  kernel.UnpackFile(zip, facts, {});
  EXPECT_EQ(seen, std::string(5000, 'Y'));  // read by name while it was there
  ASSERT_TRUE(swapped) << GetLastError();
  if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") && !ytktest::FileExists(itemName)) {
    DeleteFileA(aside.c_str());
    GTEST_SKIP() << "Wine removes a file by the name it was opened under, also through its handle";
  }
  std::string body;
  EXPECT_TRUE(ytktest::ReadFileBytes(planted, body));
  EXPECT_EQ(body, kPrecious);
  EXPECT_TRUE(ytktest::FileExists(itemName));  // the planted link, left alone
  EXPECT_FALSE(ytktest::FileExists(aside));     // the item file itself, gone
  DeleteFileA(itemName.c_str());
}

// The work folder is the system's temporary folder's, not the user's, whatever the options name.
TEST(ArcKernelWin, ItemFilesLieInTheWorkFolderNotTheTemporaryFolderGiven) {
  ytktest::TempDir dir;
  TYTKDecompress kernel("base");
  kernel.SetTempFolder(dir.Path());
  const std::string name = kernel.TempItemName(3);
  const std::string system = GetWindowsFolder() + "Temp\\";
  EXPECT_EQ(name.compare(0, system.size(), system), 0) << name;
  EXPECT_NE(name.compare(0, dir.Path().size(), dir.Path()), 0) << name;
}

}  // namespace
}  // namespace ytk
