// The system-check report's host on Windows: the machine's facts, the managers, the wizards.
#include <windows.h>

#include "core/files/qFileChange.h"
#include "core/files/qFileIO.h"
#include "core/files/qFileNames.h"
#include "core/files/qNameFile.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/system/qPathHelpers.h"
#include "engine/removal/qYTKKernel.h"
#include "engine/rules/qScriptRuns.h"
#include "forms/Application.h"
#include "forms/FormHelp.h"
#include "investigate/frame/qManagerForm.h"
#include "investigate/syscheck/uSysCheck.h"

namespace ytk {

namespace {

struct TOsVersionW {
  ULONG Size, Major, Minor, Build, Platform;
  WCHAR CSDVersion[128];
};

// RtlGetVersion tells the truth where GetVersionEx answers for a program without a
// compatibility manifest.
void ReadVersion(TSysCheckMachine& m) {
  TOsVersionW v{};
  v.Size = sizeof v;
  using Fn = LONG(WINAPI*)(TOsVersionW*);
  HMODULE nt = GetModuleHandleA("ntdll.dll");
  Fn f = nt ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(nt, "RtlGetVersion"))) : nullptr;
  if (!f || f(&v) != 0) return;
  m.MajorVersion = v.Major;
  m.MinorVersion = v.Minor;
  m.BuildNumber = v.Build;
  m.IsNT = v.Platform == VER_PLATFORM_WIN32_NT;
  m.CSDVersion = TextFromWide(v.CSDVersion);
}

std::string Env(const wchar_t* name) {
  wchar_t buf[1024];
  const DWORD n = GetEnvironmentVariableW(name, buf, 1024);
  // The profile folder is a name: kept whole when the page lacks a character of it.
  return n > 0 && n < 1024 ? TextFromWide(std::wstring_view(buf, n)) : std::string();
}

TSysCheckMachine ReadMachine() {
  TSysCheckMachine m;
  SYSTEMTIME t;
  GetLocalTime(&t);
  m.LogDate = FormatReportDateTime(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
  m.WinDir = GetWindowsFolder();
  if (!m.WinDir.empty() && m.WinDir.back() != '\\') m.WinDir += '\\';
  ReadVersion(m);
  TRegistry r;
  r.SetRootKey(kHkeyLocalMachine);
  try {
    if (r.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion")) m.ProductName = r.ReadString("ProductName");
    if (r.OpenKeyReadOnly("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore") &&
        r.ValueExists("DisableSR"))
      m.IsSRDisabled = r.ReadInteger("DisableSR") == 1;
  } catch (const ERegistryException&) {
  }
  m.BootMode = GetSystemMetrics(SM_CLEANBOOT);
  m.ProfileDir = Env(L"USERPROFILE");
  m.Session = Env(L"SESSIONNAME");
  m.Domain = GetDomainName();
  m.Is64BitWindows = true;  // a 64-bit program runs only there
  m.IsAdmin = IsUserAdmin();
  m.CompHash = GetComputerHash();
  if (SysCheckSaveIPToLog) m.IP = GetComputerIP();
  m.AnsiCodePage = GetACP();
  return m;
}

}  // namespace

TSysCheckHost PlatformSysCheckHost() {
  TSysCheckHost h;
  h.Machine = ReadMachine;
  h.NewSection = NewReportSection;
  h.RunWizard = [](const std::string& db, const THostCommandHandler& commands, const TSetupTextHandler& setup) {
    // Fix level 0 runs every Fix: the report's bases change nothing and offer their cure lines
    // (logged and reported as offered); a repair a base may make passes the backup gate first.
    ExecuteWizard(db, 3, 0, commands, setup, true, -1);
  };
  h.ProcessMessages = [] { forms::Application().ProcessMessages(); };
  h.WriteFile = [](const std::string& f, const std::string& bytes) { return WriteFileReplacing(f, bytes); };
  h.RemoveFile = [](const std::string& f) { DeleteFileAt(f); };
  return h;
}

}  // namespace ytk

// ---- The dialog ----
#include "core/runtime/qTranslate.h"
#include "core/runtime/qThreadContext.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

using namespace forms;

TSysCheck* SysCheckForm = nullptr;

namespace {

struct TBoxRow {
  const char* Name;
  const char* Caption;
  bool TSysCheckOptions::*Field;
  bool Option;  // in the options group
};

const TBoxRow kBoxes[] = {
    {"cbProcess", "$YTK0287", &TSysCheckOptions::Process, false},
    {"cbProcessLib", "$YTK0075", &TSysCheckOptions::ProcessLib, false},
    {"cbService", "$YTK1002", &TSysCheckOptions::Service, false},
    {"cbKernelModules", "$YTK0430", &TSysCheckOptions::KernelModules, false},
    {"cbAutorun", "$YTK0038", &TSysCheckOptions::Autorun, false},
    {"cbSPI", "$YTK0464", &TSysCheckOptions::SPI, false},
    {"cbOpenPorts", "$YTK0785", &TSysCheckOptions::OpenPorts, false},
    {"cbIEExt", "$YTK0431", &TSysCheckOptions::IEExt, false},
    {"cbExplorerExt", "$YTK0434", &TSysCheckOptions::ExplorerExt, false},
    {"cbPrintExt", "$YTK0436", &TSysCheckOptions::PrintExt, false},
    {"cbTaskScheduler", "$YTK0261", &TSysCheckOptions::TaskScheduler, false},
    {"cbHosts", "$YTK0270", &TSysCheckOptions::Hosts, false},
    {"cbProtocols", "$YTK0872", &TSysCheckOptions::Protocols, false},
    {"cbDPF", "$YTK0389 (DPF)", &TSysCheckOptions::DPF, false},
    {"cbCPL", "$YTK0067", &TSysCheckOptions::CPL, false},
    {"cbAS", "$YTK0800", &TSysCheckOptions::AS, false},
    {"cbExtCheck", "$YTK0901", &TSysCheckOptions::ExtCheck, false},
    {"cbShare", "$YTK0562", &TSysCheckOptions::Share, false},
    {"cbNetDiag", "$YTK1813", &TSysCheckOptions::NetDiag, false},
    {"cbHideGoodFiles", "$YTK0314", &TSysCheckOptions::HideGoodFiles, true},
    {"cbAddLastLog", "$YTK0219", &TSysCheckOptions::AddLastLog, true},
    {"cbZipArchive", "$YTK1023", &TSysCheckOptions::ZipArchive, true},
    {"cbAddScript", "$YTK0215", &TSysCheckOptions::AddScript, true},
    {"cbXMLRep", "$YTK1022", &TSysCheckOptions::XMLRep, true},
};

}  // namespace

TSysCheck::TSysCheck() : TForm(nullptr, "SysCheck") {
  SetCaption("$YTK0870");
  HelpKeyword = "System_Analysis";
  KeyPreview = true;
  SetBorderStyle(TBorderStyle::Dialog);
  SetClientSize(580, 516);
  Position = TFormPosition::ScreenCenter;
  auto* sections = new TGroupBox(this, "GroupBox1", " $YTK1008 ");
  sections->SetBounds(8, 8, 564, 334);
  auto* options = new TGroupBox(this, "GroupBox2", " $YTK0695 ");
  options->SetBounds(8, 348, 564, 100);
  const TSysCheckOptions defaults;
  int s = 0, o = 0;
  for (const TBoxRow& r : kBoxes) {
    TGroupBox* parent = r.Option ? options : sections;
    int& n = r.Option ? o : s;
    auto* b = new TCheckBox(parent, r.Name, r.Caption);
    const int rows = r.Option ? 3 : 10;
    b->SetBounds(10 + (n / rows) * 280, 20 + (n % rows) * 27, 270, 20);
    b->SetChecked(defaults.*r.Field);
    Boxes.push_back({b, r.Field});
    ++n;
  }
  cbProcessMode = new TComboBox(sections, "cbProcessMode");
  cbProcessMode->SetBounds(10, 296, 270, 22);
  cbProcessMode->SetItems({TranslateStr("$YTK1034"), TranslateStr("$YTK1039")});
  cbProcessMode->SetItemIndex(1);
  cbServiceMode = new TComboBox(sections, "cbServiceMode");
  cbServiceMode->SetBounds(290, 296, 264, 22);
  cbServiceMode->SetItems({TranslateStr("$YTK1066"), TranslateStr("$YTK0155")});
  cbServiceMode->SetItemIndex(0);
  mbStart = new TBitBtn(this, "mbStart", TBitBtnKind::Custom, "$YTK0882");
  mbStart->SetBounds(8, 478, 120, 30);
  mbStart->SetHint("$YTK0280");
  mbCancel = new TBitBtn(this, "mbCancel", TBitBtnKind::Cancel, "$YTK0266");
  mbCancel->SetBounds(452, 478, 120, 30);
  SetRunPicture(mbStart, SharedPictures().Start);
  SetRunPicture(mbCancel, SharedPictures().Cancel);
  ProgressBar = new TProgressBar(this, "ProgressBar");
  ProgressBar->SetBounds(8, 454, 564, 16);
  SaveDialog = new TSaveDialog(this, "SaveDialog");
  SaveDialog->DefaultExt = "htm";
  SaveDialog->Filter = "$YTK0015";
  SaveDialog->Title = "$YTK3305";
  mbStart->OnClick = [this](TControl&) { mbStartClick(); };
  mbCancel->OnClick = [this](TControl&) { SetModalResult(mrCancel); };
  HelpOnF1(*this);
  TranslateForm(*this);
}

TSysCheckOptions TSysCheck::Options() const {
  TSysCheckOptions o;
  for (const auto& [box, field] : Boxes) o.*field = box->Checked();
  o.ProcessMode = cbProcessMode->ItemIndex();
  o.ServiceMode = cbServiceMode->ItemIndex();
  return o;
}

void TSysCheck::mbStartClick() {
  ThreadCtx().StopFlag = 0;
  SaveDialog->FileName = "ytk_sysinfo.htm";
  if (!SaveDialog->Execute() || SaveDialog->FileName.empty()) return;
  TSysCheckHost& host = SysCheckHost();
  auto saved = host.ProgressBar;
  host.ProgressBar = [this](int32_t pos, int32_t max) {
    ProgressBar->SetRange(0, max);
    ProgressBar->SetPosition(pos);
  };
  const TSysCheckOptions o = Options();
  bool written = false;
  try {
    written = WriteSysCheckReport(o, SaveDialog->FileName, o.AddScript, settings_, commands_);
  } catch (...) {
    host.ProgressBar = saved;
    throw;
  }
  host.ProgressBar = saved;
  // After a stop the file at that name, if any, is an older page.
  if (written) OpenReport(SaveDialog->FileName, true);
}

bool TSysCheck::Execute(const TSetupTextHandler& settings, const THostCommandHandler& commands) {
  settings_ = settings;
  commands_ = commands;
  return ShowModal() == mrOk;
}

bool ShowSysCheckDialog(const TSetupTextHandler& settings, const THostCommandHandler& commands) {
  // One dialog at a time: a second open while the first pumps messages is refused.
  if (SysCheckForm) return false;
  bool r = false;
  try {
    SysCheckForm = new TSysCheck();
    r = SysCheckForm->Execute(settings, commands);
  } catch (...) {
    delete SysCheckForm;
    SysCheckForm = nullptr;
    throw;
  }
  delete SysCheckForm;
  SysCheckForm = nullptr;
  return r;
}

}  // namespace ytk
