// The program's entry point: the main block.
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "app/mainwindow/Unit1.h"
#include "app/update/uAutoUpdate.h"
#include "app/scan/uExtLogView.h"
#include "app/shared/uGUIShared.h"
#include "app/scan/uLast.h"
#include "app/tools/uRegSearch.h"
#include "app/startup/uStartParams.h"
#include "core/runtime/qBinding.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/files/qWorkFile.h"
#include "core/files/qFileNames.h"
#include "engine/report/qReportFileFacts.h"
#include "forms/Application.h"
#include "forms/qFilterCmp.h"
#include "investigate/extensions/qPrintExt.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace ytk;
  // First of all: every library loaded from now on comes from the system folder, never from the
  // program's or the current folder, where a copy may have been planted.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetThreadLocaleNT(LOCALE_SYSTEM_DEFAULT);
  forms::InitFormsLibrary();
  forms::Application();
  SetThreadLocaleNT(LOCALE_SYSTEM_DEFAULT);
  // Report pages write sizes as the windows do.
  SetReportDecimalSeparator(forms::SystemDecimalSeparator());

  app::TMainStart start;
  // The program's own splitter, not the C runtime's: a backslash before a quote is no escape.
  std::vector<std::string> args = app::SplitCommandLine(TextFromWide(GetCommandLineW()));
  if (!args.empty()) start.Params.assign(args.begin() + 1, args.end());
  const std::string exeName = GetModuleFileNameN();
  app::GUIShared = new app::TGUIShared();
  app::InstallUpdateForScripts();
  // The scan's clean-up removes print extensions of the files it deleted through their list.
  InstallPrintExtCleanup();
  app::InstallRegSearchForManagers();
  int exitCode = 0;
  {
    auto main = std::make_unique<app::TMain>(start);
    forms::Application().MainForm = main.get();
    forms::Application().Title = main->Caption();
    // Made last: its making applies the profile and the command line and arms the start-up
    // timers of the main window.
    auto last = std::make_unique<app::TLast>(*main, start.Params, exeName);
    const app::TStartupResult startup = last->Startup;
    if (!startup.NewDesktop && !startup.EndNow) {
      app::ShowMainWindow(*main, app::StartOptions.HiddenMode);
      forms::Application().Run();
    }
    // The windows go after the loop, in a fixed order: the main window's close, then the
    // window itself, then the shared resources.
    main->FormClose();
    main->FormDestroy();
    // A run on a new desktop answers with the copy's result.
    exitCode = startup.NewDesktop ? startup.ExitCode : main->ExitCode();
    last.reset();
    main.reset();
  }
  app::FreeExtLogView();
  delete app::GUIShared;
  app::GUIShared = nullptr;
  RemoveWorkFolder();
  return exitCode;
}
