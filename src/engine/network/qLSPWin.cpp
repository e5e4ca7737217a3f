// The Winsock catalogue's platform on Windows: ws2_32 bound by name, and version texts.
#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstring>

#include "core/runtime/qBinding.h"
#include "core/files/qFileVersionInfo.h"
#include "core/text/qText.h"
#include "engine/network/qLSP.h"
#include "engine/report/qReportFileFacts.h"

namespace ytk {

namespace {

// The providers' records and their identifier texts share the caller's buffer; this holds a
// few dozen providers. A machine with more gets the size Winsock asks for, up to the limit.
constexpr DWORD kNameSpaceBufferBytes = 6432;
constexpr DWORD kMaxNameSpaceBufferBytes = 1 << 20;

using EnumNameSpaceProvidersAFn = INT(WSAAPI*)(LPDWORD, LPWSANAMESPACE_INFOA);

class Win32LSPPlatform final : public ILSPPlatform {
 public:
  Win32LSPPlatform() {
    lib_ = LoadSystemLibrary("ws2_32.dll");
    if (!lib_) return;
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    enumNameSpaceProviders_ = BindProc<EnumNameSpaceProvidersAFn>(lib_, "WSAEnumNameSpaceProvidersA");
    removeServiceClass_ = GetProcAddress(lib_, "WSARemoveServiceClass");
    deinstallProvider_ = GetProcAddress(lib_, "WSCDeinstallProvider");
    enumProtocols_ = GetProcAddress(lib_, "WSAEnumProtocolsA");
    unInstallNameSpace_ = GetProcAddress(lib_, "WSCUnInstallNameSpace");
    enableNSProvider_ = GetProcAddress(lib_, "WSCEnableNSProvider");
  }
  ~Win32LSPPlatform() override {
    if (started_) WSACleanup();
    if (lib_) FreeLibrary(lib_);
  }
  Win32LSPPlatform(const Win32LSPPlatform&) = delete;
  Win32LSPPlatform& operator=(const Win32LSPPlatform&) = delete;

  TFileFactsSource& FileFacts() override { return PlatformFileFacts(); }

  bool EnumNameSpaceProviders(std::vector<TLSPApiNameSpace>* out) override {
    out->clear();
    if (!enumNameSpaceProviders_) return false;
    DWORD size = kNameSpaceBufferBytes;
    std::vector<unsigned char> buf;
    INT n = SOCKET_ERROR;
    for (int attempt = 0; attempt < 2; ++attempt) {
      buf.assign(size, 0);
      DWORD len = size;
      n = enumNameSpaceProviders_(&len, reinterpret_cast<LPWSANAMESPACE_INFOA>(buf.data()));
      if (n != SOCKET_ERROR || WSAGetLastError() != WSAEFAULT || len <= size || len > kMaxNameSpaceBufferBytes) break;
      size = len;
    }
    if (n == SOCKET_ERROR || n < 0) return false;
    // The records are the SDK's x64 layout, followed by their texts within the same buffer.
    const size_t count = std::min(static_cast<size_t>(n), buf.size() / sizeof(WSANAMESPACE_INFOA));
    const auto* info = reinterpret_cast<const WSANAMESPACE_INFOA*>(buf.data());
    const char* end = reinterpret_cast<const char*>(buf.data()) + buf.size();
    for (size_t i = 0; i < count; ++i) {
      TLSPApiNameSpace a;
      std::memcpy(a.ProviderId.data(), &info[i].NSProviderId, a.ProviderId.size());
      a.NameSpace = info[i].dwNameSpace;
      a.Active = info[i].fActive != 0;
      a.Version = info[i].dwVersion;
      const char* id = info[i].lpszIdentifier;
      if (id >= reinterpret_cast<const char*>(buf.data()) && id < end) a.Identifier.assign(id, strnlen(id, end - id));
      out->push_back(std::move(a));
    }
    return true;
  }

  bool ReadVersionTexts(const std::string& fileName, std::string* description, std::string* copyright) override {
    TFileVersionInfo info;
    if (!ReadFileVersionInfo(fileName, info)) return false;
    *description = Trim(VersionStringValue(info, "FileDescription"));
    *copyright = Trim(VersionStringValue(info, "LegalCopyright"));
    return true;
  }

 private:
  HMODULE lib_ = nullptr;
  bool started_ = false;
  EnumNameSpaceProvidersAFn enumNameSpaceProviders_ = nullptr;
  // Bound with the enumerator for the providers window; the catalogue itself is changed only
  // through the registry.
  FARPROC removeServiceClass_ = nullptr;
  FARPROC deinstallProvider_ = nullptr;
  FARPROC enumProtocols_ = nullptr;
  FARPROC unInstallNameSpace_ = nullptr;
  FARPROC enableNSProvider_ = nullptr;
};

}  // namespace

std::unique_ptr<ILSPPlatform> MakeLSPPlatform() { return std::make_unique<Win32LSPPlatform>(); }

}  // namespace ytk
