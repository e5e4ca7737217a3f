// The autorun catalogue's view of the real file system: folders, shortcuts through the shell's
// link object, file moves and the system's ini-file functions.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/runtime/qBinding.h"
#include "core/files/qFileChange.h"
#include "core/files/qFileIO.h"
#include "core/files/qNameFile.h"
#include "core/text/qText.h"
#include "core/security/qUserSID.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/removal/qYTKKernelDelete.h"

namespace ytk {

namespace {

// The kernel's name of the key a view opens ("\\REGISTRY\\MACHINE\\SOFTWARE\\WOW6432Node\\..." for
// a key the 32-bit programs have of their own); empty when it cannot be opened or asked.
std::wstring KeyObjectName(const std::string& root, const std::string& key, REGSAM view) {
  using NtQueryKeyFn = LONG(NTAPI*)(HANDLE key, int infoClass, void* info, ULONG length, ULONG* resultLength);
  static const NtQueryKeyFn query = BindProc<NtQueryKeyFn>(GetModuleHandleA("ntdll.dll"), "NtQueryKey");
  const uint64_t base = StrToRootKey(root);
  HKEY h = nullptr;
  if (!query || base == 0 ||
      RegOpenKeyExW(reinterpret_cast<HKEY>(static_cast<uintptr_t>(base)), NameToWide(key).c_str(), 0,
                    KEY_QUERY_VALUE | view, &h) !=
          ERROR_SUCCESS)
    return {};
  constexpr int kKeyNameInformation = 3;
  std::vector<char> buf(4096);
  ULONG got = 0;
  std::wstring name;
  if (query(h, kKeyNameInformation, buf.data(), static_cast<ULONG>(buf.size()), &got) >= 0 && got >= sizeof(ULONG)) {
    ULONG bytes = 0;
    memcpy(&bytes, buf.data(), sizeof bytes);
    bytes = std::min<ULONG>(bytes, static_cast<ULONG>(buf.size() - sizeof(ULONG)));
    name.assign(reinterpret_cast<const wchar_t*>(buf.data() + sizeof(ULONG)), bytes / sizeof(wchar_t));
  }
  RegCloseKey(h);
  return name;
}

// The link object's buffers, as the shell's own dialogs size them.
constexpr int kShortcutChars = 1024;
// Ini texts: the system's functions cut at 64 KiB for some files; this bounds the growing buffer.
constexpr DWORD kMaxIniChars = 1u << 20;

// GetPrivateProfileStringW into a buffer that grows until the answer fits; Section or Key null
// lists names. The texts cross as machine texts (core/text/qText.h), so a value naming a file the
// ANSI page lacks (an ini file the system maps to the registry holds any character) names it.
// False when the text would exceed the bound.
bool ProfileString(const std::string* section, const std::string* key, const std::string& file, std::string* out) {
  // A list answers size - 2 when cut, a value size - 1.
  const DWORD cut = key == nullptr ? 2 : 1;
  const std::wstring wsection = section ? NameToWide(*section) : std::wstring();
  const std::wstring wkey = key ? NameToWide(*key) : std::wstring();
  const std::wstring wfile = NameToWide(file);
  for (DWORD size = 4096; size <= kMaxIniChars; size *= 2) {
    std::wstring buf(size, L'\0');
    DWORD n = GetPrivateProfileStringW(section ? wsection.c_str() : nullptr, key ? wkey.c_str() : nullptr, L"",
                                       buf.data(), size, wfile.c_str());
    if (n + cut < size) {
      buf.resize(n);
      // A list of names comes apart by NULs.
      *out = TextListFromWide(buf);
      return true;
    }
  }
  return false;
}

class Win32System final : public IAutorunSystem {
 public:
  std::vector<std::string> ListFiles(const std::string& folder) override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(WidePath(folder + "*.*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(NameFromWide(fd.cFileName));
    } while (FindNextFileW(h, &fd));
    FindClose(h);
    return names;
  }
  bool FileExists(const std::string& path) override {
    DWORD a = GetFileAttributesN(path);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool DirectoryExists(const std::string& path) override {
    DWORD a = GetFileAttributesN(path);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
  }
  bool ReadShortcut(const std::string& path, std::string* target, std::string* arguments) override {
    // The thread's COM set-up belongs to its owner; initialise only for the length of the call
    // when nobody has.
    HRESULT init = CoInitialize(nullptr);
    bool ok = ReadLink(path, target, arguments);
    if (SUCCEEDED(init)) CoUninitialize();
    return ok;
  }
  bool ForceDirectories(const std::string& folder) override { return ForceFolders(folder); }
  bool MoveFileTo(const std::string& from, const std::string& to) override {
    // A Startup folder is the user's: the item is moved through its own handle, and a link put
    // in the folder's place moves nothing.
    const TObjectCheck c = MoveAt(from, to);
    LogChangeRefusal("$YTK8420", from, c);
    return c == TObjectCheck::kSame;
  }
  bool RemoveFile(const std::string& path) override { return ForceDeleteFile(RemovalSettings(), path); }
  bool IniRead(const std::string& file, const std::string& section, const std::string& key,
               std::string* value) override {
    std::string keys;
    if (!ProfileString(&section, nullptr, file, &keys)) return false;
    bool found = false;
    for (const std::string& k : SplitText(keys, std::string(1, '\0')))
      if (SameText(k, key)) found = true;
    return found && ProfileString(&section, &key, file, value);
  }
  bool IniWrite(const std::string& file, const std::string& section, const std::string& key,
                const std::string& value) override {
    return WritePrivateProfileStringW(NameToWide(section).c_str(), NameToWide(key).c_str(), NameToWide(value).c_str(),
                                      NameToWide(file).c_str()) != 0;
  }
  bool IniDelete(const std::string& file, const std::string& section, const std::string& key) override {
    return WritePrivateProfileStringW(NameToWide(section).c_str(), NameToWide(key).c_str(), nullptr,
                                      NameToWide(file).c_str()) != 0;
  }
  std::string CurrentUserSid() override { return GetCurrentUserSid(); }
  bool KeySharedByBothViews(const std::string& root, const std::string& key) override {
    const std::wstring native = KeyObjectName(root, key, KEY_WOW64_64KEY);
    const std::wstring wow = KeyObjectName(root, key, KEY_WOW64_32KEY);
    if (wow.empty()) return true;
    return !native.empty() && CompareStringOrdinal(native.data(), static_cast<int>(native.size()), wow.data(),
                                                   static_cast<int>(wow.size()), TRUE) == CSTR_EQUAL;
  }

 private:
  static bool ReadLink(const std::string& path, std::string* target, std::string* arguments) {
    IShellLinkW* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void**>(&link))))
      return false;
    IPersistFile* file = nullptr;
    bool ok = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      const std::wstring wide = WidePath(path);
      // No Resolve: that would search the network for a moved target.
      if (!wide.empty() && SUCCEEDED(file->Load(wide.c_str(), STGM_READ))) {
        // The item list names the target in UTF-16; the link's own path text may hold only the
        // ANSI form of a name the page lacks (Wine writes no other).
        wchar_t buf[kShortcutChars] = {};
        LPITEMIDLIST items = nullptr;
        if (SUCCEEDED(link->GetIDList(&items)) && items != nullptr) {
          if (!SHGetPathFromIDListW(items, buf)) buf[0] = L'\0';
          CoTaskMemFree(items);
        }
        if (buf[0] == L'\0') link->GetPath(buf, kShortcutChars, nullptr, SLGP_UNCPRIORITY);
        buf[kShortcutChars - 1] = L'\0';
        // A name as the link holds it: a blank at its end is part of the file it names.
        *target = NameFromWide(buf);
        wchar_t args[kShortcutChars] = {};
        link->GetArguments(args, kShortcutChars);
        args[kShortcutChars - 1] = L'\0';
        *arguments = TextFromWide(args);
        ok = true;
      }
      file->Release();
    }
    link->Release();
    return ok;
  }
};

}  // namespace

IAutorunSystem& Win32AutorunSystem() {
  static Win32System sys;
  return sys;
}

}  // namespace ytk
