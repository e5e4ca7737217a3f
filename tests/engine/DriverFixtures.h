// The driver front-ends' test bench: a program folder of its own, an in-memory registry, the
// simulated driver, predictable names and random numbers, a driver-image base with dummy images,
// and the log lines caught.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SimulatedDriver.h"
#include "TestUtil.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "engine/bases/qKMBase.h"
#include "engine/drivers/qDriverChannel.h"
#include "engine/qAVKernel.h"
#include "common/RemovalSettingsTestUtil.h"

namespace ytktest {

// The device links the test base hands out (not the front-ends' defaults, so a test sees the
// base's link replace the built-in one).
inline constexpr const char* kMainLink = "\\\\.\\TestMainLink";
inline constexpr const char* kGuardLink = "\\\\.\\TestGuardLink";
inline constexpr const char* kRootkitLink = "\\\\.\\TestRootkitLink";
inline constexpr const char* kCleanerLink = "\\\\.\\TestCleanerLink";
inline constexpr const char* kPartnerLink = "\\\\.\\tmrq007";

// The random numbers every registration draws, in order.
inline constexpr uint32_t kRandom1 = 0x1234;
inline constexpr uint32_t kRandom2 = 0x0ABC;

inline std::string TestDriverName(int32_t seed) { return ytk::MachineSpecificNameFrom(8, seed, 0x0BADF00D, "TESTPC"); }

// Over an in-memory registry and the simulated driver, with names of a made-up machine; or, for
// the tests of the real path under Wine, over the system's registry, loader, devices and names.
class DriverBench {
 public:
  enum Kind { kSimulated, kReal };
  explicit DriverBench(Kind kind = kSimulated) {
    const bool real = kind == kReal;
    if (!real) prevRegistry_ = ytk::SetDefaultRegistryApi(&mem);
    ownRegistry_ = !real;
    if (real) {
      ytk::SetDeviceChannel(nullptr);
      ytk::SetDriverLoader(nullptr);
    } else {
      ytk::SetDriverNameSource(TestDriverName);
    }
    ytk::SetDriverRandomSource([this](uint32_t) { return (draws_++ % 2) ? kRandom2 : kRandom1; });
    removal.ProgramFolderLower = program.Path();
    removal.WorkFolderRoot = program.Path();
    base.Drivers = {{"YTK", kMainLink, "main driver image", 0},
                    {"YTKSG", kGuardLink, "guard driver image", 0},
                    {"YTKRK", kRootkitLink, "rootkit driver image", 0},
                    {"YTKBC", kCleanerLink, "cleaner driver image", 0}};
    ytk::InitLogSystem();
    prevDebug_ = ytk::DebugMode;
    ytk::DebugMode = true;
    ytk::Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    ytk::Ctx().Logger->SetOnDebugLog([this](const std::string& t) { debug.push_back(t); });
  }
  ~DriverBench() {
    ytk::DebugMode = prevDebug_;
    ytk::Ctx().Logger->SetOnLog(nullptr);
    ytk::Ctx().Logger->SetOnDebugLog(nullptr);
    ytk::SetDriverRandomSource(nullptr);
    ytk::SetDriverNameSource(nullptr);
    if (ownRegistry_) ytk::SetDefaultRegistryApi(prevRegistry_);
  }
  DriverBench(const DriverBench&) = delete;
  DriverBench& operator=(const DriverBench&) = delete;

  // The front-end's folder for its driver file.
  std::string DriverFolder() const { return program.File("drivers") + program.Path().back(); }

  // The service key's value, or "<none>" when the key or value is missing.
  static std::string ServiceValue(const std::string& service, const std::string& value) {
    ytk::TRegistry reg;
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    if (!reg.OpenKeyReadOnly(std::string("SYSTEM\\CurrentControlSet\\Services\\") + service)) return "<none>";
    if (!reg.ValueExists(value)) return "<none>";
    if (reg.GetDataType(value) == ytk::rdInteger) return std::to_string(reg.ReadInteger(value));
    return reg.ReadString(value);
  }
  static bool ServiceKeyExists(const std::string& service) {
    ytk::TRegistry reg;
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    return reg.KeyExists(std::string("SYSTEM\\CurrentControlSet\\Services\\") + service);
  }
  // Every value name of the service key, in creation order.
  static std::vector<std::string> ServiceValueNames(const std::string& service) {
    ytk::TRegistry reg;
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    std::vector<std::string> names;
    if (reg.OpenKeyReadOnly(std::string("SYSTEM\\CurrentControlSet\\Services\\") + service)) reg.GetValueNames(names);
    return names;
  }
  // ServiceGroupOrder\List as a multi-string of Names (nothing when empty).
  static void SetGroupOrder(const std::vector<std::string>& names) {
    ytk::TRegistry reg;
    reg.SetRootKey(ytk::kHkeyLocalMachine);
    ASSERT_TRUE(reg.OpenKey("SYSTEM\\CurrentControlSet\\Control\\ServiceGroupOrder", true));
    std::string list;
    for (const std::string& n : names) list += n + std::string(1, '\0');
    reg.WriteMultiString("List", list);
  }

  bool LogHas(const std::string& text, int32_t level) const {
    for (const auto& l : logs)
      if (l.first == text && l.second == level) return true;
    return false;
  }

  ytk::MemRegistryApi mem;
  TempDir program;
  OwnRemovalSettings removal;
  SimulatedDriver sim;
  ytk::TKMBase base{""};
  std::vector<std::pair<std::string, int32_t>> logs;
  std::vector<std::string> debug;

 private:
  ytk::IRegistryApi* prevRegistry_ = nullptr;
  bool ownRegistry_ = false;
  bool prevDebug_ = false;
  uint32_t draws_ = 0;
};

}  // namespace ytktest
