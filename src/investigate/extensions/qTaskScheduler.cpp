// The scheduled task list.
#include "investigate/extensions/qTaskScheduler.h"

#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>
#endif

#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qxml.h"
#include "engine/removal/qYTKKernel.h"
#include "investigate/frame/qHTMLTemplate.h"

namespace ytk {

namespace {

std::string Hex8(int32_t code) {
  char b[16];
  std::snprintf(b, sizeof b, "%08X", static_cast<uint32_t>(code));
  return b;
}

std::string GetChildText(const TXMLToken* element, const std::string& child) {
  const TXMLToken* c = element ? element->Children.FindByName(child) : nullptr;
  return c ? c->GetText() : std::string();
}

// A task file's text for the markup parser: a character the page lacks as its name form, whose
// '<' is written kFormMark so the parser does not take it for a tag (a U+0001 of the file is
// itself written as a form). FormsOfMarkup gives the texts read from it their forms back, so a
// command naming a file outside the page names exactly that file.
constexpr char kFormMark = '\x01';

std::string MarkupNameText(std::u16string_view wide) {
  std::string out;
  size_t from = 0;
  auto flush = [&](size_t to) {
    std::string piece = NameFromUtf16(wide.substr(from, to - from));
    for (char& c : piece)
      if (c == '<') c = kFormMark;
    out += piece;
  };
  for (size_t i = 0; i < wide.size(); ++i) {
    if (wide[i] != u'<' && wide[i] != u'\x01') continue;
    flush(i);
    out += wide[i] == u'<' ? "<" : std::string(1, kFormMark) + "U+0001>";
    from = i + 1;
  }
  flush(wide.size());
  return out;
}

std::string FormsOfMarkup(std::string text) {
  for (char& c : text)
    if (c == kFormMark) c = '<';
  return text;
}

}  // namespace

std::string TaskErrorText(int32_t code) {
  // Message keys: the page shows the state in the report's language.
  switch (static_cast<uint32_t>(code)) {
    case 0x00041300: return "$YTK7710";
    case 0x00041301: return "$YTK7711";
    case 0x00041302: return "$YTK7712";
    case 0x00041303: return "$YTK7713";
    case 0x00041304: return "$YTK7714";
    case 0x00041305: return "$YTK7715";
    case 0x00041306: return "$YTK7716";
    case 0x00041307: return "$YTK7717";
    case 0x00041308: return "$YTK7718";
    case 0x80041309: return "$YTK7719";
    case 0x8004130A: return "$YTK7720";
    case 0x8004130B: return "$YTK7721";
    case 0x8004130C: return "$YTK7722";
    case 0x8004130D: return "$YTK7723";
    case 0x8004130E: return "$YTK7724";
    case 0x8004130F: return "$YTK7725";
    case 0x80041310: return "$YTK7726";
    case 0x80041311: return "$YTK7727";
    case 0x80041312: return "$YTK7728";
    case 0x80041313: return "$YTK7729";
    case 0x80041314: return "$YTK7730";
    case 0x80041315: return "$YTK7731";
    case 0x8007000E: return "$YTK7732";
    case 0x80070057: return "$YTK7733";
    default: return {};
  }
}

TTaskSchedulerJobs::TTaskSchedulerJobs(TParserAR& parser, std::unique_ptr<TTaskSchedulerApi> api, TManagerSystem& sys)
    : TExtListOf<TTaskSchedulerJob>(sys),
      TasksFolder(FolderPath(FolderPath(DefaultPathEnv().SystemFolder()) + "Tasks")),
      JobsFolder(FolderPath(FolderPath(DefaultPathEnv().WindowsFolder()) + "Tasks")),
      DeleteFileFn([](const std::string& f) { return ForceDeleteFile(RemovalSettings(), f); }),
      Parser(parser),
      Api(api ? std::move(api) : PlatformTaskSchedulerApi()) {}

void TTaskSchedulerJobs::Refresh() {
  AddToDebugLog("RefresTaskSchedulerJobsList 0");
  Items.clear();
  AddToDebugLog("RefresTaskSchedulerJobsList V1");
  ReadV1Jobs();
  ReadV2Tasks();
  AddToDebugLog("RefresTaskSchedulerJobsList End");
}

int32_t TTaskSchedulerJobs::InitScheduler() {
  if (!Api || Api->HasScheduler()) return 0;
  AddToDebugLog("$YTK0182 ....");
  const int32_t hr = Api->CreateScheduler();
  AddToDebugLog("$YTK0181");
  if (hr < 0) AddToDebugLog("$YTK0003 " + Hex8(hr));
  return hr;
}

void TTaskSchedulerJobs::ReadV1Jobs() {
  if (!Api) return;
  try {
    const uint32_t started = Api->StartScheduler();
    AddToDebugLog(started != 0 ? "$YTK0029 = " + Hex8(static_cast<int32_t>(started)) : std::string("$YTK0030"));
    if (InitScheduler() != 0) return;
    std::vector<std::string> names;
    const int32_t hr = Api->EnumJobs(names);
    if (hr < 0) {
      AddToDebugLog("$YTK0025:" + Hex8(hr));
      return;
    }
    for (const std::string& name : names) {
      TV1JobFacts facts;
      const int32_t a = Api->ActivateJob(name, facts);
      if (a < 0) {
        AddToDebugLog("$YTK0653 =" + Hex8(a));
        return;
      }
      TTaskSchedulerJob e;
      e.JobKind = 0;
      e.JobName = name;
      e.FileName = facts.Application;
      e.Parameters = facts.Parameters;
      e.Status = facts.Status;
      AddJob(e);
    }
  } catch (const std::exception& ex) {
    AddToDebugLog(std::string("$YTK0630: ") + ex.what());
  }
}

void TTaskSchedulerJobs::ReadV2Tasks() {
  // One pass: this 64-bit program sees the real tasks folder, no redirected twin.
  if (!TasksFolder.empty()) ScanTaskFolder(TasksFolder);
}

void ListTaskFiles(const std::string& folder, std::vector<std::string>& out, int depth) {
  if (depth > kMaxTaskFolderDepth) return;
  const std::string dir = FolderPath(folder);
  std::vector<std::string> files, folders;
#ifdef _WIN32
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(dir + "*.*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string n = NameFromWide(fd.cFileName);
    if (n == "." || n == "..") continue;
    // A junction or link can lead back up the tree.
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) continue;
    (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY ? folders : files).push_back(n);
  } while (FindNextFileW(h, &fd));
  FindClose(h);
#else
  std::error_code ec;
  for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    const auto st = it->symlink_status(sec);
    if (sec || std::filesystem::is_symlink(st)) continue;
    const std::string n = it->path().filename().string();
    (std::filesystem::is_directory(st) ? folders : files).push_back(n);
  }
#endif
  for (const std::string& f : folders) ListTaskFiles(dir + f, out, depth + 1);
  for (const std::string& f : files) out.push_back(dir + f);
}

std::vector<TTaskAction> ReadTaskFileActions(const std::string& path) {
  std::vector<TTaskAction> out;
  try {
    std::string bytes;
    if (!ReadFileCapped(path, kMaxTaskFileBytes, bytes)) return out;
    if (bytes.size() < 2 || static_cast<uint8_t>(bytes[0]) != 0xFF || static_cast<uint8_t>(bytes[1]) != 0xFE)
      return out;
    std::u16string wide((bytes.size() - 2) / 2, u'\0');
    for (size_t i = 0; i < wide.size(); ++i)
      wide[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 + 2 * i]) |
                                      static_cast<uint8_t>(bytes[3 + 2 * i]) << 8);
    const std::string ansi = MarkupNameText(wide);
    // Line breaks as CR LF throughout, as a string list writes them.
    std::string text;
    text.reserve(ansi.size());
    for (size_t i = 0; i < ansi.size(); ++i) {
      if (ansi[i] == '\r') {
        if (i + 1 < ansi.size() && ansi[i + 1] == '\n') ++i;
        text += "\r\n";
      } else if (ansi[i] == '\n') {
        text += "\r\n";
      } else {
        text += ansi[i];
      }
    }
    TXMLParser xml;
    xml.Parse(text);
    const TXMLToken* task = xml.Root() ? xml.Root()->Children.FindByName("Task") : nullptr;
    const TXMLToken* actions = task ? task->Children.FindByName("Actions") : nullptr;
    if (!actions) return out;
    const TXMLToken* settings = task->Children.FindByName("Settings");
    const bool enabled = !SameText(Trim(GetChildText(settings, "Enabled")), "false");
    for (int32_t i = 0; i < actions->Children.Count(); ++i) {
      const TXMLToken* a = actions->Children.GetItem(i);
      if (!a || AnsiUpperCase(Trim(a->Name)) != "EXEC") continue;
      out.push_back({FormsOfMarkup(GetChildText(a, "Command")), FormsOfMarkup(GetChildText(a, "Arguments")), enabled});
    }
  } catch (const std::exception& ex) {
    AddToDebugLog("Task file not read: " + path + ": " + ex.what());
    out.clear();
  }
  return out;
}

std::string TaskActionCommand(const TTaskAction& a) {
  // A part that is not there adds no blank: a command line never starts or ends with one we made.
  std::string cmd = Trim(a.Command);
  const std::string args = Trim(a.Arguments);
  if (!args.empty()) cmd += (cmd.empty() ? "" : " ") + args;
  return cmd;
}

void TTaskSchedulerJobs::ScanTaskFolder(const std::string& folder, int depth) {
  std::vector<std::string> files;
  ListTaskFiles(folder, files, depth);
  for (const std::string& f : files) {
    // The folder form of the platform: a backslash under Windows, a slash natively.
    const size_t slash = f.find_last_of("\\/");
    ReadTaskXmlFile(f.substr(0, slash + 1), f.substr(slash + 1));
  }
}

void TTaskSchedulerJobs::ReadTaskXmlFile(const std::string& folder, const std::string& name) {
  try {
    for (const TTaskAction& a : ReadTaskFileActions(folder + name)) {
      TTaskSchedulerJob e;
      e.FileName = a.Command;
      e.Parameters = a.Arguments;
      e.JobName = name;
      e.TaskFolder = folder;
      e.Status = 0;
      e.JobKind = 2;
      e.Enabled = a.Enabled;
      AddJob(e);
    }
  } catch (const std::exception& ex) {
    AddToDebugLog("Task file not read: " + folder + name + ": " + ex.what());
  }
}

void TTaskSchedulerJobs::AddJob(const TTaskSchedulerJob& entry) {
  // A part that is not there adds no blank: a command line never starts or ends with one we made.
  std::string cmd = entry.FileName;
  if (!entry.Parameters.empty()) cmd += (cmd.empty() ? "" : " ") + entry.Parameters;
  Parser.ParseCommandLine(cmd, true);
  const std::vector<TParserARResult> files = Parser.Results;
  if (files.empty()) {
    TTaskSchedulerJob e = entry;
    e.FileName = e.FullCmd = cmd;
    ExtProgressAddMax(1);
    e.CheckResult = Sys.CheckFile(cmd);
    ExtProgressStep(1);
    Sys.VersionTexts(e.FileName, e.Descr, e.LegalCopyright);
    Items.push_back(e);
    return;
  }
  for (const TParserARResult& f : files) {
    TTaskSchedulerJob e = entry;
    e.FileName = f.Text;
    ExtProgressAddMax(1);
    e.CheckResult = f.Number != 0 ? f.Number : Sys.CheckFile(f.Text);
    e.FullCmd = cmd;
    ExtProgressStep(1);
    Sys.VersionTexts(e.FileName, e.Descr, e.LegalCopyright);
    Items.push_back(e);
  }
}

bool TTaskSchedulerJobs::DeleteJob(const TTaskSchedulerJob& e) {
  if (e.JobName.empty()) return false;
  if (e.JobKind < 2) return Api && Api->HasScheduler() && Api->DeleteJob(e.JobName);
  return DeleteFileFn && DeleteFileFn(e.TaskFolder + e.JobName);
}

int32_t TTaskSchedulerJobs::GetStatus(const TTaskSchedulerJob& e) {
  if (e.JobKind < 2) return static_cast<uint32_t>(e.Status) == 0x00041302u ? 0 : 1;
  return e.Enabled ? 1 : 0;
}

std::string TTaskSchedulerJobs::JobFile(const TTaskSchedulerJob& e) const {
  if (!e.TaskFolder.empty()) return FolderPath(e.TaskFolder) + e.JobName;
  return (e.JobKind < 2 ? JobsFolder : TasksFolder) + e.JobName;
}

void TTaskSchedulerJobs::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK0260", "$YTK0382", "$YTK0581", "$YTK0852", "$YTK0883", "$YTK0351"};
  t.RowColour = [this](int32_t i) -> std::string {
    const int32_t c = Items[i].CheckResult;
    return c == 0 ? HtmlColorTrusted : c == 3 ? HtmlColorWarning : HtmlColorNormal;
  };
  t.FileCell = [this](int32_t i) {
    return HtmlEscape(Items[i].FileName) + HTMLFileActionLinks(Items[i].FileName, nullptr, "32");
  };
  t.Cells = [this](int32_t i) {
    const TTaskSchedulerJob& e = Items[i];
    // The job file lies in the native view: this 64-bit program deletes it as "32" says.
    return "<TD>" + HtmlCellText(e.JobName) + HTMLDeleteFileLink(JobFile(e), "32") + "<TD>" +
           HtmlCellText(TranslateStr(TaskErrorText(e.Status))) + "<TD>" + HtmlCellText(e.Descr) + "<TD>" +
           HtmlCellText(e.LegalCopyright) + "<TD>" + HtmlCellText(e.TaskFolder) + "<TD>" + HtmlCellText(e.FullCmd);
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

void TTaskSchedulerJobs::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  list.push_back(" <TaskScheduler>");
  ExtProgressAddMax(Count());
  for (const TTaskSchedulerJob& e : Items) {
    ExtProgressStep(1);
    if (onlySuspicious && e.CheckResult == 0) continue;
    auto attr = [](const std::string& n, const std::string& v) { return " " + n + "=\"" + XmlEscape(v) + "\""; };
    list.push_back("  <ITEM" + attr("File", e.FileName) + attr("JobName", e.JobName) +
                   attr("Status", std::to_string(e.Status)) + attr("CheckResult", std::to_string(e.CheckResult)) +
                   attr("Enabled", std::to_string(GetStatus(e))) + attr("Descr", e.Descr) +
                   attr("LegalCopyright", e.LegalCopyright) + attr("SHPath", e.TaskFolder) +
                   attr("FullCmd", e.FullCmd) + " " + FileInfoXmlAttrs(Sys.Facts(), e.FileName, false) + "  />");
  }
  list.push_back(" </TaskScheduler>");
}

#ifndef _WIN32
uint32_t StartTaskScheduler() { return 1060; }  // ERROR_SERVICE_DOES_NOT_EXIST

std::unique_ptr<TTaskSchedulerApi> PlatformTaskSchedulerApi() { return nullptr; }
#endif

}  // namespace ytk
