// --child=tools <ready file> <done file> <window>: one tool window with a little content, for the
// screenshot helper (tools/forms-screenshot ... tools filesearch|regsearch|extlog|infected|bylist).
#include <windows.h>

#include <memory>

#include "ScreenshotRole.h"
#include "TestUtil.h"
#include "app/uExtLogView.h"
#include "app/uFileSearch.h"
#include "app/uGUIShared.h"
#include "app/uInfectedView.h"
#include "app/uQurantineByList.h"
#include "app/uRegSearch.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk::app {
namespace {

const bool kToolsRole = ytktest::RegisterChildRole("tools", [](const std::vector<std::string>& args) {
  if (args.size() < 3) return 2;
  ytktest::TempDir dir;
  WorkFolderRoot = dir.File("work\\");
  GUIShared = new TGUIShared();
  std::unique_ptr<forms::TForm> form;
  const std::string& what = args[2];
  if (what == "filesearch") {
    auto f = std::make_unique<TFileSearchDLG>();
    f->feSize->SetFilterOn(true);
    f->feSize->SelectFilterItem(4);
    f->feSize->SetFilterText1("100");
    f->feSize->SetFilterText2("5");
    f->LogMemo->AddLine("$YTK0777 *.exe");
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
    CopyToInfected(dir.File("sample.exe"), "Trojan.Example", kQuarantineFolderName);
    auto f = std::make_unique<TInfectedView>();
    f->Execute(kQuarantineFolderName, "$YTK0325", false);
    form = std::move(f);
  } else if (what == "bylist") {
    auto f = std::make_unique<TQurantineByList>();
    f->mmFileList->SetText("C:\\temp\\a.exe > from report 12");
    form = std::move(f);
  } else {
    return 2;
  }
  SetWindowPos(form->Handle(), nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  form->Show();
  ytktest::RunUntilDone(args[0], args[1]);
  form.reset();
  delete GUIShared;
  GUIShared = nullptr;
  return 0;
});

}  // namespace
}  // namespace ytk::app
