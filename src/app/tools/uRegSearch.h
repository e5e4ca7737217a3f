// The registry search: a text looked for in key paths, value names and string data under up to
// four roots; hits exported, deleted (after a backup) or shown in the Registry Editor.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/registry/qRootKey.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

// Deeper keys are not entered (the registry nests at most 512 levels).
constexpr int kMaxRegSearchDepth = 512;

enum TRegHitKind : int { rhKeyPath = 0, rhValueName = 1, rhValueData = 2 };

// Shows a key and value in the Registry Editor; tests replace it.
using TOpenRegedit = std::function<void(bool mayStart, const std::string& keyPath, const std::string& valueName)>;
extern TOpenRegedit RegSearchOpenRegedit;

class TRegSearchDLG : public forms::TForm {
 public:
  TRegSearchDLG();

  forms::TEdit* edSearchTest;
  forms::TBitBtn *mbStart, *mbStop, *mbSave, *mbExpReg, *mbDelKey;
  forms::TPageControl* PageControl1;
  forms::TMemo* LogMemo;
  forms::TListView* lvFoundKeys;
  forms::TPopupMenu* pmFound;
  forms::TMenuItem *pmSelectAll, *pmUnSelectAll, *pmInvertSelect, *pmOpenRegEdit;
  forms::TCheckBox *cbSearchInHKLM, *cbSearchInHKCU, *cbSearchInHKCR, *cbSearchInHKUS;
  forms::TCheckBox *cbSearchInKeyName, *cbSearchInParamName, *cbSearchInParamVal;
  forms::TStatusBar* StatusBar1;
  forms::TSaveDialog *SaveDialog1, *SaveDialog2;

  bool StopRequested = false;
  int64_t SearchedKeyCount = 0;

  void mbStartClick();
  void mbExpRegClick();
  void mbDelKeyClick();
  void mbSaveClick();
  void pmOpenRegEditClick();
  void SearchKey(RootKey root, const std::string& path, int depth = 0);
  // REGEDIT4 lines of the checked rows: a key hit as its header only (as its whole tree when
  // WholeKeys), a value hit as its real data read again; a value that cannot be read is left out.
  std::vector<std::string> ExportLines(bool wholeKeys);

 private:
  void Log(const std::string& text);
  void AddHit(RootKey root, const std::string& path, const std::string& name, const std::string& data,
              TRegHitKind kind);
  std::string text_;
  int stringValues_ = 0;
};

// Opens the window with the trimmed text in the search edit and frees it after.
void ExecuteRegSearch(const std::string& initialText);
// Lets the manager windows' pop-up items open this window.
void InstallRegSearchForManagers();

}  // namespace ytk::app
