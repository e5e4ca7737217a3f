// String resources of other modules, the computer's domain, the clipboard and the Registry
// Editor, through the system.
#include <windows.h>

#include <commctrl.h>
#include <lm.h>
#include <shellapi.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "core/files/qFileNames.h"
#include "core/runtime/qBinding.h"
#include "core/files/qNameFile.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// A resource string is read with room for this many characters.
constexpr int kMaxResourceChars = 2048;

}  // namespace

std::string LoadStringFromModule(const std::string& fileText, int id) {
  std::string file = ResolveFileFromCommand(fileText, ".dll");
  if (file.empty()) return {};
  const UINT resId = static_cast<UINT>(std::llabs(static_cast<long long>(id)));
  std::string result;
  if (HMODULE h = LoadLibraryExW(WidePath(file).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    // A module's texts (a service's description, a display name) whole, and a "<U+XXXX>" they
    // spell out stays literal.
    std::vector<wchar_t> buf(kMaxResourceChars + 1);
    int n = LoadStringW(h, resId, buf.data(), kMaxResourceChars);
    if (n > 0) result = Trim(TextFromWide(std::wstring_view(buf.data(), static_cast<size_t>(n))));
    FreeLibrary(h);
  }
  if (!result.empty()) return result;
  // Since Vista the strings of system modules live in language (.mui) files beside them; the
  // indirect-string loader finds them there.
  std::wstring wref = L"@" + NameToWide(file) + L",-" + std::to_wstring(resId);
  std::vector<wchar_t> out(kMaxResourceChars + 1);
  if (SHLoadIndirectString(wref.data(), out.data(), static_cast<UINT>(out.size()), nullptr) != S_OK) return {};
  return Trim(TextFromWide(out.data()));
}

std::string GetDomainName() {
  HMODULE lib = LoadSystemLibrary("NETAPI32.DLL");
  if (!lib) return {};
  using GetInfoFn = NET_API_STATUS(WINAPI*)(LPWSTR, DWORD, LPBYTE*);
  using FreeFn = NET_API_STATUS(WINAPI*)(LPVOID);
  auto getInfo = BindProc<GetInfoFn>(lib, "NetWkstaGetInfo");
  auto freeBuf = BindProc<FreeFn>(lib, "NetApiBufferFree");
  std::string name;
  if (getInfo && freeBuf) {
    LPBYTE buf = nullptr;
    if (getInfo(nullptr, 100, &buf) == NERR_Success && buf) {
      name = NameFromWide(reinterpret_cast<WKSTA_INFO_100*>(buf)->wki100_langroup);
      freeBuf(buf);
    }
  }
  FreeLibrary(lib);
  return name;
}

namespace {

// Places a copy of Bytes as Format; the clipboard owns the memory once this succeeds.
bool PutClipboard(UINT format, const void* bytes, size_t size) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!mem) return false;
  void* p = GlobalLock(mem);
  if (!p) {
    GlobalFree(mem);
    return false;
  }
  memcpy(p, bytes, size);
  GlobalUnlock(mem);
  if (!SetClipboardData(format, mem)) {
    GlobalFree(mem);
    return false;
  }
  return true;
}

}  // namespace

bool CopyTextToClipboard(const std::string& text) {
  // The clipboard needs an owner window for the data to be set after emptying it.
  HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  if (!owner) return false;
  bool ok = false;
  if (OpenClipboard(owner)) {
    ok = EmptyClipboard() != 0;
    // The program's text with its names: each "<U+XXXX>" form is pasted as its character.
    const std::wstring wide = NameToWide(text);
    // The locale tells readers which code page the 8-bit text is in: the one in use.
    LCID locale = GetACP() == 1251 ? MAKELCID(MAKELANGID(LANG_RUSSIAN, SUBLANG_DEFAULT), SORT_DEFAULT)
                                   : GetUserDefaultLCID();
    ok = ok && PutClipboard(CF_UNICODETEXT, wide.data(), (wcslen(wide.data()) + 1) * sizeof(wchar_t));
    ok = ok && PutClipboard(CF_TEXT, text.c_str(), text.size() + 1);
    ok = ok && PutClipboard(CF_LOCALE, &locale, sizeof locale);
    CloseClipboard();
  }
  DestroyWindow(owner);
  return ok;
}

}  // namespace ytk

// ---- the Registry Editor driven through its own tree and list ----------------------------

namespace ytk {

namespace {

// The editor's tree and list belong to another process: their item structures and texts are
// passed through a page of that process's memory.
class TRemotePage {
 public:
  static constexpr size_t kSize = 4096;
  explicit TRemotePage(HWND window) {
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE | PROCESS_QUERY_INFORMATION,
                           FALSE, GetWindowProcessId(window));
    if (!process_) return;
    // Item structures differ between a 32-bit editor and this process: such an editor is left alone.
    BOOL wow64 = FALSE;
    if (IsWow64Process(process_, &wow64) && wow64) return;
    base_ = static_cast<char*>(VirtualAllocEx(process_, nullptr, kSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~TRemotePage() {
    if (base_) VirtualFreeEx(process_, base_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  TRemotePage(const TRemotePage&) = delete;
  TRemotePage& operator=(const TRemotePage&) = delete;
  bool Usable() const { return base_ != nullptr; }
  char* At(size_t offset) const { return base_ + offset; }
  bool Write(size_t offset, const void* bytes, size_t size) {
    SIZE_T done = 0;
    return offset <= kSize && size <= kSize - offset &&
           WriteProcessMemory(process_, base_ + offset, bytes, size, &done) && done == size;
  }
  bool Read(size_t offset, void* bytes, size_t size) {
    SIZE_T done = 0;
    return offset <= kSize && size <= kSize - offset &&
           ReadProcessMemory(process_, base_ + offset, bytes, size, &done) && done == size;
  }

 private:
  HANDLE process_ = nullptr;
  char* base_ = nullptr;
};

// The structure sits at the page's start, the text after it.
constexpr size_t kTextOffset = 1024;
constexpr size_t kMaxTextChars = TRemotePage::kSize - kTextOffset;
// A hung editor does not hang this program: each message waits this long at most.
constexpr UINT kMessageWaitMs = 3000;
// How long a started editor may take to show its window, and the editor to fill its list after
// a key is selected (the editor may refresh the list a moment later).
constexpr DWORD kEditorStartMs = 10000;
constexpr DWORD kListFillMs = 2000;

LRESULT Send(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutA(window, msg, wp, lp, SMTO_ABORTIFHUNG, kMessageWaitMs, &result)) return 0;
  return static_cast<LRESULT>(result);
}

std::string TreeItemText(HWND tree, TRemotePage& page, HTREEITEM item) {
  TVITEMA tv{};
  tv.mask = TVIF_TEXT | TVIF_HANDLE;
  tv.hItem = item;
  tv.pszText = page.At(kTextOffset);
  tv.cchTextMax = static_cast<int>(kMaxTextChars);
  char text[kMaxTextChars] = {};
  if (!page.Write(kTextOffset, text, 1) || !page.Write(0, &tv, sizeof tv) ||
      !Send(tree, TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(page.At(0))) || !page.Read(kTextOffset, text, kMaxTextChars))
    return {};
  text[kMaxTextChars - 1] = 0;
  return text;
}

HTREEITEM TreeChildNamed(HWND tree, TRemotePage& page, HTREEITEM first, const std::string& name) {
  for (HTREEITEM it = first; it;
       it = reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(it))))
    if (SameText(TreeItemText(tree, page, it), name)) return it;
  return nullptr;
}

HTREEITEM FirstChild(HWND tree, HTREEITEM item) {
  // Expanding makes the editor read the key's subkeys into the tree.
  Send(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  return reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
}

// The tree's item of the key, the path's first part a root key name; null when a part is missing.
HTREEITEM FindKeyItem(HWND tree, TRemotePage& page, const std::vector<std::string>& parts) {
  HTREEITEM root = reinterpret_cast<HTREEITEM>(Send(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  if (!root || parts.empty()) return nullptr;
  // The root keys hang below one "Computer" item, or stand at the top themselves.
  HTREEITEM item = TreeChildNamed(tree, page, root, parts[0]);
  if (!item) item = TreeChildNamed(tree, page, FirstChild(tree, root), parts[0]);
  for (size_t i = 1; item && i < parts.size(); ++i) item = TreeChildNamed(tree, page, FirstChild(tree, item), parts[i]);
  return item;
}

std::string ListItemText(HWND list, TRemotePage& page, int index) {
  LVITEMA lv{};
  lv.iSubItem = 0;
  lv.pszText = page.At(kTextOffset);
  lv.cchTextMax = static_cast<int>(kMaxTextChars);
  char text[kMaxTextChars] = {};
  if (!page.Write(kTextOffset, text, 1) || !page.Write(0, &lv, sizeof lv)) return {};
  const LRESULT n = Send(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(page.At(0)));
  if (n <= 0 || !page.Read(kTextOffset, text, kMaxTextChars)) return {};
  text[kMaxTextChars - 1] = 0;
  return text;
}

HWND FindRegeditWindow() { return FindWindowA("RegEdit_RegEdit", nullptr); }

}  // namespace

std::string RegeditValueText(int index) {
  HWND editor = FindRegeditWindow();
  HWND list = editor ? FindDescendantWindow(editor, "SysListView32") : nullptr;
  if (!list) return {};
  TRemotePage page(list);
  return page.Usable() ? ListItemText(list, page, index) : std::string();
}

bool OpenRegeditAt(bool startIfNeeded, const std::string& keyPath, const std::string& valueName) {
  std::vector<std::string> parts;
  for (const std::string& p : SplitText(keyPath, "\\"))
    if (!p.empty()) parts.push_back(p);
  if (parts.empty()) return false;
  if (const RootKey root = StrToRootKey(parts[0])) parts[0] = RootKeyToStr(root);
  HWND editor = FindRegeditWindow();
  if (!editor) {
    if (!startIfNeeded) return false;
    SHELLEXECUTEINFOW run{};
    run.cbSize = sizeof run;
    run.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    const std::wstring program = NameToWide(NormalizeFolderPath(GetWindowsFolder()) + "regedit.exe");
    run.lpFile = program.c_str();
    run.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&run)) return false;
    const DWORD started = GetTickCount();
    if (run.hProcess) WaitForInputIdle(run.hProcess, kEditorStartMs);
    while (!(editor = FindRegeditWindow()) && GetTickCount() - started < kEditorStartMs) {
      if (run.hProcess && WaitForSingleObject(run.hProcess, 50) == WAIT_OBJECT_0) break;
      if (!run.hProcess) Sleep(50);
    }
    if (run.hProcess) CloseHandle(run.hProcess);
    if (!editor) return false;
  }
  if (IsIconic(editor)) ShowWindow(editor, SW_RESTORE);
  SetForegroundWindow(editor);
  HWND tree = FindDescendantWindow(editor, "SysTreeView32");
  if (!tree) return false;
  TRemotePage page(tree);
  if (!page.Usable()) return false;
  HTREEITEM item = FindKeyItem(tree, page, parts);
  if (!item) return false;
  Send(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  Send(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
  if (valueName.empty()) return true;
  HWND list = FindDescendantWindow(editor, "SysListView32");
  if (!list) return false;
  const DWORD selected = GetTickCount();
  do {
    const int count = static_cast<int>(Send(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
      if (!SameText(ListItemText(list, page, i), valueName)) continue;
      LVITEMA state{};
      state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
      if (!page.Write(0, &state, sizeof state)) return false;
      Send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(page.At(0)));
      state.state = LVIS_SELECTED | LVIS_FOCUSED;
      if (!page.Write(0, &state, sizeof state)) return false;
      Send(list, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(page.At(0)));
      Send(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(i), FALSE);
      return true;
    }
    Sleep(50);
  } while (GetTickCount() - selected < kListFillMs);
  return false;
}

}  // namespace ytk
