// The file and quarantine-search functions on the system's file APIs.
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"
#include "pascal/StdLib.h"

#include <windows.h>

#include <random>
#include <string>
#include <vector>

#include "core/files/qFileNames.h"
#include "core/files/qFileVersionInfo.h"
#include "core/security/qNTSecurity.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/qVirFileList.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {

using pas::HostCall;
using pas::Value;

namespace {

// Folder walks never go deeper: a loop the reparse-point test cannot see still ends.
constexpr int kMaxWalkDepth = 64;

std::string M(const Value& v) { return ExpandFolderMacros(v.AsString()); }
std::string MP(const Value& v) { return NormalizePath(M(v)); }
std::string MF(const Value& v) { return NormalizeFolderPath(M(v)); }
std::string Raw(const Value& v) { return v.AsString(); }

// Error boxes of the system stay off while a name is tried.
struct QuietErrors {
  UINT old = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  ~QuietErrors() { SetErrorMode(old); }
};

template <typename F>
void ForEachEntry(const std::string& pattern, F f) {
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(pattern).c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = NameFromWide(fd.cFileName);
    if (name == "." || name == "..") continue;
    if (!f(name, fd)) break;
  } while (FindNextFileW(h, &fd));
  FindClose(h);
}

bool IsFolder(const WIN32_FIND_DATAW& fd) { return (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
// Junctions and symbolic links are not entered: they may lead back up the tree or out of it.
bool IsLink(const WIN32_FIND_DATAW& fd) { return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

std::string JoinFolder(const std::string& folder, const std::string& name) {
  return !folder.empty() && folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// max(Length, 30) letters "A" to "W".
std::string RandomFolderName(size_t length) {
  static thread_local std::mt19937 gen(std::random_device{}());
  std::uniform_int_distribution<int> letter(0, 22);
  std::string s(std::max<size_t>(length, 30), 'A');
  for (char& ch : s) ch = static_cast<char>('A' + letter(gen));
  return s;
}

int64_t LocalDay(const FILETIME& ft) {
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return 0;
  return ScriptDayNumber(st.wYear, st.wMonth, st.wDay);
}

std::string VersionItem(const std::string& file, int64_t type) {
  TFileVersionInfo info;
  const bool have = ReadFileVersionInfo(file, info);
  return ScriptVersionItem(have ? &info : nullptr, type,
                           [&](const char* name) { return VersionStringValue(info, name); });
}

struct QuarantineSearch {
  std::vector<std::string> masks;
  int32_t sizeMin = 0, sizeMax = 0;
  int64_t dateMin = 0, dateMax = 0;
  std::string copyright, md5, reason;
  int64_t count = 0;
  bool recurse = false;

  bool Accepts(const std::string& file, const std::string& name, const WIN32_FIND_DATAW& fd) const {
    if (!MatchesMaskList(name, masks)) return false;
    const int32_t size = static_cast<int32_t>(fd.nFileSizeLow);
    if (size < sizeMin || (sizeMax != 0 && size > sizeMax)) return false;
    if (!ScriptDatesPass(LocalDay(fd.ftCreationTime), LocalDay(fd.ftLastWriteTime), dateMin, dateMax)) return false;
    if (!copyright.empty()) {
      TFileVersionInfo info;
      if (!ReadFileVersionInfo(file, info)) return false;
      if (AnsiUpperCase(VersionStringValue(info, "LegalCopyright")).find(copyright) == std::string::npos) return false;
    }
    return md5.empty() || GetFileMD5(file) == md5;
  }
  void Search(const std::string& folderIn, int depth) {
    const std::string folder = NormalizeFolderPath(folderIn);
    ForEachEntry(folder + (masks.size() == 1 ? masks[0] : "*.*"), [&](const std::string& name, const WIN32_FIND_DATAW& fd) {
      const std::string file = folder + name;
      if (!IsFolder(fd) && Accepts(file, name, fd)) {
        CopyToInfected(RemovalSettings(), file, "$YTK0981 " + reason, kQuarantineFolderName);
        ++count;  // handed to the copy, whether it could be stored or not
      }
      return true;
    });
    if (!recurse || depth >= kMaxWalkDepth) return;
    ForEachEntry(folder + "*.*", [&](const std::string& name, const WIN32_FIND_DATAW& fd) {
      if (IsFolder(fd) && !IsLink(fd)) Search(folder + name, depth + 1);
      return true;
    });
  }
};

// One folder of DeleteFileMask, held open from its listing to its removal: the entries are the
// ones its handle lists, each acted on only while it is still the object listed, and the folder
// itself is emptied, renamed and removed through that handle, never again by its name.
void DeleteMaskWalk(TYtkUserScript& s, const std::string& folderIn, bool top, const std::vector<std::string>& masks,
                    bool recurse, const std::string& formula, const TFileIdentity* listed, int depth) {
  const std::string folder = NormalizeFolderPath(folderIn);
  IFileSystemApi& fs = Win32FileSystemApi();
  TReached dir;
  TReachAsk ask;
  ask.Access = kFsReadData | (top ? 0 : kFsDelete | kFsWriteAttributes);
  ask.Expected = listed;
  const TObjectCheck check = Reach(fs, NormalizePathNoTrailingSlash(folder), ask, &dir);
  if (check != TObjectCheck::kSame || !dir.Info.IsFolder()) {
    LogChangeRefusal("$YTK8422", NormalizePathNoTrailingSlash(folder), check);
    return;
  }
  std::vector<TFsEntry> entries;
  fs.List(dir.Object, &entries);
  for (const TFsEntry& e : entries) {
    TFileIdentity id;
    id.Volume = dir.Id.Volume;
    id.IndexLow = e.Index;
    id.Known = dir.Id.Known && e.Index != 0;
    // Junctions and symbolic links are not entered: they may lead back up the tree or out of it.
    if (e.IsFolder()) {
      if (recurse && !(e.Attributes & kFsAttrReparsePoint) && depth < kMaxWalkDepth)
        DeleteMaskWalk(s, folder + e.Name, false, masks, recurse, formula, &id, depth + 1);
    } else if (MatchesMaskList(e.Name, masks)) {
      if (formula.empty()) ForceDeleteFile(RemovalSettings(), folder + e.Name, &id);
      else DeleteFileSecure(RemovalSettings(), folder + e.Name, formula, &id);
      s.DeletedFiles.push_back(folder + e.Name);
    }
  }
  if (top) return;
  fs.SetAttributes(dir.Object, 0);
  std::string saved;
  const bool reset = FSResetSecurityKeeping(dir.Path, &saved, &dir.Id);
  std::string now = dir.Path;
  if (AnsiUpperCase(formula).find('Y') != std::string::npos) {
    const std::string random = RandomFolderName(dir.Leaf.size());
    if (fs.Rename(dir.Object, dir.Folder, random, false) == kFsOk) now = JoinFolder(dir.FolderPath, random);
  }
  // As RemoveDirectory: only an empty folder goes, when the handle closes. The list was opened
  // only for the removal: a folder that stays gets its own back.
  if (fs.Delete(dir.Object) != kFsOk && reset) FSRestoreSecurity(now, saved, &dir.Id);
}

}  // namespace

void LibGetCurrentDirectory(TYtkUserScript&, HostCall& c) {
  wchar_t buf[MAX_PATH * 4] = {};
  const DWORD len = GetCurrentDirectoryW(MAX_PATH * 4, buf);
  c.result = Value(NormalizeFolderPath(NameFromWide(std::wstring_view(buf, len < MAX_PATH * 4 ? len : 0))));
}

void LibDirectoryExists(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const DWORD attrs = GetFileAttributesN(MF(a[0]));
  c.result = Value(attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY));
}

void LibFileExists(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  QuietErrors quiet;
  const DWORD attrs = GetFileAttributesN(MP(a[0]));
  c.result = Value(attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY));
}

// The size of the first entry a name (or mask) finds (-1: none).
static void FirstEntry(HostCall& c, bool askExists) {
  auto& a = c.args;
  QuietErrors quiet;
  bool found = false;
  int64_t size = -1;
  ForEachEntry(MP(a[0]), [&](const std::string&, const WIN32_FIND_DATAW& fd) {
    found = true;
    size = static_cast<int32_t>(fd.nFileSizeLow);
    return false;
  });
  if (askExists) c.result = Value(found);
  else c.result = Value(size);
}

// Any entry counts, "." and ".." too: an empty folder's "*" finds its own entry.
void LibFileExistsMask(TYtkUserScript&, HostCall& c) {
  QuietErrors quiet;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(WidePath(MP(c.args[0])).c_str(), &fd);
  if (h != INVALID_HANDLE_VALUE) FindClose(h);
  c.result = Value(h != INVALID_HANDLE_VALUE);
}

void LibGetFileSize(TYtkUserScript&, HostCall& c) { FirstEntry(c, false); }

void LibCalkFileMD5(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(GetFileMD5(MP(a[0])));
}

void LibCalkFileSHA1(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string h = GetFileSHA1(MP(a[0]));
  c.result = Value(h == "x" ? std::string("X") : h);
}

void LibGetFileVersion(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  std::string v;
  try {
    v = VersionItem(M(a[0]), a[1].AsInt());
  } catch (const std::exception&) {
    v.clear();
  }
  c.result = Value(v);
}

// What a shortcut starts, as a command line: its target in quotes, a blank and its arguments;
// empty for a file that is no shortcut. Read as the autorun catalogue reads the Startup folders.
void LibGetLinkCommand(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  std::string target, arguments;
  std::string command;
  if (Win32AutorunSystem().ReadShortcut(MP(a[0]), &target, &arguments) && !target.empty())
    command = "\"" + target + "\"" + (arguments.empty() ? "" : " " + arguments);
  c.result = Value(command);
}

void LibGetAttr(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(static_cast<int64_t>(GetFileAttributesN(M(a[0]))));
}

void LibFolderIsEmpty(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  bool empty = true;
  ForEachEntry(MF(a[0]) + "*.*", [&](const std::string&, const WIN32_FIND_DATAW&) { return empty = false; });
  c.result = Value(empty);
}

void LibGetSystemDisk(TYtkUserScript&, HostCall& c) {
  const std::string w = GetWindowsFolder();
  c.result = Value(w.empty() ? std::string() : w.substr(0, 1));
}

void LibGetDriveType(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(static_cast<int64_t>(GetDriveTypeW(NameToWide(Raw(a[0])).c_str())));
}

void LibNormalDir(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(MF(a[0]));
}

void LibNormalFileName(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(CutCommandArguments(MP(a[0])));
}

void LibExtractFileName(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(ExtractFileName(M(a[0])));
}

void LibExtractFilePath(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(ExtractFilePath(M(a[0])));
}

void LibExtractFileExt(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string name = ExtractFileName(M(a[0]));
  const size_t dot = name.find_last_of('.');
  c.result = Value(dot == std::string::npos ? std::string() : name.substr(dot));
}

const TFileIdentity* ScanFoundIdentity(const std::string& name, const std::string& normalized) {
  if (!Ctx().VirFileList) return nullptr;
  const TFileIdentity* id = Ctx().VirFileList->FoundIdentity(normalized);
  return id ? id : Ctx().VirFileList->FoundIdentity(name);
}

void LibDeleteFile(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  s.ScriptLog("$YTK1081: " + Raw(a[0]));
  const std::string m = M(a[0]), mp = NormalizePath(m);
  const std::string mode = Raw(a[1]);
  // A 64-bit process sees no redirected view: "32", "64" and both name the same file.
  bool ok = false;
  if (mode.find("32") != std::string::npos || mode.find("64") != std::string::npos) {
    // A file the scan found is deleted only while the name still leads to it; any other never
    // through a link. A refused one is not listed for the clean-up or the boot-time cleaner.
    const TFileIdentity* found = ScanFoundIdentity(m, mp);
    const TObjectCheck check = CheckNoFollow(mp, found);
    if (check == TObjectCheck::kLinkOnPath || check == TObjectCheck::kNotSame) {
      LogObjectRefusal("$YTK7800", mp, check);
      c.result = Value(false);
      return;
    }
    ok = ForceDeleteFile(RemovalSettings(), mp, found);
  }
  s.DeletedFiles.push_back(m);
  if (mp != m) s.DeletedFiles.push_back(mp);
  c.result = Value(ok);
}

// CopyFile and RenameFile: the step logged, then the file copied or moved through a handle of the
// object the name leads to without a link (the found one, when the scan found it), never over an
// existing file and never into a folder reached through a link. A copy takes the file's named
// streams along.
static void CopyOrRename(TYtkUserScript& s, HostCall& c, bool copy) {
  auto& a = c.args;
  s.ScriptLog(std::string(copy ? "$YTK0357:" : "$YTK0704:") + Raw(a[0]) + "->" + Raw(a[1]));
  const std::string m = M(a[0]), from = NormalizePath(m), to = MP(a[1]);
  const TFileIdentity* found = ScanFoundIdentity(m, from);
  bool atTarget = false;
  const TObjectCheck check = copy ? CopyFileAt(from, to, found, &atTarget) : MoveAt(from, to, found, false, &atTarget);
  // A name already taken at the target is the plain failure the system's call gives.
  if (!(atTarget && check == TObjectCheck::kNotSame))
    LogChangeRefusal(copy ? "$YTK8421" : "$YTK8420", atTarget ? to : from, check);
  c.result = Value(check == TObjectCheck::kSame);
}

void LibCopyFile(TYtkUserScript& s, HostCall& c) { CopyOrRename(s, c, true); }

void LibRenameFile(TYtkUserScript& s, HostCall& c) { CopyOrRename(s, c, false); }

void LibCreateDirectory(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  TryForceDirectories(MF(a[0]));
}

// Only a folder reached without a link goes, through its own handle; a folder that is itself a
// junction or link goes as the link, what it names untouched.
void LibDeleteDirectory(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string d = NormalizePathNoTrailingSlash(M(a[0]));
  const size_t cut = d.find_last_of('\\');
  const bool wipeName =
      AnsiUpperCase(Raw(a[1])).find('W') != std::string::npos && cut != std::string::npos && cut + 1 < d.size();
  LogChangeRefusal("$YTK8422", d, RemoveFolderAt(d, wipeName ? RandomFolderName(d.size() - cut - 1) : std::string()));
}

void LibSetAttr(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string name = M(a[0]);
  const TObjectCheck check =
      SetAttributesAt(name, static_cast<uint32_t>(a[1].AsInt()), ScanFoundIdentity(name, NormalizePath(name)));
  LogChangeRefusal("$YTK7822", name, check);
  c.result = Value(check == TObjectCheck::kSame);
}

void LibFSResetSecurity(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string name = M(a[0]);
  const TFileIdentity* found = ScanFoundIdentity(name, NormalizePath(name));
  // The attributes first, as the reset's own step; a name that is refused for them is refused
  // for the reset too, and a file with other names in a folder of others keeps both.
  TObjectCheck check = SetAttributesAt(name, 0, found);
  if (check == TObjectCheck::kSame || check == TObjectCheck::kNotOpened || check == TObjectCheck::kMissing) {
    c.result = Value(FSResetSecurity(name, &check, found));
    if (c.result.AsBool()) return;
  }
  LogChangeRefusal("$YTK7807", name, check);
  c.result = Value(false);
}

// The files (or the folders) a mask finds in a folder, into a list.
static void SearchEntries(HostCall& c, bool folders) {
  auto& a = c.args;
  int64_t count = 0;
  if (pas::StringListData* list = pas::StringListOf(a[2])) {
    if (!a[4].AsBool()) list->items.clear();
    const std::string folder = MF(a[0]);
    const bool full = a[3].AsBool();
    ForEachEntry(folder + Raw(a[1]), [&](const std::string& name, const WIN32_FIND_DATAW& fd) {
      if (IsFolder(fd) == folders) {
        list->Add(full ? folder + name : name);
        ++count;
      }
      return true;
    });
  }
  c.result = Value(count);
}

void LibSearchFiles(TYtkUserScript&, HostCall& c) { SearchEntries(c, false); }

void LibSearchFolders(TYtkUserScript&, HostCall& c) { SearchEntries(c, true); }

void LibDeleteFileMask(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  const std::vector<std::string> masks = ScriptMaskList(Raw(a[1]), true);
  if (masks.empty()) {
    c.result = Value(false);
    return;
  }
  const std::string dir = NormalizeFolderPath(Trim(M(a[0])));
  s.ScriptLog("$YTK1081:" + dir + " " + Trim(Raw(a[1])));
  if (!Trim(dir).empty()) DeleteMaskWalk(s, dir, true, masks, a[2].AsBool(), Trim(Raw(a[3])), nullptr, 0);
  c.result = Value(true);
}

void LibDeleteFileSecure(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  const std::string name = M(a[0]);
  c.result = Value(DeleteFileSecure(RemovalSettings(), name, Raw(a[1]), ScanFoundIdentity(name, NormalizePath(name))));
}

void LibQuarantineFileF(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  c.result = Value(static_cast<int64_t>(0));
  if (Trim(Raw(a[0])).empty()) return;
  const std::string folder = NormalizeFolderPath(ExpandFolderMacros(Trim(Raw(a[0]))));
  const DWORD attrs = GetFileAttributesN(folder);
  if (attrs == INVALID_FILE_ATTRIBUTES || !(attrs & FILE_ATTRIBUTE_DIRECTORY)) return;
  QuarantineSearch q;
  q.masks = ScriptMaskList(Raw(a[1]), false);
  if (q.masks.empty()) return;
  q.recurse = a[2].AsBool();
  q.reason = Raw(a[3]);
  q.sizeMin = std::max<int32_t>(0, static_cast<int32_t>(a[4].AsInt()));
  q.sizeMax = std::max<int32_t>(0, static_cast<int32_t>(a[5].AsInt()));
  q.dateMin = ScriptParseDayDate(Raw(a[6]));
  q.dateMax = ScriptParseDayDate(Raw(a[7]));
  q.copyright = AnsiUpperCase(Trim(Raw(a[8])));
  q.md5 = AnsiUpperCase(Trim(Raw(a[9])));
  q.Search(folder, 0);
  c.result = Value(q.count);
}

}  // namespace ytk
