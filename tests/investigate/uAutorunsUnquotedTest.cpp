// The autoruns report of an unquoted Run value with blanks: the row names the file Windows
// starts, and says so, where the whole text names another file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ManagerFakes.h"
#include "core/PathEnvFake.h"
#include "core/registry/RegistryApi.h"
#include "core/registry/qRegistry.h"
#include "core/runtime/qLogSystem.h"
#include "engine/AutorunSystemFake.h"
#include "engine/autoruns/qParserAR.h"
#include "investigate/autoruns/uAutoruns.h"

namespace ytk {
namespace {

TEST(AutorunsUnquotedReport, NamesTheFileWindowsStarts) {
  MemRegistryApi mem;
  IRegistryApi* prev = SetDefaultRegistryApi(&mem);
  InitLogSystem();
  {
    TRegistry r;
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey("SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", true));
    r.WriteString("uq", "C:\\uq\\note x\\legit.exe");
  }
  ytktest::FakePathEnv fs;
  fs.AddFile("C:\\uq\\note.exe");
  fs.AddFile("C:\\uq\\note x\\legit.exe");
  ytktest::FakeAutorunSystem none;
  ytktest::FakeManagerSystem sys;
  sys.files = {"c:\\uq\\note.exe", "c:\\uq\\note x\\legit.exe"};
  TParserAR parser("");
  TAutorunManager cat(parser, &none);
  TAutorunsModel model(cat, sys);
  model.RefreshList(true);
  std::vector<std::string> html;
  model.AddToHTMLLog(html, false);
  int named = 0;
  for (const std::string& line : html) {
    EXPECT_EQ(line.find("legit.exe"), std::string::npos) << line;
    named += line.find("<BR>$YTK8000 C:\\uq\\note.exe") != std::string::npos;
  }
  EXPECT_EQ(named, 1);
  SetDefaultRegistryApi(prev);
}

}  // namespace
}  // namespace ytk
