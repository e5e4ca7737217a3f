// The machine the run resolver asks, as Windows answers: wide calls on the exact names.
#include "engine/autoruns/qRunResolver.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/files/qObjectAccess.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  std::string s;
  if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &path)) && path) s = NameFromWide(path);
  CoTaskMemFree(path);
  return s;
}

class TSystemRunMachine final : public IRunMachine {
 public:
  bool IsFile(const std::string& path) override {
    const std::wstring w = WidePath(path);
    if (w.empty()) return false;
    const DWORD a = GetFileAttributesW(w.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool IsFolder(const std::string& path) override {
    const std::wstring w = WidePath(path);
    if (w.empty()) return false;
    const DWORD a = GetFileAttributesW(w.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::string LongName(const std::string& path) override {
    // Only a name with a "~" can be a short one; the others are asked nothing.
    if (path.find('~') == std::string::npos) return path;
    const std::wstring w = WidePath(path);
    if (w.empty()) return path;
    std::wstring buf(32768, L'\0');
    const DWORD n = GetLongPathNameW(w.c_str(), buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0 || n >= buf.size()) return path;
    buf.resize(n);
    std::string s = NameFromWide(buf);
    if (StartsText("\\\\?\\", s) && !StartsText("\\\\?\\", path)) s = s.substr(4);
    return s;
  }
  bool Variable(const std::string& name, std::string* value) override {
    const std::wstring w = NameToWide(name);
    const DWORD n = GetEnvironmentVariableW(w.c_str(), nullptr, 0);
    if (n == 0) return false;
    std::wstring buf(n, L'\0');
    const DWORD got = GetEnvironmentVariableW(w.c_str(), buf.data(), n);
    if (got == 0 || got >= n) return false;
    buf.resize(got);
    *value = NameFromWide(buf);
    return true;
  }
  std::string WindowsFolder() override {
    wchar_t buf[MAX_PATH + 1] = {};
    const UINT n = GetWindowsDirectoryW(buf, MAX_PATH);
    return n == 0 || n > MAX_PATH ? std::string() : NameFromWide(std::wstring_view(buf, n));
  }
  std::string SystemFolder() override {
    wchar_t buf[MAX_PATH + 1] = {};
    const UINT n = GetSystemDirectoryW(buf, MAX_PATH);
    return n == 0 || n > MAX_PATH ? std::string() : NameFromWide(std::wstring_view(buf, n));
  }
  std::string AppPath(const std::string& name) override {
    return RegReadString(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name, "");
  }
  std::vector<std::string> SearchFolders() override {
    std::string path;
    std::vector<std::string> out;
    if (!Variable("PATH", &path)) return out;
    size_t i = 0;
    while (i <= path.size()) {
      size_t e = path.find(';', i);
      if (e == std::string::npos) e = path.size();
      std::string d = Trim(path.substr(i, e - i));
      if (d.size() > 1 && d.front() == '"' && d.back() == '"') d = d.substr(1, d.size() - 2);
      if (!d.empty()) out.push_back(d);
      i = e + 1;
    }
    return out;
  }
  std::vector<std::string> UserFolders() override {
    TRecordedFolders r = RecordedFolders(WindowsFolder());
    for (REFKNOWNFOLDERID id : {FOLDERID_UserProfiles, FOLDERID_Public, FOLDERID_ProgramData, FOLDERID_Profile,
                                FOLDERID_LocalAppData, FOLDERID_RoamingAppData, FOLDERID_LocalAppDataLow,
                                FOLDERID_Downloads, FOLDERID_Desktop, FOLDERID_Documents}) {
      const std::string f = KnownFolder(id);
      if (!f.empty()) r.User.push_back(f);
    }
    return r.User;
  }
  std::vector<std::string> SystemParts() override {
    TRecordedFolders r = RecordedFolders(WindowsFolder());
    const std::string data = KnownFolder(FOLDERID_ProgramData);
    if (!data.empty()) r.SystemParts.push_back(data + "\\Microsoft");
    return r.SystemParts;
  }
  std::vector<std::string> ClosedFolders() override {
    TRecordedFolders r = RecordedFolders(WindowsFolder());
    for (REFKNOWNFOLDERID id : {FOLDERID_Windows, FOLDERID_System, FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86,
                                FOLDERID_ProgramFilesX64, FOLDERID_ProgramData, FOLDERID_UserProfiles}) {
      const std::string f = KnownFolder(id);
      if (!f.empty()) r.Closed.push_back(f);
    }
    return r.Closed;
  }
  int OpenToUsers(const std::string& path) override {
    const TObjectSecurity s = ReadSecurityForJudgement(path);
    if (s.Read == TObjectSecurity::TRead::kMissing) return 2;
    if (s.Read == TObjectSecurity::TRead::kRead) return OpenToOthers(s) ? 1 : 0;
    // Not read: a volume that keeps no lists (FAT, exFAT) is open to every user.
    std::string root = path.size() >= 3 && path[1] == ':' ? path.substr(0, 3) : std::string();
    DWORD flags = 0;
    if (!root.empty() &&
        GetVolumeInformationW(WidePath(root).c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
        !(flags & FILE_PERSISTENT_ACLS))
      return 1;
    return -1;
  }
};

}  // namespace

IRunMachine& SystemRunMachine() {
  static TSystemRunMachine m;
  return m;
}

}  // namespace ytk
