// A form holding one control of each kind, its captions as message keys, and the small
// dictionary that translates them.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "FormsTestEnv.h"
#include "core/runtime/qTranslate.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/ExtCtrls.h"
#include "forms/Forms.h"
#include "forms/Grids.h"
#include "forms/LogView.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"
#include "forms/SyntaxMemo.h"

namespace ytktest {

using namespace ytk::forms;

// Replaces the keys it knows ("$YTK9001" -> "Start"); other text stays.
class TestDictionary : public ytk::TTranslateIntf {
 public:
  std::string TranslateText(const std::string& text) override;
  std::map<std::string, std::string> Texts;
};

// The gallery's dictionary: every key the gallery uses, with its English text.
const std::map<std::string, std::string>& GalleryTexts();

// The script language's own highlighter behind the memo's interface, with ExtraWords (upper
// case) as the system's function names; styles are the highlighter's classes.
TSyntaxHighlighter PascalHighlighter(std::unordered_set<std::string> extraWords);
// The script editor's look: comments navy italic, keywords bold, strings navy, the system's
// functions bold gray.
void UseScriptStyles(TSyntaxMemo& memo);
// A short script with a function of the system's and an error in its fifth line.
extern const char kGalleryScript[];

// Installs a dictionary as the thread's translator while in scope.
class ScopedDictionary {
 public:
  explicit ScopedDictionary(const std::map<std::string, std::string>& texts);
  ~ScopedDictionary();
  TestDictionary dict;

 private:
  ytk::TTranslateIntf* old_;
};

class TGalleryForm : public TForm {
 public:
  TGalleryForm();

  TImageList* ilButtons;
  TImageList* ilStateImageList;
  TMainMenu* mmMain;
  TMenuItem *mmFile, *mmRefresh, *mmExit;
  TPopupMenu* pmTree;
  TMenuItem* N21;
  TTimer* tmRefresh;
  TOpenDialog* odOpen;
  TSaveDialog* sdSave;

  TLabel* lbTitle;
  TButton *mbStart, *mbStop;
  TBitBtn *bbOK, *bbCancel;
  TSpeedButton* sbPause;
  TCheckBox* cbCheckProcess;
  TRadioButton *rbLog, *rbAsk;
  TRadioGroup* rgMode;
  TComboBox *cbAction, *edFilter;
  TEdit *edName, *edPassword;
  TSpinEdit* seDepth;
  TFilenameEdit* feFile;
  TComboEdit* ceSetup;
  TGroupBox* gbOptions;
  TCheckBox* cbInGroup;

  TPageControl* pcPages;
  TTabSheet *tsMain, *tsLog;
  TMemo* mmNotes;
  TRichEdit* reLog;
  TTreeView* tvTree;
  TListView* lvList;
  TDrawGrid* dgLog;
  TValueListEditor* vlBaseInfo;

  TPanel* pnTop;
  TProgressBar* pbProgress;
  TTrackBar* tbLevel;
  TImage* imgInfo;
  TPanel *pnSplit, *pnLeft, *pnRight;
  TSplitter* spSplit;
  TLogView* lgLog;
  TStatusBar* sbStatus;

  TSyntaxMemo* mmSyntax;
  TCheckListBox* clScripts;
  TListBox* lbProfiles;
  TLinkLabel* lbReboot;
  TOwnerDataListView* lvRows;
  std::vector<std::string> rowNames;  // the owner-data list's rows
  std::vector<bool> rowChecks;
};

// A test with the gallery shown.
class GalleryFixture : public FormsTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::unique_ptr<TGalleryForm> form;
};

}  // namespace ytktest
