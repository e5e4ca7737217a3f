// The control-panel applet list.
#include "investigate/extensions/qCPLExt.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "core/files/qFileChange.h"
#include "core/files/qFileIO.h"
#include "core/files/qNameFile.h"
#include "core/files/qNameStream.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/system/qPathHelpers.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {

namespace fs = std::filesystem;

bool IsPE32File(const std::string& fileName) {
  std::ifstream in(NameStreamPath(fileName), std::ios::binary);
  unsigned char dos[64] = {};
  if (!in.read(reinterpret_cast<char*>(dos), sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const uint32_t at = dos[60] | dos[61] << 8 | dos[62] << 16 | static_cast<uint32_t>(dos[63]) << 24;
  unsigned char pe[6] = {};
  if (at > (1u << 20) || !in.seekg(at) || !in.read(reinterpret_cast<char*>(pe), sizeof pe)) return false;
  return pe[0] == 'P' && pe[1] == 'E' && pe[2] == 0 && pe[3] == 0 && (pe[4] | pe[5] << 8) == 0x14C;
}

bool MoveFileNoReplace(const std::string& from, const std::string& to) {
#ifdef _WIN32
  // Through the applet's own handle into the folder reached as the walk reaches it: a folder
  // swapped for a link on either side moves nothing.
  const TObjectCheck c = MoveAt(from, to);
  LogChangeRefusal("$YTK8420", from, c);
  return c == TObjectCheck::kSame;
#else
  // link fails on a taken name, which a rename would replace.
  if (::link(from.c_str(), to.c_str()) != 0) return false;
  if (::unlink(from.c_str()) != 0) {
    ::unlink(to.c_str());
    return false;
  }
  return true;
#endif
}

TCPLList::TCPLList(TManagerSystem& sys)
    : TExtListOf<TCPLInfo>(sys),
      WindowsFolder(FolderPath(DefaultPathEnv().WindowsFolder())),
      SystemFolder(FolderPath(DefaultPathEnv().SystemFolder())),
      SysWow64Folder(FolderPath(DefaultPathEnv().SysWow64Folder())),
      DeleteFileFn([](const std::string& f) { return ForceDeleteFile(RemovalSettings(), f); }) {}

std::string TCPLList::DisabledFolder() const { return FolderPath(WindowsFolder + "DisabledCPL"); }

void TCPLList::Refresh() {
  Items.clear();
  for (const std::string& f : {WindowsFolder, SystemFolder, SysWow64Folder, DisabledFolder()})
    if (!f.empty()) ScanFolder(f);
}

void TCPLList::ScanFolder(const std::string& folder) {
  const std::string dir = FolderPath(folder);
  auto add = [&](const std::string& name) {
    if (name.size() < 4 || !SameText(name.substr(name.size() - 4), ".cpl")) return;
    TCPLInfo e;
    e.CPLName = name;
    e.FileName = dir + name;
    AddItem(e);
  };
#ifdef _WIN32
  // Listed wide: a panel named outside the ANSI page is still its own file, not a best-fit twin.
  TNameFindData found;
  HANDLE h = FindFirstFileN(dir + "*", found);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    if (!found.IsFolder()) add(found.Name);
  } while (FindNextFileN(h, found));
  FindClose(h);
#else
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fec;
    if (!it->is_directory(fec)) add(it->path().filename().string());
  }
#endif
}

void TCPLList::AddItem(TCPLInfo e) {
  JudgeEntryFile(Sys, e);
  Items.push_back(e);
}

int32_t TCPLList::GetStatus(const TCPLInfo& e) {
  return AnsiLowerCase(e.FileName).find("disabledcpl") != std::string::npos ? 0 : 1;
}

bool TCPLList::SetEnabled(TCPLInfo& e, bool enable) {
  if (GetStatus(e) == (enable ? 1 : 0) || e.FileName.empty()) return false;
  std::string target;
  if (enable) {
    target = !SysWow64Folder.empty() && IsPE32File(e.FileName) ? SysWow64Folder : SystemFolder;
  } else {
    target = DisabledFolder();
    ForceFolders(target);
  }
  const std::string to = target + FileNamePart(e.FileName);
  if (!MoveFileNoReplace(e.FileName, to)) return false;
  e.FileName = to;
  return true;
}

bool TCPLList::Delete(const TCPLInfo& e) { return !e.FileName.empty() && DeleteFileFn && DeleteFileFn(e.FileName); }

void TCPLList::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  THtmlTableLayout t;
  t.Titles = {"$YTK0307", "$YTK0581", "$YTK0852"};
  t.Cells = [this](int32_t i) {
    return "<TD>" + HtmlCellText(Items[i].Descr) + "<TD>" + HtmlCellText(Items[i].LegalCopyright);
  };
  AddManagerHtmlTable(list, *this, onlySuspicious, t, Sys.Facts());
}

void TCPLList::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  ExtProgressAddMax(Count());
  AddManagerXmlSection(list, *this, onlySuspicious, "CPL", [this](int32_t i) {
    const TCPLInfo& e = Items[i];
    return "Enabled=\"" + std::to_string(GetStatus(e)) + "\" " + XmlAttr("Descr", e.Descr) +
           XmlAttr("LegalCopyright", e.LegalCopyright) + FileInfoXmlAttrs(Sys.Facts(), e.FileName, false) + "  ";
  });
  ExtProgressStep(Count());
}

}  // namespace ytk
