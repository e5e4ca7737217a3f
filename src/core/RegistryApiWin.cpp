// The registry-API layer over advapi32 (ANSI functions), the product's registry.
#include <windows.h>

#include <vector>

#include "core/RegistryApi.h"

namespace ytk {

namespace {

HKEY H(RegKey k) { return reinterpret_cast<HKEY>(k); }

// Longest names the registry stores, in characters without the NUL.
constexpr DWORD kMaxKeyNameChars = 255;
constexpr DWORD kMaxValueNameChars = 16383;

class Win32Registry final : public IRegistryApi {
 public:
  int32_t OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) override {
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExA(H(base), sub.c_str(), 0, access, &h);
    *out = rc == ERROR_SUCCESS ? reinterpret_cast<RegKey>(h) : 0;
    return rc;
  }

  int32_t CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out,
                    bool* created) override {
    HKEY h = nullptr;
    DWORD disp = 0;
    LONG rc = RegCreateKeyExA(H(base), sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                              nullptr, &h, &disp);
    *out = rc == ERROR_SUCCESS ? reinterpret_cast<RegKey>(h) : 0;
    if (created) *created = rc == ERROR_SUCCESS && disp == REG_CREATED_NEW_KEY;
    return rc;
  }

  int32_t CloseKey(RegKey key) override { return RegCloseKey(H(key)); }
  int32_t FlushKey(RegKey key) override { return RegFlushKey(H(key)); }

  int32_t DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) override {
    // The view-aware delete: RegDeleteKeyA would always act on the native view.
    return RegDeleteKeyExA(H(base), sub.c_str(), viewBits & kKeyWow64Res, 0);
  }

  int32_t DeleteValue(RegKey key, const std::string& name) override {
    return RegDeleteValueA(H(key), name.c_str());
  }

  int32_t QueryInfoKey(RegKey key, RegKeyInfoRaw* info) override {
    *info = RegKeyInfoRaw{};
    DWORD subKeys = 0, maxSub = 0, values = 0, maxValName = 0, maxData = 0;
    FILETIME ft{};
    LONG rc = RegQueryInfoKeyA(H(key), nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
                               &maxValName, &maxData, nullptr, &ft);
    if (rc != ERROR_SUCCESS) return rc;
    info->SubKeyCount = subKeys;
    info->MaxSubKeyNameLen = maxSub;
    info->ValueCount = values;
    info->MaxValueNameLen = maxValName;
    info->MaxDataSize = maxData;
    info->LastWriteTime = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return rc;
  }

  // Names are fetched with the largest buffer the registry can need, so a name never fails for
  // want of room (double-byte names included).
  int32_t EnumKey(RegKey key, uint32_t index, std::string* name) override {
    name->clear();
    std::vector<char> buf(2 * (kMaxKeyNameChars + 1));
    DWORD len = static_cast<DWORD>(buf.size());
    LONG rc = RegEnumKeyExA(H(key), index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) name->assign(buf.data(), len);
    return rc;
  }

  int32_t EnumValue(RegKey key, uint32_t index, std::string* name) override {
    name->clear();
    std::vector<char> buf(2 * (kMaxValueNameChars + 1));
    DWORD len = static_cast<DWORD>(buf.size());
    LONG rc = RegEnumValueA(H(key), index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) name->assign(buf.data(), len);
    return rc;
  }

  int32_t QueryValue(RegKey key, const std::string& name, uint32_t* type, void* data,
                     uint32_t* size) override {
    DWORD t = 0;
    DWORD sz = size ? *size : 0;
    LONG rc = RegQueryValueExA(H(key), name.c_str(), nullptr, &t, static_cast<BYTE*>(data),
                               size ? &sz : nullptr);
    if (type) *type = t;
    if (size) *size = sz;
    return rc;
  }

  int32_t SetValue(RegKey key, const std::string& name, uint32_t type, const void* data,
                   uint32_t size) override {
    return RegSetValueExA(H(key), name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
  }

  int32_t IsLinkKey(RegKey base, const std::string& sub, uint32_t viewBits, bool* isLink) override {
    *isLink = false;
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExA(H(base), sub.c_str(), REG_OPTION_OPEN_LINK,
                            KEY_QUERY_VALUE | (viewBits & kKeyWow64Res), &h);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD t = 0;
    // A link key holds its target in this value, of type REG_LINK.
    LONG q = RegQueryValueExA(h, "SymbolicLinkValue", nullptr, &t, nullptr, nullptr);
    *isLink = q == ERROR_SUCCESS && t == REG_LINK;
    RegCloseKey(h);
    return ERROR_SUCCESS;
  }
};

}  // namespace

IRegistryApi& Win32RegistryApi() {
  static Win32Registry api;
  return api;
}

}  // namespace ytk
