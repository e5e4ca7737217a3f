// The service control manager side of the service manager.
#include <windows.h>

#include <vector>

#include "core/runtime/qBinding.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qServices.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

// A configuration is a header plus four texts; far beyond any real one.
constexpr DWORD kMaxConfigBytes = 64 * 1024;

class ScHandle {
 public:
  explicit ScHandle(SC_HANDLE h) : h_(h) {}
  ~ScHandle() {
    if (h_ != nullptr) ::CloseServiceHandle(h_);
  }
  ScHandle(const ScHandle&) = delete;
  ScHandle& operator=(const ScHandle&) = delete;
  SC_HANDLE Get() const { return h_; }

 private:
  SC_HANDLE h_;
};

// The service of that name text, with every right; null when it cannot be opened. The manager's
// handle may be closed at once: the service's handle stays valid on its own.
SC_HANDLE OpenNamedService(const std::string& name) {
  ScHandle scm(::OpenSCManagerW(nullptr, nullptr, GENERIC_READ));
  if (scm.Get() == nullptr) return nullptr;
  return ::OpenServiceW(scm.Get(), NameToWide(name).c_str(), SERVICE_ALL_ACCESS);
}

}  // namespace

TServiceManager::TServiceManager()
    : ApiBound(BindServiceControlApi()), registry_(DefaultRegistryApi()), loader_(&LoadStringFromModule) {}

void TServiceManager::LoadFromSCM(int kind, int state) {
  Services.clear();
  if (!ApiBound) return;
  ScHandle scm(pOpenSCManagerW(nullptr, nullptr, GENERIC_READ));
  if (scm.Get() == nullptr) return;
  const DWORD states[] = {SERVICE_ACTIVE, SERVICE_INACTIVE, SERVICE_STATE_ALL};
  const DWORD st = states[(state >= 0 && state <= 2) ? state : 2];
  DWORD resume = 0;
  for (;;) {
    DWORD needed = 0, returned = 0;
    std::vector<uint64_t> buf(8 * 1024);  // 64 KiB per round; the rest follows by resume handle
    const BOOL ok = pEnumServicesStatusW(scm.Get(), ServiceKindMask(kind), st,
                                             reinterpret_cast<LPENUM_SERVICE_STATUSW>(buf.data()),
                                             static_cast<DWORD>(buf.size() * 8), &needed, &returned,
                                             &resume);
    const DWORD err = ok ? 0 : GetLastError();
    if (!ok && err != ERROR_MORE_DATA) break;
    const auto* e = reinterpret_cast<const ENUM_SERVICE_STATUSW*>(buf.data());
    for (DWORD i = 0; i < returned; ++i) {
      TServiceInfo s;
      // The service is opened, stopped and deleted by this name: exact, never a best-fit twin.
      s.Name = NameFromWide(e[i].lpServiceName);
      s.DisplayName = TextFromWide(e[i].lpDisplayName ? std::wstring_view(e[i].lpDisplayName) : std::wstring_view());
      s.CurrentState = e[i].ServiceStatus.dwCurrentState;
      s.ServiceType = static_cast<int32_t>(e[i].ServiceStatus.dwServiceType);
      s.StateText = ServiceStateText(s.CurrentState);
      ScHandle svc(pOpenServiceW(scm.Get(), e[i].lpServiceName, SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
      DWORD size = 0;
      if (svc.Get() != nullptr) pQueryServiceConfigW(svc.Get(), nullptr, 0, &size);
      if (size > 0 && size <= kMaxConfigBytes) {
        std::vector<uint64_t> cfgBuf((size + 7) / 8);
        auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(cfgBuf.data());
        if (pQueryServiceConfigW(svc.Get(), cfg, static_cast<DWORD>(cfgBuf.size() * 8), &size)) {
          // The image path is a command that names a file: a text of the machine, read whole.
          std::string image = cfg->lpBinaryPathName ? TextFromWide(cfg->lpBinaryPathName) : std::string();
          if (Trim(image).empty()) {
            image = s.Name;
            if (image.find('.') == std::string::npos) image += ".sys";
          }
          s.ImagePath = ResolveFileFromCommand(image, kind == 1 ? ".sys" : ".exe");
          s.Group = cfg->lpLoadOrderGroup ? NameFromWide(cfg->lpLoadOrderGroup) : std::string();
          s.Dependencies = cfg->lpDependencies ? NameFromWide(cfg->lpDependencies) : std::string();
          s.CheckResult = -1;
        }
      }
      Services.push_back(std::move(s));
    }
    if (ok || returned == 0) break;
  }
}

bool TServiceManager::ControlService(const std::string& name, uint32_t code) {
  if (!ApiBound) return false;
  ScHandle svc(OpenNamedService(name));
  if (svc.Get() == nullptr) return false;
  SERVICE_STATUS status{};
  return ::ControlService(svc.Get(), code, &status) != 0;
}

bool TServiceManager::StopService(const std::string& name) {
  if (!ApiBound) return false;
  ScHandle svc(OpenNamedService(name));
  if (svc.Get() == nullptr) return false;
  SERVICE_STATUS status{};
  if (::ControlService(svc.Get(), SERVICE_CONTROL_STOP, &status)) return true;
  // A service that was not running counts as stopped; a refused stop does not.
  return GetLastError() == ERROR_SERVICE_NOT_ACTIVE;
}

bool TServiceManager::StartService(const std::string& name) {
  if (!ApiBound) return false;
  ScHandle svc(OpenNamedService(name));
  if (svc.Get() == nullptr) return false;
  return ::StartServiceW(svc.Get(), 0, nullptr) != 0;
}

bool TServiceManager::DeleteService(const std::string& name) {
  if (!ApiBound) return false;
  ScHandle svc(OpenNamedService(name));
  if (svc.Get() == nullptr) return false;
  return ::DeleteService(svc.Get()) != 0;
}

}  // namespace ytk
