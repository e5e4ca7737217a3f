// Every checking base the program ships, run by the engine's own runs on the test prefix's real
// registry and files: a clean machine raises nothing and nothing is changed or backed up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/ScriptRunFixtures.h"
#include "ShippedBases.h"
#include "script/qUserScripting.h"

namespace ytk {
namespace {

class CleanPrefix : public ScriptRuns {
 protected:
  CleanPrefix() : oldRoot_(WorkFolderRoot) {
    InitUserScript();
    WorkFolderRoot = work_.Path();
  }
  ~CleanPrefix() override {
    WorkFolderRoot = oldRoot_;
    Ctx().SysCheckMenu.clear();
  }
  ytktest::TempDir work_;

 private:
  std::string oldRoot_;
};

TEST_F(CleanPrefix, EveryShippedCheckFindsNothing) {
  int ran = 0;
  for (const ytktest::ShippedBase& b : ytktest::ShippedBases()) {
    SCOPED_TRACE(b.entry);
    const size_t logged = logs.size();
    if (b.entry == "syscheck.ytk" || b.entry == "sysipu.ytk") {
      InstallSysChk(b.entry.c_str(), ytktest::ShippedScripts(b.manifest, nullptr));
      b.entry == "syscheck.ytk" ? ExecuteSysChkEV(nullptr, false) : ExecuteSysChkIPU(nullptr, false);
      EXPECT_TRUE(Ctx().SysCheckMenu.empty()) << Ctx().SysCheckMenu.front().Caption;
      ++ran;
    } else if (b.kind == "wizard") {
      Install({{b.entry, WizardBaseFile(ytktest::ShippedWizard(b.manifest))}});
      const std::string db = b.entry.substr(0, b.entry.rfind('.'));
      EXPECT_EQ(ExecuteWizard(db, 1, -1, nullptr, nullptr, false, -1), 0);
      Ctx().XMLLogger.DeleteSection("WIZARD-" + AnsiUpperCase(db));
      ++ran;
    }
    // The other script bases (repair, standard, backup scripts, rules) act when asked; they check nothing.
    for (size_t i = logged; i < logs.size(); ++i) EXPECT_LT(logs[i].second, kLogWarning) << logs[i].first;
  }
  EXPECT_GE(ran, 2);
  for (const auto& l : logs) EXPECT_EQ(l.first.find("$YTK0664"), std::string::npos) << "did not compile: " << l.first;
}

}  // namespace
}  // namespace ytk
