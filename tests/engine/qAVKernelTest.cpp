// Work folder paths and the per-thread isolation of the engine context.
#include "engine/qAVKernel.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/runtime/qLogSystem.h"

namespace ytk {
namespace {

WorkFolderDate March5() { return {2014, 3, 5}; }
std::string Pc1() { return "PC1"; }

// Each case builds its own settings: the work folders depend on nothing else.
TEST(WorkFolderTest, Table) {
  struct Row {
    const char* name;
    const char* root;
    const char* folder;
    bool computer, noDate;
    const char* expected;
  } rows[] = {
      {"dated", "C:\\Tool\\", "Quarantine", false, false, "C:\\Tool\\Quarantine\\2014-03-05\\"},
      {"per computer", "C:\\Tool\\", "Quarantine", true, false, "C:\\Tool\\Quarantine\\PC1\\2014-03-05\\"},
      {"store root", "C:\\Tool\\", "Quarantine", false, true, "C:\\Tool\\Quarantine\\"},
      {"slashes", "C:/Tool/", "Backup", false, true, "C:\\Tool\\Backup\\"},
      {"doubled", "C:\\\\Tool\\\\", "Infected", false, false, "C:\\Tool\\Infected\\2014-03-05\\"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    TRemovalSettings s;
    s.Today = March5;
    s.ComputerName = Pc1;
    s.WorkFolderRoot = r.root;
    s.AddComputerNameFolder = r.computer;
    EXPECT_EQ(GetWorkFolder(s, r.folder, r.noDate), r.expected);
  }
}

TEST(EngineContext, SecondThreadSeesAnEmptyContext) {
  InitLogSystem();
  Ctx().VirFileList = std::make_unique<TVirFileList>();
  Ctx().StopFlag = 1;
  bool empty = false;
  bool engineKind = false;
  std::thread t([&] {
    // Reached through the core first, as the log calls do: still an engine context.
    engineKind = dynamic_cast<EngineContext*>(&ThreadCtx()) != nullptr;
    EngineContext& c = Ctx();
    empty = !c.Logger && !c.Progress && !c.VirFileList && !c.Translate && c.StopFlag == 0 &&
            c.SpoolLogFile.empty();
  });
  t.join();
  EXPECT_TRUE(engineKind);
  EXPECT_TRUE(empty);
  EXPECT_NE(Ctx().Logger, nullptr);
  Ctx().StopFlag = 0;
  Ctx().VirFileList.reset();
}

}  // namespace
}  // namespace ytk
