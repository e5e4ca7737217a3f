// Quarantine by list.
#include "app/quarantine/uQurantineByList.h"

#include <windows.h>

#include <memory>

#include "app/shared/uGUIShared.h"
#include "app/shared/uSmallDialogs.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk::app {

using namespace forms;

namespace {

const char* const kNotFoundText = "$YTK3301";
const char* const kNotStoredText = "$YTK3302";
const char* const kTrustedText = "$YTK0221";

bool IsFile(const std::string& path) {
  const DWORD attr = GetFileAttributesN(path);
  return attr != INVALID_FILE_ATTRIBUTES && !(attr & FILE_ATTRIBUTE_DIRECTORY);
}

// A file that exists but was not stored says why; Quiet leaves a missing file to the caller.
bool Store(const std::string& path, const std::string& reason, std::vector<std::string>& log, bool quiet = false) {
  TQuarantineResult r;
  CopyToInfected(RemovalSettings(), path, reason, kQuarantineFolderName, &r);
  const bool ok = r.Outcome == TQuarantineOutcome::kStored || r.Outcome == TQuarantineOutcome::kAlreadyStored;
  if (ok)
    log.push_back("$YTK1109 " + path + " $YTK0220");
  else if (IsFile(path))
    log.push_back("$YTK1109 " + path + " " + (r.Outcome == TQuarantineOutcome::kTrusted ? kTrustedText : kNotStoredText));
  else if (!quiet)
    log.push_back("$YTK1109 " + path + " " + kNotFoundText);
  return ok;
}

}  // namespace

std::vector<std::string> QuarantineByListLines(const std::vector<std::string>& lines) {
  std::vector<std::string> log{"$YTK0876"};
  for (const std::string& raw : lines) {
    std::string line = Trim(raw);
    std::string reason = "$YTK0224 ($YTK0326)";
    if (const size_t gt = line.find('>'); gt != std::string::npos) {
      reason = "$YTK0224 (" + Trim(line.substr(gt + 1)) + ")";
      line = Trim(line.substr(0, gt));
    }
    if (line.empty()) continue;
    const std::string path = NormalizePath(line);
    if (Trim(path).empty()) continue;
    if (path.find_first_of("*?") != std::string::npos) {
      const std::string folder = NormalizeFolderPath(ExtractFilePath(path));
      WIN32_FIND_DATAW fd;
      HANDLE h = FindFirstFileW(WidePath(path).c_str(), &fd);
      bool matched = false;
      if (h != INVALID_HANDLE_VALUE) {
        do {
          if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
          matched = true;
          Store(folder + NameFromWide(fd.cFileName), reason, log);
        } while (FindNextFileW(h, &fd));
        FindClose(h);
      }
      if (!matched) log.push_back("$YTK1109 " + path + " " + kNotFoundText);
    } else if (path.find(':') != std::string::npos) {
      Store(path, reason, log);
    } else if (!Store(path, reason, log, true)) {
      // A bare name: the Windows folder and the system folder each hold their own copy.
      const std::string inWindows = NormalizeFolderPath(GetWindowsFolder()) + path;
      const std::string inSystem = NormalizeFolderPath(GetSystemFolder()) + path;
      const bool found = IsFile(path) || IsFile(inWindows) || IsFile(inSystem);
      Store(inWindows, reason, log, true);
      Store(inSystem, reason, log, true);
      if (!found) log.push_back("$YTK1109 " + path + " " + kNotFoundText);
    }
  }
  log.push_back("$YTK0875");
  return log;
}

TQurantineByList::TQurantineByList() : TForm(nullptr, "QurantineByList") {
  SetCaption("$YTK0225");
  HelpKeyword = "t_qrsp";
  SetClientSize(560, 420);
  MinWidth = 400;
  MinHeight = 300;
  auto* bottom = new TPanel(this, "pnBottom");
  bottom->BevelOuter = TBevel::None;
  bottom->SetBounds(0, 0, 560, 40);
  bottom->SetAlign(TAlign::Bottom);
  mbStart = new TBitBtn(bottom, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  if (GUIShared) mbStart->SetGlyph(GUIShared->imgStart, 0);
  mbStart->SetHint("$YTK0280");
  mbStart->SetBounds(8, 8, 110, 25);
  mbCancel = new TBitBtn(bottom, "mbCancel", TBitBtnKind::Cancel, "$YTK0266");
  if (GUIShared) mbCancel->SetGlyph(GUIShared->imgCancel, 0);
  mbCancel->SetHint("$YTK0266");
  mbCancel->SetBounds(442, 8, 110, 25);
  mbCancel->SetAnchors(akRight | akTop);
  gbFileList = new TGroupBox(this, "gbFileList", " $YTK1040 ");
  gbFileList->SetBounds(0, 0, 560, 220);
  gbFileList->SetAlign(TAlign::Top);
  mmFileList = new TMemo(gbFileList, "mmFileList", false);
  mmFileList->SetAlign(TAlign::Client);
  gbLog = new TGroupBox(this, "gbLog", " $YTK0868 ");
  gbLog->SetAlign(TAlign::Client);
  mmLog = new TMemo(gbLog, "mmLog", false);
  mmLog->SetReadOnly(true);
  mmLog->SetAlign(TAlign::Client);
  mbStart->OnClick = [this](TControl&) { mbStartClick(); };
  mbCancel->OnClick = [this](TControl&) { SetModalResult(mrCancel); };
  PrepareSmallDialog(*this);
  SetBorderStyle(TBorderStyle::Sizeable);
}

void TQurantineByList::mbStartClick() {
  std::vector<std::string> log = QuarantineByListLines(mmFileList->Lines());
  for (std::string& l : log) l = TranslateStr(l);
  mmLog->Clear();
  mmLog->AddLines(log);
}

void ExecuteQuarantineByList() {
  auto form = std::make_unique<TQurantineByList>();
  form->ShowModal();
}

}  // namespace ytk::app
