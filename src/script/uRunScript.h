// The script editor: type, open, save, check and run a script on the thread's main script
// object, with the system's function names highlighted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"
#include "forms/SyntaxMemo.h"

namespace ytk {

class TVSEData;

// The script language's highlighter for the memo; ExtraWords (upper case) show as the system's
// function names. Styles are the token classes of pas::HlClass.
forms::TSyntaxHighlighter ScriptHighlighter(std::unordered_set<std::string> extraWords);
// The editor's looks of those classes: comments navy italic, keywords bold, strings navy, the
// system's function names bold dark teal (gray read as disabled and was too faint on the error
// line).
void UseScriptEditorStyles(forms::TSyntaxMemo& memo);
inline constexpr forms::TColor kScriptFunctionColour = RGB(0, 96, 96);

// While Busy answers true, Form refuses every close: its system menu, Alt+F4 and the close
// request of the layer. A window whose script is still running must not go away under it.
void KeepOpenWhile(forms::TForm& form, std::function<bool()> busy);

class TRunScriptDLG : public forms::TForm {
 public:
  TRunScriptDLG();
  ~TRunScriptDLG() override;

  // Shown modally; true only for the OK result, which no control of the window gives.
  bool Execute();
  // The command names of the description base become the memo's extra keywords.
  void LoadFunctionNames();
  // The thread's progress event while a script of this window runs.
  void ShowProgress(int32_t max, int32_t position);
  // True while Run has a script going (the window then refuses to close).
  bool RunActive() const { return running_; }

  forms::TPanel* pnTools;
  forms::TBitBtn *BitBtn1, *mbSaveScript, *mbRun, *mbCheckScript;
  forms::TSyntaxMemo* mmSyntax;
  forms::TProgressBar* ProgressBar;
  forms::TOpenDialog* OpenDialog1;
  forms::TSaveDialog* SaveDialog1;
  forms::TPopupMenu* pmSynmemo;
  forms::TMenuItem *pmCopy, *pmCut, *pmPaste, *pmSelectALL;
  std::vector<std::string> FunctionNames;
  std::unique_ptr<TVSEData> VSEData;

 private:
  void OpenClick();
  void SaveClick();
  // Closing with unsaved edits asks to save them: false keeps the window open.
  bool ConfirmClose();
  // Asks whether to save unsaved edits before they are replaced: false when the user keeps them.
  bool SaveEdits(const char* question);
  void RunClick();
  void CheckClick();
  void ShowScriptError();
  void Cut();
  bool running_ = false;
};

// Creates the editor, shows it and frees it.
bool ExecuteRunScript();

}  // namespace ytk
