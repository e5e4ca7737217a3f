// The Winsock catalogues in the real registry, laid out under a scratch key of HKCU: the
// walks and renumbering through the Win32 registry, and a backup that Wine's regedit imports.
#include <windows.h>

#include <gtest/gtest.h>

#include <regex>

#include "LSPFixture.h"
#include "TestUtil.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "engine/network/qLSP.h"

namespace {

using ytk::kLSPBits32;
using ytk::kLSPBits64;
using V = std::vector<std::string>;

constexpr char kNsCatalog[] = "NameSpace_Catalog5";
constexpr char kProtoCatalog[] = "Protocol_Catalog9";

// Each run works under a key named after its process id, so two runs side by side do not share
// entries. The files a.dll and b.dll exist on disk while gone.dll is never written, so entries
// that name it are the ones a repair has to remove.
class LSPWinTest : public ::testing::Test {
 protected:
  LSPWinTest()
      : base("Software\\ytk-lsp-test-" + std::to_string(GetCurrentProcessId())),
        fx(ytk::kHkeyCurrentUser, base + "\\Parameters") {
    ytk::InitLogSystem();
    // An aborted run that had the same process id can leave its key behind, and its entries would
    // upset the exact key lists the tests expect.
    Clean();
    fx.Catalogs(kNsCatalog, kProtoCatalog);
    for (const char* f : {"a.dll", "b.dll"}) EXPECT_TRUE(ytktest::WriteFileBytes(tmp.File(f), "MZ"));
  }
  ~LSPWinTest() override { Clean(); }
  void Clean() {
    ytk::TRegistry r;
    r.SetRootKey(ytk::kHkeyCurrentUser);
    r.DeleteKey(base);
  }
  // Root and ParametersKey are set before ReadCatalogNames so that the names come from the scratch
  // key; each test goes through here before it reads or repairs.
  ytk::TLSPManager& Manager() {
    m.Root = ytk::kHkeyCurrentUser;
    m.ParametersKey = fx.Params();
    m.ReadCatalogNames();
    return m;
  }
  // A text snapshot of the whole key. Comparing two of them shows whether a restore left anything
  // missing, added or changed.
  V Export() {
    V list;
    ytk::ExportRegKey(ytk::kHkeyCurrentUser, fx.Params(), list);
    return list;
  }

  // Has to stay declared before fx, whose initializer reads it: members are built in declaration
  // order.
  std::string base;
  ytktest::TempDir tmp;
  ytktest::LSPFixture fx;
  ytk::TLSPManager m;
};

TEST_F(LSPWinTest, WalksAndRenumberingOnTheRealRegistry) {
  const std::string a = tmp.File("a.dll"), b = tmp.File("b.dll"), gone = tmp.File("gone.dll");
  fx.Protocol(kProtoCatalog, kLSPBits64, "000000000001", a, u"A");
  fx.Protocol(kProtoCatalog, kLSPBits64, "000000000002", gone, u"G1");
  // The same missing file in capitals. Deleting by gone must take this entry too, so the path
  // comparison has to ignore case.
  fx.Protocol(kProtoCatalog, kLSPBits64, "000000000003", ytk::AnsiUpperCase(gone), u"G2");
  // Number 4 is left out on purpose of the check: once 2 and 3 are deleted, 1 and 5 must be
  // renumbered to 1 and 2.
  fx.Protocol(kProtoCatalog, kLSPBits64, "000000000005", b, u"B");
  // Three-digit key names are read as well, but renumbering writes twelve digits: the surviving
  // 002 ends as 000000000001.
  fx.Protocol(kProtoCatalog, kLSPBits32, "001", gone, u"G32");
  fx.Protocol(kProtoCatalog, kLSPBits32, "002", a, u"A32");
  fx.Count(kProtoCatalog, kLSPBits64, 4);
  fx.Count(kProtoCatalog, kLSPBits32, 2);
  ytk::TLSPManager& lsp = Manager();
  lsp.ReadProtocols();
  ASSERT_EQ(lsp.Protocols.size(), 6u);
  // The 32-bit entries are listed first, so indexes 0 and 1 are G32 and A32 and the four 64-bit
  // entries follow.
  EXPECT_EQ(lsp.Protocols[0].Bits, kLSPBits32);
  EXPECT_EQ(lsp.Protocols[1].ProtocolName, "A32");
  EXPECT_EQ(lsp.Protocols[1].FileExists, 1);
  lsp.DeleteProtocolByFile(gone, false);
  EXPECT_EQ(fx.Keys(kProtoCatalog, kLSPBits64), (V{"000000000001", "000000000002"}));
  EXPECT_EQ(fx.Keys(kProtoCatalog, kLSPBits32), V{"000000000001"});
  ASSERT_EQ(lsp.Protocols.size(), 3u);
  // The list is now A32, A, B, which puts b at index 2; it matches the registry without another
  // call of ReadProtocols.
  EXPECT_EQ(lsp.Protocols[2].LibraryPath, b);
  EXPECT_EQ(fx.ReadCount(kProtoCatalog, kLSPBits64), 2);
  EXPECT_EQ(fx.ReadCount(kProtoCatalog, kLSPBits32), 1);
  std::vector<std::string> lines;
  EXPECT_EQ(lsp.CheckCatalogs(lines), 0) << (lines.empty() ? "" : lines[0]);
}

TEST_F(LSPWinTest, VersionTextsOfARealProvider) {
  // The path is stored with its variable, so FileExists can be 1 only if the variable is expanded
  // before the file is looked up.
  fx.NameSpace(kNsCatalog, kLSPBits64, "000000000001", "Winsock", "%SystemRoot%\\system32\\ws2_32.dll", 1);
  ytk::TLSPManager& lsp = Manager();
  lsp.ReadNameSpaces();
  ASSERT_EQ(lsp.NameSpaces.size(), 1u);
  const ytk::TNameSpaceInfo& n = lsp.NameSpaces[0];
  EXPECT_EQ(n.FileExists, 1) << n.LibraryPath;
  EXPECT_TRUE(ytk::EndsText("\\system32\\ws2_32.dll", n.LibraryPath)) << n.LibraryPath;
  if (n.FileDescription.empty()) GTEST_SKIP() << "no FileDescription in this ws2_32.dll";
  EXPECT_EQ(n.FileDescription, ytk::Trim(n.FileDescription));
}


TEST_F(LSPWinTest, BackupImportedByRegeditRestoresTheCatalogue) {
  const std::string a = tmp.File("a.dll"), gone = tmp.File("gone.dll");
  // Quotes and backslashes need escaping in a .reg file; this name must come back unchanged after
  // the import.
  fx.NameSpace(kNsCatalog, kLSPBits32, "000000000001", "Gone \"quoted\" \\ name", gone, 1);
  // The final false stores the entry as disabled, and the last check of the test expects that to
  // survive as Enabled 0.
  fx.NameSpace(kNsCatalog, kLSPBits32, "000000000002", "A", a, 2, false);
  fx.Count(kNsCatalog, kLSPBits32, 2);
  fx.Protocol(kProtoCatalog, kLSPBits32, "000000000001", gone, u"G");
  fx.Protocol(kProtoCatalog, kLSPBits32, "000000000002", a, u"A");
  fx.Count(kProtoCatalog, kLSPBits32, 2);
  const V before = Export();
  ASSERT_GT(before.size(), 10u);

  ytktest::TempDir backups;
  ytk::TLSPManager& lsp = Manager();
  ASSERT_TRUE(lsp.BackupAndRepair(backups.Path() + "day"));
  // The repair deleted the two entries whose DLL is missing.
  EXPECT_EQ(fx.Keys(kNsCatalog, kLSPBits32), V{"000000000001"});
  EXPECT_EQ(fx.Keys(kProtoCatalog, kLSPBits32), V{"000000000001"});
  EXPECT_EQ(fx.ReadCount(kNsCatalog, kLSPBits32), 1);

  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((backups.Path() + "day\\SPI_*.reg").c_str(), &fd);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Copied at once because the FindNextFileA call below writes to the same fd. That call must
  // fail, since exactly one backup file is expected.
  std::string name = fd.cFileName;
  EXPECT_FALSE(FindNextFileA(h, &fd));
  FindClose(h);
  EXPECT_TRUE(std::regex_match(name, std::regex("SPI_20[0-9]{6}_[0-9]{6}\\.reg"))) << name;
  const std::string file = backups.Path() + "day\\" + name;
  std::string text;
  ASSERT_TRUE(ytktest::ReadFileBytes(file, text));
  // The minus sign makes regedit delete the whole key before the following lines build it again,
  // which is what removes entry 9 added below.
  EXPECT_TRUE(ytk::StartsText("REGEDIT4\r\n\r\n[-HKEY_CURRENT_USER\\" + fx.Params() + "]\r\n", text)) << text;

  // A key added after the backup is gone after the import: the file restores the saved state.
  fx.Protocol(kProtoCatalog, kLSPBits32, "000000000009", a, u"Later");
  std::string why;
  if (!ytktest::ImportWithRegedit(file, &why)) GTEST_SKIP() << why;
  EXPECT_EQ(Export(), before);
  EXPECT_EQ(fx.Keys(kProtoCatalog, kLSPBits32), (V{"000000000001", "000000000002"}));
  // The import changed the registry without the manager taking part, so its lists have to be read
  // again before they are checked.
  lsp.Refresh();
  ASSERT_EQ(lsp.NameSpaces.size(), 2u);
  EXPECT_EQ(lsp.NameSpaces[0].DisplayString, "Gone \"quoted\" \\ name");
  EXPECT_EQ(lsp.NameSpaces[1].Enabled, 0);
}

}  // namespace
