// The file search: checked folders searched by name masks, size, dates and content; the hits
// listed, quarantined or deleted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shared/qTreeViews.h"
#include "engine/qUserScriptIntf.h"
#include "forms/ComCtrls.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"
#include "forms/qFilterCmp.h"

namespace ytk::app {

// Bytes per content read; each read starts the text's length before where the last ended.
constexpr size_t kFileSearchBlockBytes = 65000;
// Deeper folders are not entered: a walk needs an end even where links were not marked.
constexpr int kMaxFileSearchDepth = 128;

// The name masks of a mask text: ";" and blanks separate like ",", pieces trimmed and lower-cased,
// empty ones dropped.
std::vector<std::string> FileSearchMasks(const std::string& text);
// Condition Cond of a size or date filter (0 =, 1 <>, 2 >, 3 <, 4 inside [A, B], 5 outside it).
bool FilterConditionHolds(int cond, int64_t value, int64_t a, int64_t b);
// Whether the file holds Text (lower case, not empty), read in blocks that overlap by its length;
// false when it cannot be opened or read.
bool FileContainsText(const std::string& path, const std::string& lowerText);
// "DD.MM.YYYY HH:NN:SS" of a FILETIME in local time.
std::string FileSearchTimeText(uint64_t fileTime);

class TFileSearchDLG : public forms::TForm {
 public:
  TFileSearchDLG();
  bool Execute(TSetupTextHandler settings, THostCommandHandler commands);
  // The counts' status text, as the window shows it while it searches.
  static std::string CountsText(int64_t checked, int64_t found);

  TQShellTreeView* QShellTreeView;
  forms::TPopupMenu* pmTree;
  forms::TMenuItem *N17, *N18, *N19, *N21;
  forms::TComboBox* edFilter;
  forms::TFilterEdit *feSize, *feDateC, *feDateM;
  forms::TCheckBox *cbSearchText, *cbExcludeGoodFiles, *cbExcludeWindowsTrusted, *cbAddFiles;
  forms::TEdit* edText;
  forms::TBitBtn *mbStart, *mbStop;
  forms::TPageControl* PageControl1;
  forms::TMemo* LogMemo;
  forms::TListView* lvFoundFiles;
  forms::TPopupMenu* pmFound;
  forms::TMenuItem *pmSelectAll, *pmUnSelectAll, *pmInvertSelect;
  forms::TBitBtn *sbCopyToQurantine, *mbDelete;
  forms::TStatusBar* StatusBar;
  forms::TTimer* Timer1;

  bool StopRequested = false;
  std::vector<std::string> MaskList;
  std::string SearchText;
  int64_t SizeFrom = 0, SizeTo = 0;
  int64_t CreatedFrom = 0, CreatedTo = 0, ModifiedFrom = 0, ModifiedTo = 0;  // whole days
  int64_t CheckedCount = 0, FoundCount = 0;
  int SortColumn = 0;

  void mbStartClick();
  void sbCopyToQurantineClick();
  void mbDeleteClick();
  void N17Click(int tag);
  void N21Click();
  void TreeStateIconClick(TTreeNode& node);
  void SetParentStatus(TTreeNode* node);
  void SearchFolder(const std::string& folder, int depth = 0);
  bool FileMatches(const std::string& folder, const void* findData);
  void SortBy(int column);

 private:
  void Log(const std::string& text);
  void FillTree();
  void SearchNode(TTreeNode* node);
  TSetupTextHandler settings_;
  THostCommandHandler commands_;
};

bool ExecuteFileSearch(TSetupTextHandler settings, THostCommandHandler commands);

}  // namespace ytk::app
