// Catalogue and Authenticode checks through wintrust.dll, bound at first use.
#include "core/files/qNameFile.h"
#include "core/security/wintrust.h"

#include <windows.h>
// clang-format off
#include <wintrust.h>
#include <mscat.h>
#include <softpub.h>
// clang-format on

#include <atomic>
#include <mutex>
#include <vector>

#include "core/runtime/qBinding.h"
#include "core/text/qHex.h"
#include "core/text/qText.h"

namespace ytk {

int32_t WinTrustLevel = 1;

namespace {

using AcquireContextFn = BOOL(WINAPI*)(HCATADMIN*, const GUID*, DWORD);
using AcquireContext2Fn = BOOL(WINAPI*)(HCATADMIN*, const GUID*, PCWSTR, PCCERT_STRONG_SIGN_PARA, DWORD);
using ReleaseContextFn = BOOL(WINAPI*)(HCATADMIN, DWORD);
using CalcHashFn = BOOL(WINAPI*)(HANDLE, DWORD*, BYTE*, DWORD);
using CalcHash2Fn = BOOL(WINAPI*)(HCATADMIN, HANDLE, DWORD*, BYTE*, DWORD);
using EnumCatalogFn = HCATINFO(WINAPI*)(HCATADMIN, BYTE*, DWORD, DWORD, HCATINFO*);
using CatalogInfoFn = BOOL(WINAPI*)(HCATINFO, CATALOG_INFO*, DWORD);
using ReleaseCatalogFn = BOOL(WINAPI*)(HCATADMIN, HCATINFO, DWORD);
using VerifyTrustFn = LONG(WINAPI*)(HWND, GUID*, LPVOID);

struct Api {
  HMODULE lib = nullptr;
  AcquireContextFn acquire = nullptr;
  AcquireContext2Fn acquire2 = nullptr;  // SHA-256 catalogues of Windows 8 and later
  ReleaseContextFn release = nullptr;
  CalcHashFn calcHash = nullptr;
  CalcHash2Fn calcHash2 = nullptr;
  EnumCatalogFn enumCatalog = nullptr;
  CatalogInfoFn catalogInfo = nullptr;
  ReleaseCatalogFn releaseCatalog = nullptr;
  VerifyTrustFn verify = nullptr;
  bool complete = false;
};

std::atomic<uint64_t> g_verifyCalls{0};

const Api& TrustApi() {
  static Api api;
  static std::once_flag once;
  std::call_once(once, [] {
    api.lib = LoadSystemLibrary("wintrust.dll");
    if (!api.lib) return;
    api.acquire = BindProc<AcquireContextFn>(api.lib, "CryptCATAdminAcquireContext");
    api.acquire2 = BindProc<AcquireContext2Fn>(api.lib, "CryptCATAdminAcquireContext2");
    api.release = BindProc<ReleaseContextFn>(api.lib, "CryptCATAdminReleaseContext");
    api.calcHash = BindProc<CalcHashFn>(api.lib, "CryptCATAdminCalcHashFromFileHandle");
    api.calcHash2 = BindProc<CalcHash2Fn>(api.lib, "CryptCATAdminCalcHashFromFileHandle2");
    api.enumCatalog = BindProc<EnumCatalogFn>(api.lib, "CryptCATAdminEnumCatalogFromHash");
    api.catalogInfo = BindProc<CatalogInfoFn>(api.lib, "CryptCATCatalogInfoFromContext");
    api.releaseCatalog = BindProc<ReleaseCatalogFn>(api.lib, "CryptCATAdminReleaseCatalogContext");
    api.verify = BindProc<VerifyTrustFn>(api.lib, "WinVerifyTrust");
    api.complete = api.acquire && api.release && api.calcHash && api.enumCatalog && api.catalogInfo &&
                   api.releaseCatalog && api.verify;
  });
  return api;
}

LONG Verify(const Api& api, WINTRUST_DATA& data) {
  GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
  ++g_verifyCalls;
  return api.verify(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
}

// The file's catalogue hash with the context it was computed for; false when it cannot be.
bool HashFile(const Api& api, const std::string& fileName, HANDLE given, HCATADMIN* admin, std::vector<BYTE>& hash) {
  *admin = nullptr;
  bool sha256 = false;
  if (api.acquire2 && api.calcHash2) sha256 = api.acquire2(admin, nullptr, L"SHA256", nullptr, 0);
  if (!sha256 && !api.acquire(admin, nullptr, 0)) return false;
  HANDLE f = given ? given
                   : CreateFileN(fileName, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL);
  if (f == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER start{};
  if (given) SetFilePointerEx(f, start, nullptr, FILE_BEGIN);
  DWORD size = 256;
  hash.assign(size, 0);
  const bool ok = sha256 ? api.calcHash2(*admin, f, &size, hash.data(), 0) != 0
                         : api.calcHash(f, &size, hash.data(), 0) != 0;
  if (!given) CloseHandle(f);
  if (ok && size <= 256) {
    hash.resize(size);
  } else {
    hash.clear();
  }
  return true;
}

}  // namespace

bool WinTrustAvailable() { return TrustApi().complete; }

uint64_t WinVerifyTrustCallCount() { return g_verifyCalls.load(); }

bool CheckFileInCatalog(const std::string& fileName, int32_t level, void* handle) {
  if (level == -1) level = WinTrustLevel;
  if (level <= 0 || !WinTrustAvailable()) return false;
  const HANDLE given = handle == INVALID_HANDLE_VALUE ? nullptr : static_cast<HANDLE>(handle);
  BY_HANDLE_FILE_INFORMATION info{};
  const DWORD attrs = !given                                     ? GetFileAttributesN(fileName)
                      : GetFileInformationByHandle(given, &info) ? info.dwFileAttributes
                                                                 : INVALID_FILE_ATTRIBUTES;
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_DIRECTORY)) return false;
  const Api& api = TrustApi();
  HCATADMIN admin = nullptr;
  std::vector<BYTE> hash;
  const bool opened = HashFile(api, fileName, given, &admin, hash);
  bool result = false;
  HCATINFO catalog = nullptr;
  if (opened) {
    const std::string hexTag = BytesToHex(hash.data(), hash.size());
    const std::wstring tag(hexTag.begin(), hexTag.end());
    if (!hash.empty()) catalog = api.enumCatalog(admin, hash.data(), static_cast<DWORD>(hash.size()), 0, nullptr);
    const std::wstring wideName = WidePath(fileName);
    if (level == 1) {
      result = catalog != nullptr;
    } else if (catalog) {
      CATALOG_INFO info = {};
      info.cbStruct = sizeof info;
      if (api.catalogInfo(catalog, &info, 0)) {
        WINTRUST_CATALOG_INFO member = {};
        member.cbStruct = sizeof member;
        member.pcwszCatalogFilePath = info.wszCatalogFile;
        member.pcwszMemberTag = tag.c_str();
        member.pcwszMemberFilePath = wideName.c_str();
        member.hMemberFile = given;
        WINTRUST_DATA data = {};
        data.cbStruct = sizeof data;
        data.dwUIChoice = WTD_UI_NONE;
        data.fdwRevocationChecks = WTD_REVOKE_NONE;
        data.dwUnionChoice = WTD_CHOICE_CATALOG;
        data.pCatalog = &member;
        result = Verify(api, data) == 0;
      }
    } else {
      WINTRUST_FILE_INFO file = {};
      file.cbStruct = sizeof file;
      file.pcwszFilePath = wideName.c_str();
      file.hFile = given;
      WINTRUST_DATA data = {};
      data.cbStruct = sizeof data;
      data.dwUIChoice = WTD_UI_NONE;
      data.fdwRevocationChecks = WTD_REVOKE_NONE;
      data.dwUnionChoice = WTD_CHOICE_FILE;
      data.pFile = &file;
      result = Verify(api, data) == 0;
    }
  }
  if (admin) {
    if (catalog) api.releaseCatalog(admin, catalog, 0);
    api.release(admin, 0);
  }
  return result;
}

}  // namespace ytk
