// The troubleshooting wizard.
#include "script/uRepairWizard.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>

#include "core/text/qCompressedText.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qAntivirus.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/rules/qESUserScript.h"
#include "engine/rules/qScriptRuns.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qManagerForm.h"
#include "script/qUserScripting.h"
#include "script/uRunScript.h"

namespace ytk {

using namespace forms;

namespace {

const char* const kCategoryBases[] = {"tsw.ytk", "bt.ytk", "prt.ytk", "scu.ytk", "bth.ytk"};

// What a script run changes beyond the script object comes back, also when an error escapes.
struct RunScope {
  uint32_t access = RegistryExtraAccess;
  bool is64;
  ~RunScope() {
    RegistryExtraAccess = access;
    if (is64) RevertWow64Redirection();
  }
};

struct WipeOnExit {
  std::string& text;
  ~WipeOnExit() { WipeScriptText(text); }
};

bool FileThere(const std::string& file) { return DefaultPathEnv().FileExists(file); }

}  // namespace

TRepairWizard::TRepairWizard() : TForm(nullptr, "RepairWizard") {
  SetCaption("$YTK1245");
  HelpKeyword = "t_Wizard";
  KeyPreview = true;
  SetClientSize(560, 420);
  Position = TFormPosition::ScreenCenter;

  pnTop = new TPanel(this, "pnTop");
  pnTop->SetBounds(0, 0, 560, 40);
  pnTop->SetAlign(TAlign::Top);
  lbCategory = new TLabel(pnTop, "lbCategory", "$YTK1244:");
  lbCategory->SetBounds(8, 12, 90, 16);
  cbCategory = new TComboBox(pnTop, "cbCategory");
  cbCategory->SetBounds(100, 8, 200, 24);
  cbCategory->SetItems({"$YTK1243", "$YTK1242", "$YTK1241", "$YTK1644", "$YTK1810"});
  lbLevel = new TLabel(pnTop, "lbLevel", "$YTK3316:");
  lbLevel->SetBounds(310, 12, 80, 16);
  cbLevel = new TComboBox(pnTop, "cbLevel");
  cbLevel->SetBounds(392, 8, 160, 24);
  cbLevel->SetItems({"$YTK1240", "$YTK1239", "$YTK1238"});

  ProgressBar = new TProgressBar(this, "ProgressBar");
  ProgressBar->SetBounds(0, 402, 560, 18);
  ProgressBar->SetAlign(TAlign::Bottom);

  PageControl1 = new TPageControl(this, "PageControl1");
  PageControl1->SetBounds(0, 40, 560, 362);
  PageControl1->SetAlign(TAlign::Client);
  tsCheckFix = new TTabSheet(PageControl1, "tsCheckFix", "$YTK1606");
  tsUndo = new TTabSheet(PageControl1, "tsUndo", "$YTK1607");

  mbStart = new TBitBtn(tsCheckFix, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  mbStart->SetBounds(8, 8, 120, 26);
  SetRunPicture(mbStart, SharedPictures().Start);
  mbStart->SetHint("$YTK0280");
  mbStop = new TBitBtn(tsCheckFix, "mbStop", TBitBtnKind::Abort, "$YTK1053");
  mbStop->SetBounds(134, 8, 120, 26);
  SetRunPicture(mbStop, SharedPictures().Stop);
  mbStop->SetHint("$YTK0601");
  mbStop->ModalResult = mrNone;  // the stop picture only: Stop leaves the window open
  mbStop->SetEnabled(false);
  clProblems = new TCheckListBox(tsCheckFix, "clProblems");
  clProblems->SetBounds(8, 40, 536, 200);
  pmListMenu = new TPopupMenu(this, "pmListMenu");
  pmSelectAll = new TMenuItem(pmListMenu, "pmSelectAll", "$YTK0173");
  pmUnSelectAll = new TMenuItem(pmListMenu, "pmUnSelectAll", "$YTK1004");
  pmInvertSelect = new TMenuItem(pmListMenu, "pmInvertSelect", "$YTK0309");
  clProblems->PopupMenu = pmListMenu;
  pReboot = new TPanel(tsCheckFix, "pReboot");
  pReboot->SetBounds(8, 246, 536, 30);
  lbReboot = new TLinkLabel(pReboot, "lbReboot", "$YTK1785");
  lbReboot->SetBounds(8, 7, 400, 16);
  pReboot->SetVisible(false);
  mbFixProblems = new TBitBtn(tsCheckFix, "mbFixProblems", TBitBtnKind::Custom, "$YTK1237");
  mbFixProblems->SetBounds(8, 290, 230, 26);
  mbCancel = new TBitBtn(tsCheckFix, "mbCancel", TBitBtnKind::Cancel, "$YTK0266");
  mbCancel->SetBounds(444, 290, 100, 26);
  SetRunPicture(mbCancel, SharedPictures().Cancel);

  clUndo = new TCheckListBox(tsUndo, "clUndo");
  clUndo->SetBounds(8, 8, 536, 270);
  mbUndo = new TBitBtn(tsUndo, "mbUndo", TBitBtnKind::Custom, "$YTK1604");
  mbUndo->SetBounds(8, 290, 160, 26);
  mbUndo->SetEnabled(false);
  mbClose = new TBitBtn(tsUndo, "mbClose", TBitBtnKind::Cancel, "$YTK0266");
  mbClose->SetBounds(444, 290, 100, 26);

  mbStart->OnClick = [this](TControl&) { StartClick(); };
  mbStop->OnClick = [this](TControl&) { StopRequested = true; };
  mbFixProblems->OnClick = [this](TControl&) { FixClick(); };
  mbUndo->OnClick = [this](TControl&) { UndoClick(); };
  // Through Close, and not while a loop runs.
  for (TBitBtn* b : {mbCancel, mbClose}) {
    b->ModalResult = mrNone;
    b->OnClick = [this](TControl&) {
      if (!busy_) Close();
    };
  }
  PageControl1->OnChanging = [this](TControl&, bool& allow) { allow = !busy_; };
  PageControl1->OnChange = [this](TControl&) { PageChange(); };
  cbCategory->OnChange = [this](TControl&) { CategoryChange(); };
  clProblems->OnClickCheck = [this](TControl&, int) { ProblemsChecked(); };
  clUndo->OnClickCheck = [this](TControl&, int) { UndoListChecked(); };
  lbReboot->OnClick = [this](TControl&) { RebootClick(); };
  pmSelectAll->OnClick = [this](TMenuItem&) { SetChecks(1); };
  pmUnSelectAll->OnClick = [this](TMenuItem&) { SetChecks(0); };
  pmInvertSelect->OnClick = [this](TMenuItem&) { SetChecks(2); };
  KeepOpenWhile(*this, [this] { return busy_; });

  mbFixProblems->SetEnabled(false);
  TranslateForm(*this);
}

std::string TRepairWizard::CategoryBaseName(int index) {
  return index >= 0 && index < static_cast<int>(std::size(kCategoryBases)) ? kCategoryBases[index] : std::string();
}

std::string TRepairWizard::BackupFileName() const { return WizardBackupFileName(BaseName); }

std::string TRepairWizard::BackupID(int32_t scriptId) const { return WizardBackupID(BaseName, scriptId); }

bool TRepairWizard::Execute() {
  cbCategory->SetItemIndex(0);
  cbLevel->SetItemIndex(1);
  TakeChoices();
  TYtkUserScript* s = MainUserScript();
  if (s) s->SetLogEnabled(false);
  struct LogOn {
    TYtkUserScript* s;
    ~LogOn() {
      if (s) s->SetLogEnabled(true);
    }
  } logOn{s};
  return ShowModal() == mrOk;
}

void TRepairWizard::TakeChoices() {
  BaseName = CategoryBaseName(cbCategory->ItemIndex());
  Threshold = 3 - cbLevel->ItemIndex();
}

void TRepairWizard::LoadBase() {
  // An unknown category names no base: an empty list.
  if (BaseName.empty() || !Scripts.LoadBase(BaseFolder + BaseName)) Scripts.Scripts.clear();
}

void TRepairWizard::SetBusy(bool on) {
  busy_ = on;
  // Only the tab strip: Stop lies on the page.
  EnableWindow(PageControl1->TabsHandle(), !on);
  cbCategory->SetEnabled(!on);
  cbLevel->SetEnabled(!on && PageControl1->ActivePageIndex() == 0);
}

void TRepairWizard::StartClick() {
  StopRequested = false;
  mbStart->SetEnabled(false);
  mbStop->SetEnabled(true);
  struct Back {
    TRepairWizard* w;
    ~Back() {
      w->mbStart->SetEnabled(true);
      w->mbStop->SetEnabled(false);
    }
  } back{this};
  TakeChoices();
  mbFixProblems->SetEnabled(false);
  SearchProblems();
  // A clean result is said only for checks that ran: a category without checks (its base
  // missing or empty) or with checks that failed must not read as a healthy system.
  if (StopRequested) {
    TransMessageDlg("$YTK0964", mtInformation, mbOK, 0);
  } else if (ChecksTotal == 0) {
    TransMessageDlg("$YTK3306", mtWarning, mbOK, 0);
  } else if (clProblems->ItemCount() == 0) {
    if (ChecksRun == ChecksTotal)
      TransMessageDlg("$YTK1247", mtInformation, mbOK, 0);
    else if (ChecksRun == 0)
      TransMessageDlg("$YTK3307", mtWarning, mbOK, 0);
    else
      TransMessageDlg("$YTK3308 " + std::to_string(ChecksTotal - ChecksRun) + " / " + std::to_string(ChecksTotal),
                      mtWarning, mbOK, 0);
  }
}

void TRepairWizard::SearchProblems() {
  clProblems->Clear();
  problemIndex_.clear();
  ChecksTotal = ChecksRun = 0;
  ProgressBar->SetPosition(0);
  SetBusy(true);
  struct Done {
    TRepairWizard* w;
    ~Done() {
      w->ProgressBar->SetPosition(0);
      w->SetBusy(false);
    }
  } done{this};
  THourglass hourglass;
  LoadBase();
  ProgressBar->SetRange(0, static_cast<int>(Scripts.Scripts.size()));
  ChecksTotal = static_cast<int>(Scripts.Scripts.size());
  TYtkUserScript* s = MainUserScript();
  if (!s) return;
  const bool is64 = WizardIs64BitWindows();
  for (size_t i = 0; i < Scripts.Scripts.size(); ++i) {
    if (StopRequested) break;
    const TYTKCustomScript& rec = Scripts.Scripts[i];
    try {
      ProgressBar->SetPosition(static_cast<int>(i));
      Application().ProcessMessages();
      if (StopRequested) break;
      s->OutResult.clear();
      std::string text = Trim(ExpandCompressedText(rec.Script)) + "\r\n" + WizardMainBlock(is64);
      WipeOnExit wipe{text};
      bool ran;
      {
        RunScope scope{RegistryExtraAccess, is64};
        ran = s->ExecuteScriptText("CHECK", text, false, "");
      }
      if (!ran) {
        if (!s->LastRunError.empty())
          AddToDebugLog("Script error: " + std::to_string(rec.Id) + " [" + s->LastRunError + "]");
        continue;
      }
      ++ChecksRun;
      int32_t level = 0;
      if (!TryStrToInt(Trim(s->OutResult), &level)) level = 0;
      if (level > 0 && level >= Threshold) {
        clProblems->AddItem(TranslateStr(ExpandCompressedText(rec.Name)));
        problemIndex_.push_back(i);
      }
    } catch (const std::exception& e) {
      AddToDebugLog("Script error: " + std::to_string(rec.Id) + " [" + e.what() + "]");
    }
  }
}

void TRepairWizard::FixClick() {
  StopRequested = false;
  mbFixProblems->SetEnabled(false);
  FixProblems();
  // Only what was fixed leaves the list: a fix that did not take (or did not run) stays checked,
  // and the message says so instead of calling everything fixed.
  bool allFixed = true;
  for (int i = clProblems->ItemCount() - 1; i >= 0; --i) {
    if (!clProblems->Checked(i)) continue;
    if (std::find(FixedLines.begin(), FixedLines.end(), i) == FixedLines.end()) {
      allFixed = false;
      continue;
    }
    clProblems->DeleteItem(i);
    problemIndex_.erase(problemIndex_.begin() + i);
  }
  TransMessageDlg(allFixed ? "$YTK1246" : "$YTK5710", allFixed ? mtInformation : mtWarning, mbOK, 0);
  ProblemsChecked();
}

void TRepairWizard::FixProblems() {
  FixedLines.clear();
  std::vector<int> chosen;  // lines of clProblems
  for (int i = 0; i < clProblems->ItemCount(); ++i)
    if (clProblems->Checked(i) && static_cast<size_t>(i) < problemIndex_.size()) chosen.push_back(i);
  if (chosen.empty()) return;
  TYtkUserScript* s = MainUserScript();
  if (!s) return;
  const std::string file = BackupFileName();
  // Nothing is changed whose undo could not be kept: the fixes stay in the list.
  if (!RepairBackupReady(file)) return;
  TQBackupEngine engine;
  bool unreadableOld = false;
  if (FileThere(file) && !LoadBackupFile(engine, file)) {
    unreadableOld = true;
    engine.Clear();
  }
  SetBusy(true);
  ProgressBar->SetRange(0, static_cast<int>(chosen.size()));
  ProgressBar->SetPosition(0);
  const bool is64 = WizardIs64BitWindows();
  int fixesRun = 0;
  // Written also when an error escapes a fix: the changes made so far must stay undoable.
  struct Closing {
    TRepairWizard* w;
    TYtkUserScript* s;
    TQBackupEngine* previous;
    TQBackupEngine& engine;
    const std::string& file;
    bool& unreadableOld;
    int& fixesRun;
    ~Closing() {
      s->SetBackupEngine(previous);
      try {
        if (fixesRun > 0) {
          const std::string folder = ExtractFilePath(file);
          if (!folder.empty()) ForceWorkFolder(RemovalSettings(), folder);
          WriteWizardBackup(engine, file, unreadableOld);
        }
      } catch (const std::exception& e) {
        AddToLog(std::string("$YTK3721 ") + e.what(), kLogError);
      }
      w->ProgressBar->SetPosition(0);
      w->pReboot->SetVisible(RemovalSettings().RebootNeeded);
      w->SetBusy(false);
    }
  } closing{this, s, s->BackupEngine, engine, file, unreadableOld, fixesRun};
  for (int line : chosen) {
    if (StopRequested) break;
    ProgressBar->SetPosition(ProgressBar->Position() + 1);
    Application().ProcessMessages();
    const size_t index = problemIndex_[static_cast<size_t>(line)];
    if (StopRequested || index >= Scripts.Scripts.size()) break;
    const TYTKCustomScript& rec = Scripts.Scripts[index];
    std::string text = Trim(ExpandCompressedText(rec.Script)) + "\r\n" + WizardMainBlock(is64);
    WipeOnExit wipe{text};
    engine.SetBackupID(BackupID(rec.Id));
    s->SetBackupEngine(&engine);
    ++fixesRun;
    RunScope scope{RegistryExtraAccess, is64};
    s->OutResult.clear();
    if (!s->ExecuteScriptText("FIX", text, false, "")) {
      if (!s->LastRunFailed()) continue;  // did not compile: not fixed
      if (s->LastRunStopped) break;
      // Ends the fixing here and reaches the window's handler, which shows it; the closing still
      // writes the backup of what was changed so far.
      throw std::runtime_error("$YTK0681: " + s->LastRunError);
    }
    // Fix answers 1 only when it read its change back; 2 when it only offered the report's
    // cure line, which changed nothing.
    int32_t answer = 0;
    if (TryStrToInt(Trim(s->OutResult), &answer) && answer == 1) FixedLines.push_back(line);
  }
}

void TRepairWizard::LoadUndoList() {
  ProgressBar->SetPosition(0);
  clUndo->Clear();
  undoLines_.clear();
  mbUndo->SetEnabled(false);
  LoadBase();
  const std::string file = BackupFileName();
  TQBackupEngine engine;
  if (FileThere(file) && LoadBackupFile(engine, file) && !engine.Records().empty())
    for (const TYTKCustomScript& rec : Scripts.Scripts)
      if (engine.HasBackupID(BackupID(rec.Id))) {
        clUndo->AddItem(TranslateStr(ExpandCompressedText(rec.Name)));
        undoLines_.push_back({file, BackupID(rec.Id)});
      }
  // The scan's own repairs: its batch runs file them under the script's place in its base, the
  // clean-up's base under the script's id.
  for (bool ipu : {false, true}) {
    std::unique_ptr<TScriptBase> base;
    if (ipu) base = std::make_unique<TSystemIPU>(BaseFolder);
    else base = std::make_unique<TSystemCheck>(BaseFolder);
    std::vector<std::string> names;
    std::vector<int32_t> ids;
    if (base->LoadBase())
      for (size_t i = 0; i < base->Scripts.size(); ++i) {
        names.push_back(ExpandCompressedText(base->Scripts[i].Name));
        ids.push_back(static_cast<int32_t>(i + 1));
      }
    AddScanUndoLines(ipu ? "sysipu" : "syscheck", ipu ? "$YTK0773" : "$YTK0322", names, ids);
  }
  TCustomScripts cleanup;
  std::vector<std::string> names;
  std::vector<int32_t> ids;
  if (cleanup.LoadBase(BaseFolder + "exc.ytk"))
    for (const TYTKCustomScript& rec : cleanup.Scripts) {
      names.push_back(ExpandCompressedText(rec.Name));
      ids.push_back(rec.Id);
    }
  AddScanUndoLines("exc", "$YTK5711", names, ids);
}

void TRepairWizard::AddScanUndoLines(const std::string& stem, const std::string& label,
                                     const std::vector<std::string>& names, const std::vector<int32_t>& ids) {
  const std::string file = WizardBackupFileName(stem);
  if (!FileThere(file)) return;
  std::string bytes;
  TQBackupEngine engine;
  if (!ReadFileCapped(file, kMaxBackupBodyBytes, bytes) ||
      !engine.LoadFromStream(ByteView(bytes.data(), bytes.size()))) {
    AddToLog("$YTK4017 " + file, kLogError);
    return;
  }
  if (engine.Records().empty()) return;
  // The records carry no date of their own: the file's is that of the run that last wrote it.
  double written = 0;
  std::memcpy(&written, bytes.data() + kBackupDateOffset, sizeof written);
  const std::string prefix = FormatBaseDate(written) + "  " + TranslateStr(label) + ": ";
  std::vector<std::string> listed;
  for (size_t i = 0; i < names.size() && i < ids.size(); ++i) {
    const std::string id = WizardBackupID(stem, ids[i]);
    if (!engine.HasBackupID(id)) continue;
    clUndo->AddItem(prefix + TranslateStr(names[i]));
    undoLines_.push_back({file, id});
    listed.push_back(id);
  }
  // Records of a script the base no longer holds (an update took it out) stay undoable by their id.
  for (const TBackupRec& rec : engine.Records()) {
    if (std::find(listed.begin(), listed.end(), rec.BackupID) != listed.end()) continue;
    clUndo->AddItem(prefix + rec.BackupID);
    undoLines_.push_back({file, rec.BackupID});
    listed.push_back(rec.BackupID);
  }
}

void TRepairWizard::UndoClick() {
  StopRequested = false;
  mbUndo->SetEnabled(false);
  UndoChecked();
  TransMessageDlg("$YTK1605", mtInformation, mbOK, 0);
  for (int i = clUndo->ItemCount() - 1; i >= 0; --i)
    if (clUndo->Checked(i)) {
      clUndo->DeleteItem(i);
      undoLines_.erase(undoLines_.begin() + i);
    }
  UndoListChecked();
}

void TRepairWizard::UndoChecked() {
  ProgressBar->SetPosition(0);
  // One pass per backup file: each is read, undone and written (or deleted when empty) once.
  std::vector<std::string> files;
  for (int i = 0; i < clUndo->ItemCount(); ++i)
    if (clUndo->Checked(i) && static_cast<size_t>(i) < undoLines_.size() &&
        std::find(files.begin(), files.end(), undoLines_[i].File) == files.end())
      files.push_back(undoLines_[i].File);
  for (const std::string& file : files) {
    if (!FileThere(file)) continue;
    TQBackupEngine engine;
    // A file that fails its check is left as it is: its records may still be recovered.
    if (!LoadBackupFile(engine, file)) {
      AddToLog("$YTK4017 " + file, kLogError);
      continue;
    }
    if (!engine.Records().empty())
      for (int i = 0; i < clUndo->ItemCount(); ++i)
        if (clUndo->Checked(i) && static_cast<size_t>(i) < undoLines_.size() && undoLines_[i].File == file)
          engine.Restore(undoLines_[i].ID, true);
    if (engine.Records().empty()) {
      if (std::remove(file.c_str()) != 0) AddToLog("$YTK4018 " + file, kLogError);
    } else if (!SaveBackupFile(engine, file)) {
      AddToLog("$YTK3721 " + file, kLogError);
    }
  }
}

void TRepairWizard::PageChange() {
  const bool fixPage = PageControl1->ActivePageIndex() == 0;
  cbLevel->SetEnabled(fixPage);
  BaseName = CategoryBaseName(cbCategory->ItemIndex());
  if (!fixPage) LoadUndoList();
}

void TRepairWizard::CategoryChange() {
  if (busy_) return;
  BaseName = CategoryBaseName(cbCategory->ItemIndex());
  if (PageControl1->ActivePageIndex() == 1) {
    StopRequested = false;
    LoadUndoList();
  }
}

void TRepairWizard::ProblemsChecked() {
  bool any = false;
  for (int i = 0; i < clProblems->ItemCount() && !any; ++i) any = clProblems->Checked(i);
  mbFixProblems->SetEnabled(any && !busy_);
}

void TRepairWizard::UndoListChecked() {
  bool any = false;
  for (int i = 0; i < clUndo->ItemCount() && !any; ++i) any = clUndo->Checked(i);
  mbUndo->SetEnabled(any);
}

void TRepairWizard::SetChecks(int how) {
  for (int i = 0; i < clProblems->ItemCount(); ++i)
    clProblems->SetChecked(i, how == 2 ? !clProblems->Checked(i) : how == 1);
  ProblemsChecked();
}

void TRepairWizard::RebootClick() {
  if (TransMessageDlg("$YTK1786", mtConfirmation, mbYesNo, 0) != mrYes) return;
  if (TYtkUserScript* s = MainUserScript()) s->ExecuteScriptText("", "begin rebootwindows(true); end.", false, "");
}

bool ExecuteRepairWizard() {
  auto w = std::make_unique<TRepairWizard>();
  return w->Execute();
}

}  // namespace ytk
