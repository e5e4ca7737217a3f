// String resources of other modules and the computer's domain, through the system.
#include <windows.h>

#include <lm.h>
#include <shlwapi.h>

#include <cstdlib>
#include <vector>

#include "core/qPathHelpers.h"
#include "core/qSysHelpers.h"
#include "core/qText.h"

namespace ytk {

namespace {

// A resource string is read with room for this many characters.
constexpr int kMaxResourceChars = 2048;

std::string WideToAnsi(const wchar_t* w) {
  if (!w || !*w) return {};
  int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
  if (n <= 1) return {};
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_ACP, 0, w, -1, s.data(), n, nullptr, nullptr);
  s.resize(static_cast<size_t>(n - 1));
  return s;
}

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
  std::vector<wchar_t> wref(ref.size() + 1);
  int wn = MultiByteToWideChar(CP_ACP, 0, ref.c_str(), -1, wref.data(), static_cast<int>(wref.size()));
  if (wn <= 0) return {};
  std::vector<wchar_t> out(kMaxResourceChars + 1);
  if (SHLoadIndirectString(wref.data(), out.data(), static_cast<UINT>(out.size()), nullptr) != S_OK) return {};
  return Trim(WideToAnsi(out.data()));
}

std::string GetDomainName() {
  HMODULE lib = LoadLibraryA("NETAPI32.DLL");
  if (!lib) return {};
  using GetInfoFn = NET_API_STATUS(WINAPI*)(LPWSTR, DWORD, LPBYTE*);
  using FreeFn = NET_API_STATUS(WINAPI*)(LPVOID);
  auto getInfo = reinterpret_cast<GetInfoFn>(reinterpret_cast<void*>(GetProcAddress(lib, "NetWkstaGetInfo")));
  auto freeBuf = reinterpret_cast<FreeFn>(reinterpret_cast<void*>(GetProcAddress(lib, "NetApiBufferFree")));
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

}  // namespace ytk
