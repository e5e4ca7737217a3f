// The keyboard-hook modules window and the own process it reads.
#include <windows.h>
#include <psapi.h>

#include <memory>
#include <string>

#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/bases/qRootkitBase.h"
#include "engine/keyloggers/qKeyloggerHunter.h"
#include "engine/keyloggers/qKeyloggerSearch.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"
#include "forms/Application.h"
#include "forms/qTranslateForms.h"
#include "investigate/processes/uKeyloggerManager.h"

namespace ytk {

namespace {

// The volume and file index of a path or an open file.
bool FileIdentity(HANDLE h, uint64_t& volume, uint64_t& index) {
  BY_HANDLE_FILE_INFORMATION info{};
  // On failure the two outputs are left untouched, so callers must test the result before using
  // them.
  if (!GetFileInformationByHandle(h, &info)) return false;
  volume = info.dwVolumeSerialNumber;
  // Widened before the shift, since shifting a 32-bit value by 32 would not be valid. High 1 and
  // low 2 give 0x100000002.
  index = (uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
  return true;
}

bool PathIdentity(const std::wstring& path, uint64_t& volume, uint64_t& index) {
  // Asks only for attribute access and shares everything, so a file that is in use, such as a
  // loaded module, can normally still be opened.
  HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = FileIdentity(h, volume, index);
  // Closed whether or not the identity could be read.
  CloseHandle(h);
  return ok;
}

class TWinKeyloggerSources : public IKeyloggerSources {
 public:
  bool LoadBases() override {
    // Each refresh builds a new base and frees the previous one, so a reference obtained from
    // Base() must not be kept across this call.
    base_ = std::make_unique<TKeyloggerBase>(BaseFolder);
    if (!base_->LoadBase()) return false;
    // The score reads the neural base of the main signature bases.
    if (Ctx().Antivirus) Ctx().Antivirus->LoadBases();
    return true;
  }
  // Valid only after LoadBases has run, as the pointer is null before that. The model's
  // RefreshList keeps this order.
  const TKeyloggerBase& Base() override { return *base_; }
  void OwnModules(std::vector<TModuleInfo>& list) override { info_.GetModuleList(list, GetCurrentProcessId()); }
  void RunHunter() override { RunKeyloggerHunter(); }
  std::string OwnExe() override {
    return GetModuleFileNameN();
  }
  // The loader's module for the path, without loading; and, where the system names the file
  // mapped at the base, that file against the path's.
  bool SameImage(const std::string& path, uint64_t base) override {
    HMODULE held = nullptr;
    const std::wstring wide = NameToWide(path);
    // The flag leaves the module's reference count alone, so the handle needs no FreeLibrary. A
    // path that is not loaded, or is loaded at another base, fails here.
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, wide.c_str(), &held) ||
        reinterpret_cast<uintptr_t>(held) != base)
      return false;
    // The file really mapped, in the kernel's device form, opened through the global root.
    wchar_t mapped[1024] = {};
    // When the system gives no name for the mapping, the match of path and base above decides
    // alone.
    if (!K32GetMappedFileNameW(GetCurrentProcess(), reinterpret_cast<LPVOID>(static_cast<uintptr_t>(base)), mapped,
                               1024))
      return true;
    uint64_t v1 = 0, i1 = 0, v2 = 0, i2 = 0;
    // The prefix turns a device path such as \Device\HarddiskVolume3\x.dll into one that
    // CreateFileW accepts. If either file cannot be opened the answer is still true, so missing
    // access alone does not list a module.
    if (!PathIdentity(wide, v1, i1) || !PathIdentity(std::wstring(L"\\\\?\\GLOBALROOT") + mapped, v2, i2)) return true;
    // Both parts are needed, because a file index is unique only within its volume.
    return v1 == v2 && i1 == i2;
  }
  IPathEnv& Paths() override { return DefaultPathEnv(); }
  int32_t CheckFile(const std::string& file) override {
    TFileSignCheck* c = Ctx().FileSignCheck;
    return c ? c->CheckFile(file, true) : -1;
  }
  double Probability(const std::string& file) override { return KeyloggerProbability(file, false); }
  bool ScoreProfileLoaded() override {
    return Ctx().Antivirus && !Ctx().Antivirus->GetNeuroText("Keylogger").empty();
  }
  std::string HunterReport(uint64_t base, uint64_t size) override { return KeyloggerHunterReport(base, size); }
  void CopyToQuarantine(const std::string& file, const std::string& reason, const std::string& store) override {
    CopyToInfected(RemovalSettings(), file, reason, store);
  }
  char DecimalSeparator() override {
    char sep[8] = {};
    // The returned length includes the closing zero: "," gives 2, and a failure gives 0. Anything
    // without at least one character falls back to a point, and only the first character of a
    // longer separator is used.
    return GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, sep, sizeof sep) > 1 ? sep[0] : '.';
  }

 private:
  std::unique_ptr<TKeyloggerBase> base_;
  TPSAPIProcessInfo info_;
};

}  // namespace

IKeyloggerSources& PlatformKeyloggerSources() {
  // Lives until the program ends, which keeps the model's reference and the loaded keylogger base
  // valid between openings of the window.
  static TWinKeyloggerSources sources;
  return sources;
}

using namespace forms;

TKeyloggerManager* KeyloggerManagerForm = nullptr;

TKeyloggerManager::TKeyloggerManager(IKeyloggerSources& sources)
    : TManagerForm("KeyloggerManager", "$YTK0394", "t_InjectedDll", 1000, 400), Model(sources) {
  sbRefreshPr->SetHint("$YTK1188");
  sbQuarantineAll->SetHint("$YTK0365");
  for (TSpeedButton* b : {mbEnableItem, mbDisableItem, mbDeleteItem, mbRepairItem}) b->SetVisible(false);
  FinishLayout();
  Grid->Options |= goRowSelect;
  // The reason, the score and the search result are what the window has to say: they show at
  // the opening size.
  static const int kWidths[] = {170, 340, 265, 200};
  for (int i = 0; i < 4; ++i) Grid->SetColWidth(i, kWidths[i]);
  sbRefreshPr->OnClick = [this](TControl&) {
    RefreshList();
    Grid->Invalidate();
  };
  // Used by both the button and the menu item. The path was normalized when the row was added, so
  // it is passed on as stored.
  auto copy = [this]() {
    const int i = CurrentItem();
    if (i < 0 || Model.Items[i].CheckResult == 0) return;
    const std::string file = Model.Items[i].File;
    if (TransMessageDlg(TranslateStr("$YTK0359") + " " + file + " " + TranslateStr("$YTK0090") + " ?", mtConfirmation,
                        mbYesNo, 0) == mrYes)
      Model.Sources.CopyToQuarantine(file, "$YTK0973", "Quarantine");
  };
  sbCopyToQurantine->OnClick = [copy](TControl&) { copy(); };
  N3->OnClick = [copy](TMenuItem&) { copy(); };
  sbQuarantineAll->OnClick = [this](TControl&) {
    if (TransMessageDlg(TranslateStr("$YTK0368"), mtConfirmation, mbYesNo, 0) == mrYes) Model.QuarantineUnknown();
  };
}

// Pairs a column number with the key of a fixed text: column 1 holds reasons, column 2 the two
// texts shown in place of a score. A new reason or score text in the model needs an entry here
// too.
std::vector<std::pair<int, std::string>> TKeyloggerManager::FixedCellTexts() const {
  return {{1, kVerdictOtherHandle}, {1, kVerdictUnknownName}, {1, kVerdictNoFolder}, {1, kVerdictWrongFolder},
          {1, "$YTK0933"},          {2, "$YTK3312"},          {2, "$YTK3313"}};
}

void TKeyloggerManager::RefreshList() {
  THourglass wait;
  // Must come before ListChanged, because the window reads its rows from the model.
  Model.RefreshList();
  ListChanged();
}

bool TKeyloggerManager::Execute() {
  RefreshList();
  // True only when the window was closed with mrOk.
  return ShowModal() == mrOk;
}

std::string TKeyloggerManager::ColumnTitle(int col) const {
  static const char* kTitles[] = {"$YTK1109", "$YTK0581", "$YTK0496", "$YTK0061"};
  return col >= 0 && col < 4 ? kTitles[col] : "";
}

bool ExecuteKeyloggerManager() {
  // A second call while the window is open returns false at once.
  if (KeyloggerManagerForm) return false;
  struct TClear {
    ~TClear() {
      delete KeyloggerManagerForm;
      KeyloggerManagerForm = nullptr;
    }
  } clear;
  KeyloggerManagerForm = new TKeyloggerManager();
  // The result is computed before the local guard is destroyed, so the form still exists while
  // Execute runs and is deleted just afterwards.
  return KeyloggerManagerForm->Execute();
}

}  // namespace ytk
