// The script editor.
#include "script/uRunScript.h"

#include <windows.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/runtime/qLogSystem.h"
#include "core/files/qFileIO.h"
#include "core/files/qNameStream.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "engine/bases/qVSEData.h"
#include "engine/qAVKernel.h"
#include "engine/rules/qESUserScript.h"
#include "forms/Application.h"
#include "forms/FormHelp.h"
#include "forms/Forms.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qManagerForm.h"
#include "pascal/Highlight.h"
#include "script/qUserScripting.h"

namespace ytk {

using namespace forms;

forms::TSyntaxHighlighter ScriptHighlighter(std::unordered_set<std::string> extraWords) {
  return [words = std::move(extraWords)](std::string_view line, int state, std::vector<TSyntaxToken>& tokens) {
    pas::HlLine hl = pas::HighlightLine(line, static_cast<pas::HlState>(state), &words);
    for (const pas::HlToken& t : hl.tokens) tokens.push_back({t.start, t.length, static_cast<int>(t.cls)});
    return static_cast<int>(hl.endState);
  };
}

void UseScriptEditorStyles(forms::TSyntaxMemo& memo) {
  using pas::HlClass;
  memo.SetStyle(static_cast<int>(HlClass::Comment), {clNavy, false, true});
  memo.SetStyle(static_cast<int>(HlClass::Keyword), {clDefault, true, false});
  memo.SetStyle(static_cast<int>(HlClass::ExtraKeyword), {kScriptFunctionColour, true, false});
  memo.SetStyle(static_cast<int>(HlClass::String), {clNavy, false, false});
}

void KeepOpenWhile(forms::TForm& form, std::function<bool()> busy) {
  form.OnCloseQuery = [busy](TForm&, bool& canClose) { canClose = !busy(); };
  // A close asked for while busy is dropped, not kept for the end of the run.
  form.MessageFilter = [busy](TForm&, UINT msg, WPARAM wp, LPARAM, LRESULT& result) {
    if ((msg == WM_CLOSE || (msg == WM_SYSCOMMAND && (wp & 0xFFF0) == SC_CLOSE)) && busy()) {
      result = 0;
      return true;
    }
    return false;
  };
}

TRunScriptDLG::TRunScriptDLG() : TForm(nullptr, "RunScriptDLG") {
  SetCaption("$YTK0281");
  SetClientSize(640, 460);
  MinWidth = 400;
  MinHeight = 240;
  Position = TFormPosition::ScreenCenter;
  KeyPreview = true;

  pnTools = new TPanel(this, "pnTools");
  pnTools->SetBounds(0, 0, 640, 36);
  pnTools->SetAlign(TAlign::Top);
  BitBtn1 = new TBitBtn(pnTools, "BitBtn1", TBitBtnKind::Custom, "$YTK0255");
  BitBtn1->SetBounds(6, 5, 110, 26);
  mbSaveScript = new TBitBtn(pnTools, "mbSaveScript", TBitBtnKind::Custom, "$YTK1029");
  mbSaveScript->SetBounds(122, 5, 110, 26);
  mbRun = new TBitBtn(pnTools, "mbRun", TBitBtnKind::Custom, "$YTK0282");
  mbRun->SetBounds(238, 5, 110, 26);
  SetRunPicture(mbRun, SharedPictures().Start);
  if (TImageList* pictures = SharedPictures().Buttons) mbSaveScript->SetGlyph(pictures, 0);
  mbCheckScript = new TBitBtn(pnTools, "mbCheckScript", TBitBtnKind::Custom, "$YTK0809");
  mbCheckScript->SetBounds(354, 5, 150, 26);

  ProgressBar = new TProgressBar(this, "ProgressBar");
  ProgressBar->SetBounds(0, 442, 640, 18);
  ProgressBar->SetAlign(TAlign::Bottom);

  mmSyntax = new TSyntaxMemo(this, "mmSyntax");
  mmSyntax->SetBounds(0, 36, 640, 406);
  mmSyntax->SetAlign(TAlign::Client);
  TFont f = mmSyntax->Font();
  f.Name = "Courier New";
  f.Height = -13;
  f.Charset = RUSSIAN_CHARSET;
  mmSyntax->SetFont(f);

  pmSynmemo = new TPopupMenu(this, "pmSynmemo");
  pmCopy = new TMenuItem(pmSynmemo, "pmCopy", "$YTK0359");
  pmCopy->SetShortCut(ShortCut('C', ssCtrl));
  pmCut = new TMenuItem(pmSynmemo, "pmCut", "$YTK1264");
  pmPaste = new TMenuItem(pmSynmemo, "pmPaste", "$YTK1265");
  pmPaste->SetShortCut(ShortCut('V', ssCtrl));
  new TMenuItem(pmSynmemo, "pmSep1", "-");
  pmSelectALL = new TMenuItem(pmSynmemo, "pmSelectALL", "$YTK0173");
  pmSelectALL->SetShortCut(ShortCut('A', ssCtrl));
  mmSyntax->PopupMenu = pmSynmemo;

  OpenDialog1 = new TOpenDialog(this, "OpenDialog1");
  OpenDialog1->Filter = "$YTK0996";
  OpenDialog1->ShowHidden = true;
  SaveDialog1 = new TSaveDialog(this, "SaveDialog1");
  SaveDialog1->Filter = "$YTK0996";

  BitBtn1->OnClick = [this](TControl&) { OpenClick(); };
  mbSaveScript->OnClick = [this](TControl&) { SaveClick(); };
  mbRun->OnClick = [this](TControl&) { RunClick(); };
  mbCheckScript->OnClick = [this](TControl&) { CheckClick(); };
  pmCopy->OnClick = [this](TMenuItem&) { mmSyntax->CopyToClipboard(); };
  pmCut->OnClick = [this](TMenuItem&) { Cut(); };
  pmPaste->OnClick = [this](TMenuItem&) { mmSyntax->PasteFromClipboard(); };
  pmSelectALL->OnClick = [this](TMenuItem&) { mmSyntax->SelectAll(); };
  mmSyntax->OnKeyDown = [this](TControl&, uint16_t& key, int shift) {
    const bool ctrl = (shift & ssCtrl) != 0, sh = (shift & ssShift) != 0;
    if (ctrl && !sh && key == VK_DELETE) {
      Cut();
      key = 0;
    } else if (ctrl && !sh && key == VK_INSERT) {
      mmSyntax->CopyToClipboard();
      key = 0;
    } else if (sh && !ctrl && key == VK_INSERT) {
      mmSyntax->PasteFromClipboard();
      key = 0;
    }
  };
  HelpOnF1(*this);
  // Closing under a running script would leave ShowProgress and the run on a freed window.
  KeepOpenWhile(*this, [this] { return running_; });
  auto whileRunning = OnCloseQuery;
  OnCloseQuery = [this, whileRunning](TForm& f, bool& canClose) {
    if (whileRunning) whileRunning(f, canClose);
    if (canClose) canClose = ConfirmClose();
  };

  TranslateForm(*this);
  mmSyntax->Clear();
  VSEData = std::make_unique<TVSEData>(BaseFolder);
  LoadFunctionNames();
}

TRunScriptDLG::~TRunScriptDLG() = default;

void TRunScriptDLG::LoadFunctionNames() {
  FunctionNames.clear();
  VSEData->LoadBase();  // a missing base leaves the list empty: no extra highlighting
  for (const TYTKCmdDescr& c : VSEData->Commands) FunctionNames.push_back(c.CommandName);
  std::string list;
  for (const std::string& n : FunctionNames) list += "," + n;
  mmSyntax->SetHighlighter(ScriptHighlighter(pas::ParseKeywordList(list)));
  UseScriptEditorStyles(*mmSyntax);
}

void TRunScriptDLG::ShowProgress(int32_t max, int32_t position) {
  if (ProgressBar->Max() != max) ProgressBar->SetRange(0, max);
  if (ProgressBar->Position() != position) ProgressBar->SetPosition(position);
}

bool TRunScriptDLG::Execute() { return ShowModal() == mrOk; }

void TRunScriptDLG::OpenClick() {
  mmSyntax->ClearErrorLine();
  if (!SaveEdits("$YTK4002")) return;
  if (!OpenDialog1->Execute()) return;
  const std::string name = OpenDialog1->FileName;
  if (name.empty() || !DefaultPathEnv().FileExists(name)) return;
  std::ifstream in(NameStreamPath(name), std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad() || !in.is_open()) throw std::runtime_error(TranslateStr("$YTK4003") + " \"" + name + "\"");
  mmSyntax->SetText(text);
}

void TRunScriptDLG::SaveClick() {
  if (!SaveDialog1->Execute() || SaveDialog1->FileName.empty()) return;
  const std::string name = SaveDialog1->FileName;
  const std::string text = mmSyntax->Text();
  if (!WriteFileReplacing(name, text)) throw std::runtime_error(TranslateStr("$YTK4004") + " \"" + name + "\"");
  mmSyntax->SetModified(false);
}

bool TRunScriptDLG::ConfirmClose() { return SaveEdits("$YTK3311"); }

bool TRunScriptDLG::SaveEdits(const char* question) {
  if (!mmSyntax->Modified()) return true;
  const int answer = TransMessageDlg(question, mtConfirmation, mbYes | mbNo | mbCancel, 0);
  if (answer == mrNo) return true;
  if (answer != mrYes) return false;
  try {
    SaveClick();
  } catch (const std::exception& e) {
    ShowMsgDlg(e.what(), mtError, mbOK, 0);
    return false;
  }
  // A save dialog left with Cancel keeps the edits and what was asked for does not happen.
  return !mmSyntax->Modified();
}

void TRunScriptDLG::ShowScriptError() {
  TYtkUserScript* s = MainUserScript();
  // A stopped run ends silently; one ended by an error shows it as a compile error is shown.
  if (s && s->LastRunStopped) return;
  const bool ranIntoError = s && !s->LastRunError.empty();
  const std::string message = !s ? std::string() : ranIntoError ? s->LastRunError : s->LastErrorMessage;
  const std::string pos = !s ? std::string() : ranIntoError ? s->LastRunErrorPos : s->LastErrorPos;
  TransMessageDlg("$YTK0630: " + message + " $YTK0093 " + pos, mtError, mbOK, 0);
  // "row:col"; an empty position is row 0, which marks nothing.
  int32_t row = 0;
  const size_t colon = pos.find(':');
  if (!TryStrToInt(Trim(pos.substr(0, colon)), &row)) row = 0;
  if (row > 0) mmSyntax->SetErrorLine(row - 1);
  mmSyntax->SetFocus();
}

void TRunScriptDLG::RunClick() {
  if (running_) return;
  mmSyntax->ClearErrorLine();
  TYtkUserScript* s = MainUserScript();
  if (!s) {
    AddToLog("$YTK0681: no script object", kLogError);
    return;
  }
  mbRun->SetEnabled(false);
  mbCheckScript->SetEnabled(false);
  running_ = true;
  TqProgress* progress = Ctx().Progress.get();
  // Whatever the run does, the thread's progress event, the bar and the buttons come back.
  struct Restore {
    TRunScriptDLG* self;
    TqProgress* progress;
    TqProgress::ProgressEvent old;
    ~Restore() {
      if (progress) progress->SetOnProgress(std::move(old));
      self->ProgressBar->SetPosition(0);
      self->mbRun->SetEnabled(true);
      self->mbCheckScript->SetEnabled(true);
      self->running_ = false;
    }
  } restore{this, progress, progress ? progress->OnProgress : nullptr};
  if (progress) progress->SetOnProgress([this](int32_t max, int32_t position) { ShowProgress(max, position); });
  std::string text = mmSyntax->Text();
  struct Wipe {
    std::string& text;
    ~Wipe() { WipeScriptText(text); }
  } wipe{text};
  if (s->ExecuteScriptText("", text, false, "")) TransMessageDlg("$YTK0990", mtInformation, mbOK, 0);
  else ShowScriptError();
}

void TRunScriptDLG::CheckClick() {
  mmSyntax->ClearErrorLine();
  TYtkUserScript* s = MainUserScript();
  if (!s) return;
  std::string text = mmSyntax->Text();
  const bool ok = s->ExecuteScriptText("", text, true, "");
  WipeScriptText(text);
  if (ok) TransMessageDlg("$YTK0992", mtInformation, mbOK, 0);
  else ShowScriptError();
}

void TRunScriptDLG::Cut() { mmSyntax->CutToClipboard(); }

bool ExecuteRunScript() {
  auto dlg = std::make_unique<TRunScriptDLG>();
  return dlg->Execute();
}

}  // namespace ytk
