// The program's entry point: the main block.
#include <windows.h>

#include <cstdlib>
#include <memory>

#include "app/Unit1.h"
#include "app/uGUIShared.h"
#include "core/qBinding.h"
#include "core/qLogSystem.h"
#include "forms/Application.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  using namespace ytk;
  // First of all: every library loaded from now on comes from the system folder, never from the
  // program's or the current folder, where a copy may have been planted.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  SetThreadLocaleNT(LOCALE_SYSTEM_DEFAULT);
  forms::InitFormsLibrary();
  forms::Application();
  SetThreadLocaleNT(LOCALE_SYSTEM_DEFAULT);

  app::TMainStart start;
  for (int i = 1; i < __argc; ++i) start.Params.push_back(__argv[i]);
  app::GUIShared = new app::TGUIShared();
  int exitCode = 0;
  {
    auto main = std::make_unique<app::TMain>(start);
    forms::Application().MainForm = main.get();
    forms::Application().Title = main->Caption();
    main->Show();
    forms::Application().Run();
    // The windows go after the loop, in a fixed order: the main window's close, then the
    // window itself, then the shared resources.
    main->FormClose();
    main->FormDestroy();
    exitCode = main->ExitCode();
    main.reset();
  }
  delete app::GUIShared;
  app::GUIShared = nullptr;
  return exitCode;
}
