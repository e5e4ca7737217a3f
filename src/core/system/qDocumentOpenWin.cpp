// Opening a document for the technician on Windows: the desktop shell of the session through
// its shell dispatch object, else the machine's own class command by its program's full path.
#include <windows.h>

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>

#include <string>

#include "core/files/qNameFile.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qFileNames.h"
#include "core/system/qDocumentOpen.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// The default value (or Value) of a key, as stored: REG_SZ or REG_EXPAND_SZ, never expanded
// here. Empty when the key or value is missing.
std::string ReadKeyText(HKEY root, const std::wstring& path, const wchar_t* value = nullptr) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  std::wstring buf(1024, L'\0');
  std::string out;
  for (int round = 0; round < 4; ++round) {
    DWORD type = 0, bytes = static_cast<DWORD>(buf.size() * sizeof(wchar_t));
    const LONG rc = RegQueryValueExW(key, value, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &bytes);
    if (rc == ERROR_MORE_DATA && bytes < (1u << 20)) {
      buf.assign(bytes / sizeof(wchar_t) + 2, L'\0');
      continue;
    }
    if (rc == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      size_t n = bytes / sizeof(wchar_t);
      while (n > 0 && buf[n - 1] == L'\0') --n;
      out = NameFromWide(std::wstring_view(buf.data(), n));
    }
    break;
  }
  RegCloseKey(key);
  return out;
}

// A file's class is named by its extension's key; a web or mail address's class is its scheme's
// own key.
TFileClassView ReadClassView(HKEY root, const std::string& extension, const std::string& scheme) {
  TFileClassView v;
  const std::wstring classes = L"Software\\Classes\\";
  if (!scheme.empty()) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, (classes + NameToWide(scheme)).c_str(), 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      RegCloseKey(key);
      v.ProgId = scheme;
    }
  } else if (!extension.empty()) {
    v.ProgId = ReadKeyText(root, classes + NameToWide(extension));
  }
  if (v.ProgId.empty()) return v;
  const std::wstring shell = classes + NameToWide(v.ProgId) + L"\\shell";
  v.DefaultVerb = ReadKeyText(root, shell);
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, shell.c_str(), 0, KEY_ENUMERATE_SUB_KEYS, &key) != ERROR_SUCCESS) return v;
  wchar_t name[256];
  for (DWORD i = 0; i < 64; ++i) {
    DWORD n = 256;
    if (RegEnumKeyExW(key, i, name, &n, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    const std::wstring verb(name, n);
    v.Commands.emplace_back(NameFromWide(verb), ReadKeyText(root, shell + L"\\" + verb + L"\\command"));
  }
  RegCloseKey(key);
  return v;
}

// "https" of "https://...", "mailto" of "mailto:..."; empty for a file (a drive letter is one
// character).
std::string AddressScheme(const std::string& document) {
  const size_t colon = document.find(':');
  if (colon == std::string::npos || colon < 2) return {};
  for (size_t i = 0; i < colon; ++i) {
    const char c = document[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && !(i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))) return {};
  }
  return document.substr(0, colon);
}

// The folder a document is opened in: its own; none for an address.
std::string DocumentFolder(const std::string& document) {
  return AddressScheme(document).empty() ? ExtractFilePath(document) : std::string();
}

std::string NoClosingSlash(std::string folder) {
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

template <typename T>
struct ComPtr {
  T* p = nullptr;
  ~ComPtr() {
    if (p) p->Release();
  }
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T** Out() { return &p; }
  void** Void() { return reinterpret_cast<void**>(&p); }
};

// Through the shell dispatch object of the desktop's own window, which lives in the session's
// shell (its Explorer, with the user's rights): with Run false only whether it answers.
bool DesktopShellExecute(const std::string& document, bool run) {
  ComPtr<IShellWindows> windows;
  if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows, windows.Void())))
    return false;
  VARIANT location, empty;
  VariantInit(&location);
  VariantInit(&empty);
  location.vt = VT_I4;
  location.lVal = CSIDL_DESKTOP;
  long hwnd = 0;
  ComPtr<IDispatch> desktop;
  if (windows.p->FindWindowSW(&location, &empty, SWC_DESKTOP, &hwnd, SWFO_NEEDDISPATCH, desktop.Out()) != S_OK ||
      !desktop.p)
    return false;
  ComPtr<IServiceProvider> provider;
  if (FAILED(desktop.p->QueryInterface(IID_IServiceProvider, provider.Void()))) return false;
  ComPtr<IShellBrowser> browser;
  if (FAILED(provider.p->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Void()))) return false;
  ComPtr<IShellView> view;
  if (FAILED(browser.p->QueryActiveShellView(view.Out())) || !view.p) return false;
  ComPtr<IDispatch> background;
  if (FAILED(view.p->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Void()))) return false;
  ComPtr<IShellFolderViewDual> folderView;
  if (FAILED(background.p->QueryInterface(IID_IShellFolderViewDual, folderView.Void()))) return false;
  ComPtr<IDispatch> application;
  if (FAILED(folderView.p->get_Application(application.Out())) || !application.p) return false;
  ComPtr<IShellDispatch2> shell;
  if (FAILED(application.p->QueryInterface(IID_IShellDispatch2, shell.Void()))) return false;
  if (!run) return true;
  BSTR file = SysAllocString(NameToWide(document).c_str());
  const std::wstring folderText = NameToWide(DocumentFolder(document));
  VARIANT args, folder, operation, show;
  VariantInit(&args);
  VariantInit(&folder);
  VariantInit(&operation);
  VariantInit(&show);
  if (!folderText.empty()) {
    folder.vt = VT_BSTR;
    folder.bstrVal = SysAllocString(folderText.c_str());
  }
  show.vt = VT_I4;
  show.lVal = SW_SHOWNORMAL;
  // No verb: the user's own default action, in the user's session and with the user's rights.
  const HRESULT hr = shell.p->ShellExecute(file, args, folder, operation, show);
  VariantClear(&folder);
  SysFreeString(file);
  return SUCCEEDED(hr);
}

bool StartMachineProgram(const TDocumentOpening& how, const std::string& document) {
  std::wstring cmd = NameToWide(how.CommandLine);
  const std::wstring program = NameToWide(how.Program), folder = NameToWide(DocumentFolder(document));
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &si, &pi))
    return false;
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return true;
}

}  // namespace

TDocumentOpenFacts ReadDocumentOpenFacts(const std::string& document) {
  TDocumentOpenFacts f;
  const std::string scheme = AddressScheme(document);
  const std::string name = ExtractFileName(document);
  const size_t dot = name.rfind('.');
  const std::string ext = dot == std::string::npos || !scheme.empty() ? std::string() : name.substr(dot);
  f.Machine = ReadClassView(HKEY_LOCAL_MACHINE, ext, scheme);
  f.User = ReadClassView(HKEY_CURRENT_USER, ext, scheme);
  const std::string windows = NoClosingSlash(GetWindowsFolder());
  f.SystemFolder = GetSystemFolder();
  const std::wstring current = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
  const std::string programFiles = ReadKeyText(HKEY_LOCAL_MACHINE, current, L"ProgramFilesDir");
  f.MachineVariables = {{"SystemRoot", windows},
                        {"WinDir", windows},
                        {"SystemDrive", windows.substr(0, 2)},
                        {"ProgramFiles", programFiles},
                        {"ProgramW6432", programFiles},
                        {"ProgramFiles(x86)", ReadKeyText(HKEY_LOCAL_MACHINE, current, L"ProgramFilesDir (x86)")},
                        {"CommonProgramFiles", ReadKeyText(HKEY_LOCAL_MACHINE, current, L"CommonFilesDir")}};
  for (auto it = f.MachineVariables.begin(); it != f.MachineVariables.end();)
    it = it->second.empty() ? f.MachineVariables.erase(it) : it + 1;
  f.FileExists = [](const std::string& file) {
    const DWORD a = GetFileAttributesN(file);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
  };
  return f;
}

bool OpenDocumentForTechnician(const std::string& document, const std::string& verb) {
  TDocumentOpenFacts facts = ReadDocumentOpenFacts(document);
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  bool opened = false;
  facts.DesktopShell = DesktopShellExecute(document, false);
  TDocumentOpening how = ChooseDocumentOpening(document, verb, facts);
  if (how.Way == TDocumentOpenWay::kDesktopShell) {
    opened = DesktopShellExecute(document, true);
    if (!opened) {
      facts.DesktopShell = false;
      how = ChooseDocumentOpening(document, verb, facts);
    }
  }
  if (how.Way == TDocumentOpenWay::kMachineProgram) {
    opened = StartMachineProgram(how, document);
    if (!opened) how.Reason = "the machine's program did not start: " + how.Program;
  }
  if (SUCCEEDED(com)) CoUninitialize();
  if (!opened) {
    AddToDebugLog("Document not opened: " + how.Reason);
    AddToLog("$YTK7923 " + document, 2);
  }
  return opened;
}

}  // namespace ytk
