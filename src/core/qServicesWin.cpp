// The service control manager side of the service manager.
#include <windows.h>

#include <vector>

#include "core/qBinding.h"
#include "core/qPathHelpers.h"
#include "core/qServices.h"
#include "core/qSysHelpers.h"
#include "core/qText.h"

namespace ytk {

namespace {

// A configuration is a header plus four texts; far beyond any real one.
constexpr DWORD kMaxConfigBytes = 64 * 1024;

// Owns one service control handle and closes it on leaving scope, which lets the methods below
// return early at any step. A null handle is allowed and skipped. Copying is barred because two
// owners would close the same handle twice.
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

}  // namespace

// Remembers whether the service control functions could be bound; the methods below give up at
// once when they could not.
TServiceManager::TServiceManager()
    : ApiBound(BindServiceControlApi()), registry_(DefaultRegistryApi()), loader_(&LoadStringFromModule) {}

// Rebuilds the list from scratch, so it ends up empty when the manager cannot be opened. If a
// later round fails, the services gathered so far stay.
void TServiceManager::LoadFromSCM(int kind, int state) {
  Services.clear();
  if (!ApiBound) return;
  ScHandle scm(pOpenSCManagerA(nullptr, nullptr, GENERIC_READ));
  if (scm.Get() == nullptr) return;
  const DWORD states[] = {SERVICE_ACTIVE, SERVICE_INACTIVE, SERVICE_STATE_ALL};
  // A state outside 0 to 2 selects all services, running or not.
  const DWORD st = states[(state >= 0 && state <= 2) ? state : 2];
  DWORD resume = 0;
  for (;;) {
    DWORD needed = 0, returned = 0;
    // Elements of 64 bits keep the buffer aligned for structures that hold pointers. The texts the
    // entries point to lie in this same buffer, so they are copied into strings before the round
    // ends.
    std::vector<uint64_t> buf(8 * 1024);  // 64 KiB per round; the rest follows by resume handle
    const BOOL ok = pEnumServicesStatusA(scm.Get(), ServiceKindMask(kind), st,
                                             reinterpret_cast<LPENUM_SERVICE_STATUSA>(buf.data()),
                                             static_cast<DWORD>(buf.size() * 8), &needed, &returned,
                                             &resume);
    const DWORD err = ok ? 0 : GetLastError();
    // ERROR_MORE_DATA is the normal answer while services remain: the entries delivered are valid,
    // and the updated resume handle makes the next round go on after them.
    if (!ok && err != ERROR_MORE_DATA) break;
    const auto* e = reinterpret_cast<const ENUM_SERVICE_STATUSA*>(buf.data());
    for (DWORD i = 0; i < returned; ++i) {
      TServiceInfo s;
      s.Name = e[i].lpServiceName ? e[i].lpServiceName : "";
      s.DisplayName = e[i].lpDisplayName ? e[i].lpDisplayName : "";
      s.CurrentState = e[i].ServiceStatus.dwCurrentState;
      s.ServiceType = static_cast<int32_t>(e[i].ServiceStatus.dwServiceType);
      s.StateText = ServiceStateText(s.CurrentState);
      // Asks for query rights only. If even these are refused, the service is still listed, with
      // its name and state but without a file path or group.
      ScHandle svc(pOpenServiceA(scm.Get(), s.Name.c_str(), SERVICE_QUERY_CONFIG | SERVICE_QUERY_STATUS));
      DWORD size = 0;
      // This call is meant to fail: with no buffer it only reports the bytes needed. Size stays 0
      // when the service was not opened, which skips the block below.
      if (svc.Get() != nullptr) pQueryServiceConfigA(svc.Get(), nullptr, 0, &size);
      if (size > 0 && size <= kMaxConfigBytes) {
        // Rounds up to whole 8-byte elements: 300 bytes become 38 elements, or 304 bytes.
        std::vector<uint64_t> cfgBuf((size + 7) / 8);
        auto* cfg = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(cfgBuf.data());
        if (pQueryServiceConfigA(svc.Get(), cfg, static_cast<DWORD>(cfgBuf.size() * 8), &size)) {
          std::string image = cfg->lpBinaryPathName ? cfg->lpBinaryPathName : "";
          // Without a stored path the file name is derived from the service name: "abc" becomes
          // "abc.sys", while a name that already has a dot is kept.
          if (Trim(image).empty()) {
            image = Trim(s.Name);
            if (image.find('.') == std::string::npos) image += ".sys";
          }
          s.ImagePath = ResolveFileFromCommand(image, kind == 1 ? ".sys" : ".exe");
          s.Group = cfg->lpLoadOrderGroup ? cfg->lpLoadOrderGroup : "";
          s.Dependencies = cfg->lpDependencies ? cfg->lpDependencies : "";
          s.CheckResult = -1;
        }
      }
      Services.push_back(std::move(s));
    }
    // Stopping on an empty round as well prevents an endless loop if the call kept reporting more
    // data without delivering an entry.
    if (ok || returned == 0) break;
  }
}

// The leading "::" picks the Windows function; without it the name would mean this member. True
// means the control code was accepted, not that the service has already changed state.
bool TServiceManager::ControlService(const std::string& name, uint32_t code) {
  if (!ApiBound) return false;
  ScHandle scm(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
  if (scm.Get() == nullptr) return false;
  ScHandle svc(::OpenServiceA(scm.Get(), name.c_str(), SERVICE_ALL_ACCESS));
  if (svc.Get() == nullptr) return false;
  SERVICE_STATUS status{};
  return ::ControlService(svc.Get(), code, &status) != 0;
}

// Does not wait: after true the service may still be shutting down.
bool TServiceManager::StopService(const std::string& name) {
  if (!ApiBound) return false;
  ScHandle scm(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
  if (scm.Get() == nullptr) return false;
  ScHandle svc(::OpenServiceA(scm.Get(), name.c_str(), SERVICE_ALL_ACCESS));
  if (svc.Get() == nullptr) return false;
  SERVICE_STATUS status{};
  if (::ControlService(svc.Get(), SERVICE_CONTROL_STOP, &status)) return true;
  // A service that was not running counts as stopped; a refused stop does not.
  return GetLastError() == ERROR_SERVICE_NOT_ACTIVE;
}

// Passes no start arguments. A service that is already running makes the call fail, so the result
// is then false, unlike stopping one that is not running.
bool TServiceManager::StartService(const std::string& name) {
  if (!ApiBound) return false;
  ScHandle scm(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
  if (scm.Get() == nullptr) return false;
  ScHandle svc(::OpenServiceA(scm.Get(), name.c_str(), SERVICE_ALL_ACCESS));
  if (svc.Get() == nullptr) return false;
  return ::StartServiceA(svc.Get(), 0, nullptr) != 0;
}

// Windows only marks the service for deletion; the entry goes once its open handles are closed and
// it is no longer running. A running service is not stopped here.
bool TServiceManager::DeleteService(const std::string& name) {
  if (!ApiBound) return false;
  ScHandle scm(::OpenSCManagerA(nullptr, nullptr, GENERIC_READ));
  if (scm.Get() == nullptr) return false;
  ScHandle svc(::OpenServiceA(scm.Get(), name.c_str(), SERVICE_ALL_ACCESS));
  if (svc.Get() == nullptr) return false;
  return ::DeleteService(svc.Get()) != 0;
}

}  // namespace ytk
