// Every checking base the program ships, run by the engine's own runs on the test prefix's real
// registry and files: a clean machine raises nothing and nothing is changed or backed up.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "RemovalSettingsTestUtil.h"
#include "../engine/ScriptRunFixtures.h"
#include "RegistryLinkTestUtil.h"
#include "ShippedBases.h"
#include "script/qUserScripting.h"

namespace ytk {
namespace {

class CleanPrefix : public ScriptRuns {
 protected:
  CleanPrefix() {
    InitUserScript();
    removal_.WorkFolderRoot = work_.Path();
  }
  ~CleanPrefix() override { Ctx().SysCheckMenu.clear(); }
  ytktest::TempDir work_;

 private:
  ytktest::OwnRemovalSettings removal_;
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

class OpenCommandLink : public ScriptRuns {
 protected:
  OpenCommandLink() {
    InitUserScript();
    removal_.WorkFolderRoot = work_.Path();
  }
  ~OpenCommandLink() override { Ctx().SysCheckMenu.clear(); }
  ytktest::TempDir work_;

 private:
  ytktest::OwnRemovalSettings removal_;
};

// The user's per-user open command of exefile made a link to a machine key whose command is not
// the system's: what the check reads there is the machine key's. The fixing run names the link
// and leaves it, and the machine's key, as they are.
TEST_F(OpenCommandLink, TheFixingRunNamesTheLinkAndLeavesTheMachinesKey) {
  const std::wstring parents[] = {L"Software\\Classes", L"Software\\Classes\\exefile",
                                  L"Software\\Classes\\exefile\\shell", L"Software\\Classes\\exefile\\shell\\open"};
  const std::wstring cmd = L"Software\\Classes\\exefile\\shell\\open\\command";
  std::vector<std::wstring> made;
  for (const std::wstring& p : parents) {
    HKEY h = nullptr;
    DWORD disp = 0;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, p.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disp),
              ERROR_SUCCESS);
    RegCloseKey(h);
    if (disp == REG_CREATED_NEW_KEY) made.push_back(p);
  }
  const wchar_t* victim = L"Software\\YtkVictimCmd";
  HKEY v = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, victim, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &v, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(v, L"", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"Application"), sizeof L"Application");
  RegCloseKey(v);
  auto cleanUp = [&] {
    ytktest::DeleteUserRegistryLink(cmd);
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, victim);
    std::for_each(made.rbegin(), made.rend(),
                  [](const std::wstring& p) { RegDeleteKeyW(HKEY_CURRENT_USER, p.c_str()); });
  };
  struct Tidy {
    std::function<void()> f;
    ~Tidy() { f(); }
  } tidy{cleanUp};
  ASSERT_TRUE(ytktest::MakeUserRegistryLink(cmd, L"\\Registry\\Machine\\Software\\YtkVictimCmd"));

  std::vector<std::string> files;
  std::vector<TYTKSysChkScript> scripts = ytktest::ShippedScripts("syscheck.txt", &files), only;
  for (size_t i = 0; i < scripts.size(); ++i)
    if (files[i] == "open_commands.pas") only.push_back(scripts[i]);
  ASSERT_EQ(only.size(), 1u);
  InstallSysChk("syscheck.ytk", only);
  ExecuteSysChkEV(nullptr, true);

  HKEY h = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, victim, 0, KEY_READ, &h), ERROR_SUCCESS) << "the machine's key is gone";
  if (h) RegCloseKey(h);
  EXPECT_TRUE(ytktest::UserRegistryLinkExists(cmd));
  const std::string named =
      "$YTK7884: HKEY_CURRENT_USER\\Software\\Classes\\exefile\\shell\\open\\command $YTK7885 "
      "\\Registry\\Machine\\Software\\YtkVictimCmd";
  int namedAt2 = 0;
  for (const auto& [text, level] : logs) {
    namedAt2 += text == named && level == kLogWarning;
    EXPECT_EQ(text.find("$YTK2405: HKEY_CURRENT_USER"), std::string::npos) << "the target's data judged: " << text;
    EXPECT_EQ(text.find(">>> $YTK2690: HKEY_CURRENT_USER"), std::string::npos) << text;
  }
  EXPECT_EQ(namedAt2, 1);
}

}  // namespace
}  // namespace ytk
