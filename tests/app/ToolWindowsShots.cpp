// --child=tools <ready file> <done file> <CODE> <window>: one tool window with a little content
// in language CODE, for the screenshot helper (tools/forms-screenshot ... tools filesearch|
// regsearch|extlog|infected|bylist|snapshot|snapshotfound).
#include <windows.h>

#include <memory>

#include "RemovalSettingsTestUtil.h"
#include "ProgramLanguage.h"
#include "ScreenshotRole.h"
#include "TestUtil.h"
#include "app/scan/uExtLogView.h"
#include "app/tools/uFileSearch.h"
#include "app/shared/uGUIShared.h"
#include "app/quarantine/uInfectedView.h"
#include "app/quarantine/uQurantineByList.h"
#include "app/tools/uRegSearch.h"
#include "app/snapshots/uRudivuz.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qContainer.h"
#include "engine/bases/qYTKTranslate.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk::app {
namespace {

using forms::TListItem;

const bool kToolsRole = ytktest::RegisterChildRole("tools", [](const std::vector<std::string>& args) {
  if (args.size() < 4) return 2;
  ytktest::ProgramLanguage lang(YTK_DEFAULT_DB, args[2]);
  if (!lang.Loaded()) return 3;
  ytktest::TempDir dir;
  ytktest::OwnRemovalSettings removal;
  removal.WorkFolderRoot = dir.File("work\\");
  GUIShared = new TGUIShared();
  std::unique_ptr<forms::TForm> form;
  const std::string& what = args[3];
  if (what == "filesearch") {
    auto f = std::make_unique<TFileSearchDLG>();
    f->feSize->SetFilterOn(true);
    f->feSize->SelectFilterItem(4);
    f->feSize->SetFilterText1("100");
    f->feSize->SetFilterText2("5");
    f->LogMemo->AddLine(TranslateStr("$YTK0777 *.exe"));
    form = std::move(f);
  } else if (what == "regsearch") {
    auto f = std::make_unique<TRegSearchDLG>();
    f->edSearchTest->SetText("run");
    f->PageControl1->SetActivePageIndex(1);
    f->lvFoundKeys->Add("HKEY_CURRENT_USER\\Software\\Example")->SetSubItem(0, "Run");
    form = std::move(f);
  } else if (what == "extlog") {
    if (!Ctx().VirFileList) Ctx().VirFileList = std::make_unique<TVirFileList>();
    Ctx().VirFileList->Add("C:\\temp\\a.exe", "Trojan.Example", 1, 0);
    Ctx().VirFileList->Add("C:\\temp\\b.dll", "Suspicious", 2, 0);
    Ctx().VirFileList->Add("C:\\temp\\k.dll", "Keylogger", 5, 0);
    Ctx().VirFileList->Items[1].Checked = 1;
    auto f = std::make_unique<TExtLogView>();
    f->ResizeGrid();
    form = std::move(f);
  } else if (what == "infected") {
    ytktest::WriteFileBytes(dir.File("sample.exe"), "MZ sample");
    CopyToInfected(removal, dir.File("sample.exe"), "Trojan.Example", kQuarantineFolderName);
    auto f = std::make_unique<TInfectedView>();
    f->Execute(kQuarantineFolderName, "$YTK0325", false);
    form = std::move(f);
  } else if (what == "bylist") {
    auto f = std::make_unique<TQurantineByList>();
    f->mmFileList->SetText("C:\\temp\\a.exe > from report 12");
    form = std::move(f);
  } else if (what == "snapshot" || what == "snapshotfound") {
    auto f = std::make_unique<TRudivuzDLG>();
    f->feRudivuzFileOUT->SetText("C:\\ytk\\Rudivuz\\2026-12-16.frz");
    f->feRudivuzFileIN->SetText("C:\\ytk\\Rudivuz\\2026-12-01.frz");
    if (what == "snapshotfound") {
      f->PageControl->SetActivePageIndex(1);
      f->pcCompareDiskDB->SetActivePageIndex(2);
      const char* const rows[][3] = {
          {"c:\\windows\\system32\\drivers\\new.sys", "24576", "$YTK1124"},
          {"c:\\windows\\system32\\kernel32.dll", "1048576", "$YTK1115, $YTK0893 1040384 -> 1048576"},
          {"c:\\windows\\system32\\old.exe", "8192", "$YTK1125"},
      };
      for (const auto& row : rows) {
        forms::TListItem* item = f->lvFoundFiles->Add(row[0]);
        item->SetSubItem(0, row[1]);
        item->SetSubItem(1, TranslateStr(row[2]));
      }
      f->lvFoundFiles->Item(0)->SetChecked(true);
      f->EventCount = 5230;
      f->ChangeCount = 3;
    }
    form = std::move(f);
  } else {
    return 2;
  }
  form->Show();
  // After Show: a centred window (the snapshot window) would be placed again by it.
  SetWindowPos(form->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  ytktest::RunUntilDone(args[0], args[1]);
  form.reset();
  delete GUIShared;
  GUIShared = nullptr;
  return 0;
});

}  // namespace
}  // namespace ytk::app
