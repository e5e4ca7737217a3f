// The registries the registry tests run against: the in-memory one everywhere, the real one
// (a scratch key of HKCU) on Windows. The same table of cases runs on each.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/registry/RegistryApi.h"

namespace ytktest {

class RegistryBackend {
 public:
  virtual ~RegistryBackend() = default;
  virtual ytk::IRegistryApi& Api() = 0;
  // The scratch key below HKEY_CURRENT_USER, without leading or trailing backslash. It exists
  // and is empty when the test starts, and is gone afterwards.
  virtual const std::string& Base() const = 0;
  // Makes the key (HKCU + path) grant only Mask to this process. False with the reason when the
  // backend cannot (the test skips).
  virtual bool RestrictKey(const std::string& path, uint32_t mask, std::string* why) = 0;
  // Makes the key a registry link through which its tree is still reached: the in-memory registry
  // marks it, the real one moves the tree to another key and links to that. False with the
  // reason when that fails.
  virtual bool MarkLink(const std::string& path, std::string* why) = 0;
};

std::vector<std::string> RegistryBackendNames();
std::unique_ptr<RegistryBackend> MakeRegistryBackend(const std::string& name);
#ifdef _WIN32
std::unique_ptr<RegistryBackend> MakeWin32RegistryBackend();
#endif

// Sets the default registry to the backend's for a scope (helpers create their own TRegistry).
class DefaultRegistryScope {
 public:
  explicit DefaultRegistryScope(ytk::IRegistryApi& api) : prev_(ytk::SetDefaultRegistryApi(&api)) {}
  ~DefaultRegistryScope() { ytk::SetDefaultRegistryApi(prev_); }
  DefaultRegistryScope(const DefaultRegistryScope&) = delete;
  DefaultRegistryScope& operator=(const DefaultRegistryScope&) = delete;

 private:
  ytk::IRegistryApi* prev_;
};

}  // namespace ytktest
