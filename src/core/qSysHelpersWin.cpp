// String resources of other modules and the computer's domain, through the system.
#include <windows.h>

#include <lm.h>
#include <shlwapi.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include "core/qBinding.h"
#include "core/qPathHelpers.h"
#include "core/qSysHelpers.h"
#include "core/qText.h"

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
  if (HMODULE h = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {
    std::vector<char> buf(kMaxResourceChars + 1);
    int n = LoadStringA(h, resId, buf.data(), kMaxResourceChars);
    if (n > 0) result = Trim(std::string(buf.data(), static_cast<size_t>(n)));
    FreeLibrary(h);
  }
  if (!result.empty()) return result;
  // Since Vista the strings of system modules live in language (.mui) files beside them; the
  // indirect-string loader finds them there.
  std::string ref = "@" + file + ",-" + std::to_string(resId);
  std::wstring wref = AnsiToWide(ref);
  std::vector<wchar_t> out(kMaxResourceChars + 1);
  if (SHLoadIndirectString(wref.data(), out.data(), static_cast<UINT>(out.size()), nullptr) != S_OK) return {};
  return Trim(WideToAnsi(out.data()));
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
      name = WideToAnsi(reinterpret_cast<WKSTA_INFO_100*>(buf)->wki100_langroup);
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
    const std::wstring wide = AnsiToWide(text);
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
