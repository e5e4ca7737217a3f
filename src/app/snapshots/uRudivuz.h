// The snapshot window: builds a snapshot of the checked folders into a ".frz" file, compares the
// disk against a stored one, lists the changes and quarantines or deletes what the user checks.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/snapshots/qRudivuz.h"
#include "app/shared/qTreeViews.h"
#include "engine/qUserScriptIntf.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TRudivuzDLG : public forms::TForm {
 public:
  TRudivuzDLG();
  ~TRudivuzDLG() override;

  // Sets the default file names and shows the window modally.
  int Execute(const TSetupTextHandler& settings, const THostCommandHandler& commands);

  // The folder's node, loading folders on the way: State, its children the same, the ancestors
  // recomputed; nothing when there is no such folder.
  void SetNodeState(const std::string& path, int state);
  void UpdateMaskControls();
  void BuildClick();
  void StopClick();
  void CompareClick();
  void QuarantineCheckedClick();
  void DeleteCheckedClick();

  THostCommandHandler CommandHandler;
  TSetupTextHandler SettingsHandler;
  bool StopRequested = false;
  int EventCount = 0, ChangeCount = 0;
  // The counts' status text, as the window shows it while it reads.
  static std::string CountsText(int64_t events, int64_t changes);
  std::vector<std::string> IncludeList, ExcludeList;
  std::unique_ptr<TRudivuz> Snapshot;
  // The exclusions of kept changes: the known-files base and the system catalogues.
  std::function<bool(const std::string& file)> KnownGood, CatalogTrusted;

  forms::TPageControl* PageControl;
  forms::TTabSheet *TabSheet1, *TabSheet2;
  forms::TLabel *Label1, *Label2;
  forms::TFilenameEdit *feRudivuzFileOUT, *feRudivuzFileIN;
  forms::TGroupBox *gbFolders, *gbFiles;
  TQShellTreeView* QShellTreeView;
  forms::TRadioGroup *rgFileTypes, *rgCreateDBMode, *rgCompareMode;
  forms::TCheckBox *cbIncludeFiles, *cbExcludeFiles, *cbExcludeGoodFiles, *cbExcludeWindowsTrusted;
  forms::TEdit *edIncludeFiles, *edExcludeFiles;
  forms::TBitBtn *mbStart, *mbStop, *mbStart1, *mbStop1, *mbQurantineChecked, *mbDeleteChecked;
  forms::TPageControl* pcCompareDiskDB;
  forms::TTabSheet *tsSettings, *tsLog, *tsFound;
  forms::TMemo* CompareLogMemo;
  forms::TListView* lvFoundFiles;
  forms::TStatusBar* StatusBar;
  forms::TTimer* Timer1;

 private:
  void PrepareMaskLists();
  void CollectRoots(TTreeNode* node);
  void Log(const std::string& text);
  void Progress(const std::string& path);
  bool Filter(const std::string& name);
  void Change(TRudivuzDir& dir, const std::string& name, TRudivuzFile* oldEntry, TRudivuzFile* newEntry, int kind);
  void RunBuild();
  void RunCompare();
};

// The change text of a compare's change kind (for kind 3 with what changed).
std::string SnapshotChangeText(int kind, const TRudivuzFile* oldEntry, const TRudivuzFile* newEntry);

// Opens the window with the main window's two handlers; true when it was closed with OK.
bool ExecuteRudivuz(const TSetupTextHandler& settings, const THostCommandHandler& commands);

}  // namespace ytk::app
