// The portable helpers: registry paths in native form, the WOW64 path rule, the machine-specific
// name and the driver service keys.
#include "core/system/qProcessHelpers.h"

#include <cstdio>

#include "core/runtime/ByteView.h"
#include "core/text/QBase64.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

constexpr const char* kServicesKey = "SYSTEM\\CurrentControlSet\\Services\\";
constexpr int32_t kServiceKernelDriver = 1;

}  // namespace

std::string RegPathToNative(const std::string& keyPath) {
  const size_t slash = keyPath.find('\\');
  if (slash == std::string::npos) return keyPath;
  const std::string root = AnsiUpperCase(Trim(keyPath.substr(0, slash)));
  const std::string rest = keyPath.substr(slash + 1);
  if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") return "\\Registry\\Machine\\" + rest;
  if (root == "HKCU" || root == "HKEY_CURRENT_USER") return "\\Registry\\User\\" + rest;
  return rest;
}

bool IsWow64RedirectedPathIn(const std::string& path, const std::string& systemFolder) {
  const std::string p = AnsiLowerCase(Trim(path));
  const std::string sys = AnsiLowerCase(systemFolder);
  if (!ContainsStr(p, sys)) return false;
  for (const char* exempt : {"catroot\\", "catroot2\\", "drivers\\etc\\", "logfiles\\", "spool\\"})
    if (StartsText(sys + exempt, p)) return false;
  return true;
}

std::string ProcessStartedText(uint64_t fileTime) {
  if (fileTime == 0) return {};
  const uint64_t units = fileTime % 10000000;
  const uint64_t seconds = fileTime / 10000000;
  // Days since 1601-01-01 to a civil date (the proleptic Gregorian calendar of FILETIME).
  const int64_t days = static_cast<int64_t>(seconds / 86400) - 134774;  // to 1970-01-01
  const int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  const uint64_t s = seconds % 86400;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02llu:%02llu:%02llu.%07llu", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(day), static_cast<unsigned long long>(s / 3600),
                static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60),
                static_cast<unsigned long long>(units));
  return buf;
}

std::string MachineSpecificNameFrom(int32_t length, int32_t seed, uint32_t driveSize,
                                    const std::string& computerName) {
  // The formula divides by the seed; a script may pass 0.
  if (seed == 0 || length <= 0) return std::string();
  uint32_t s = driveSize;
  // (Seed * 6410) div Seed in wrapping 32-bit arithmetic: 6410 unless the product overflows.
  const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(seed) * 6410u);
  // INT32_MIN / -1 is the one quotient that overflows; it wraps back to INT32_MIN.
  const int32_t f = (product == INT32_MIN && seed == -1) ? INT32_MIN : product / seed;
  s ^= static_cast<uint32_t>(f) * 107u;
  for (unsigned char c : computerName) s += c;
  const std::string digits = std::to_string(s);
  std::string t(1, static_cast<char>(static_cast<uint8_t>(static_cast<uint32_t>(seed) + 80u)));
  t += digits.substr(0, 2) + std::to_string(s % 1000000);
  return AnsiLowerCase(EncodeBase64(t).substr(0, static_cast<size_t>(length)));
}

std::string JumpPatchBytes(uint64_t address, uint64_t target) {
  // Two's-complement difference: the displacement is relative to the end of the 5-byte jump.
  const int64_t rel = static_cast<int64_t>(target - (address + 5));
  std::string b;
  if (rel >= INT32_MIN && rel <= INT32_MAX) {
    b.push_back(static_cast<char>(0xE9));
    PutU32(b, static_cast<uint32_t>(static_cast<int32_t>(rel)));
    b.push_back(static_cast<char>(0x90));
    return b;
  }
  b.append("\xFF\x25\x00\x00\x00\x00", 6);  // jmp qword [rip + 0]
  PutU64(b, target);
  return b;
}

int32_t RegisterDriverService(IRegistryApi& api, const std::string& driverFile,
                              const std::string& serviceName, const std::string& displayName,
                              uint32_t startType) {
  if (Trim(serviceName).empty()) return 1;
  TRegistry reg(api);
  reg.SetRootKey(kHkeyLocalMachine);
  if (!reg.OpenKey(kServicesKey + serviceName, true)) return 1;
  reg.WriteString("DisplayName", displayName);
  reg.WriteString("ImagePath", "\\??\\" + driverFile);
  reg.WriteInteger("Start", static_cast<int32_t>(startType & 0xFF));
  reg.WriteInteger("Type", kServiceKernelDriver);
  reg.WriteInteger("ErrorControl", 0);
  reg.CloseKey();
  return 0;
}

int32_t RegisterDriverService(const std::string& driverFile, const std::string& serviceName,
                              const std::string& displayName, uint32_t startType) {
  return RegisterDriverService(DefaultRegistryApi(), driverFile, serviceName, displayName, startType);
}

int32_t DeleteDriverService(IRegistryApi& api, const std::string& serviceName) {
  // An empty or blank name would name the whole Services key.
  if (Trim(serviceName).empty()) return 0;
  TRegistry reg(api);
  reg.SetRootKey(kHkeyLocalMachine);
  reg.DeleteKey(kServicesKey + serviceName);
  return 0;
}

int32_t DeleteDriverService(const std::string& serviceName) {
  return DeleteDriverService(DefaultRegistryApi(), serviceName);
}

}  // namespace ytk
