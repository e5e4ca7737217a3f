// The registry-API layer over advapi32, the product's registry. It calls the W functions: key and
// value names cross as name texts and string data as machine texts (core/qText.h), so a value
// naming a file the ANSI page lacks reaches the program, and goes back, without loss.
#include <windows.h>

#include <cstring>
#include <vector>

#include "core/RegistryApi.h"
#include "core/qText.h"

namespace ytk {

namespace {

HKEY H(RegKey k) { return reinterpret_cast<HKEY>(k); }

// Longest names the registry stores, in characters without the NUL.
constexpr DWORD kMaxKeyNameChars = 255;
constexpr DWORD kMaxValueNameChars = 16383;

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String data in program text (core/qText.h TextListFromWide); a stray odd byte at the end,
// which no UTF-16 text holds, is dropped.
std::string DataText(const std::vector<BYTE>& wideBytes) {
  std::wstring wide(wideBytes.size() / sizeof(wchar_t), L'\0');
  if (!wide.empty()) memcpy(wide.data(), wideBytes.data(), wide.size() * sizeof(wchar_t));
  return TextListFromWide(wide);
}

// The reverse, for a write: program text to the UTF-16 bytes the registry stores.
std::vector<BYTE> DataWide(const char* text, uint32_t size) {
  const std::wstring wide = TextListToWide(std::string_view(text, size));
  std::vector<BYTE> bytes(wide.size() * sizeof(wchar_t));
  if (!bytes.empty()) memcpy(bytes.data(), wide.data(), bytes.size());
  return bytes;
}

// The whole of a value's data as stored; the loop takes a value that grows between the calls.
LONG QueryWhole(HKEY key, const std::wstring& name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  LONG rc = RegQueryValueExW(key, name.c_str(), nullptr, type, nullptr, &size);
  for (int tries = 0; rc == ERROR_SUCCESS && tries < 8; ++tries) {
    data->assign(size + sizeof(wchar_t), 0);
    DWORD got = static_cast<DWORD>(data->size());
    rc = RegQueryValueExW(key, name.c_str(), nullptr, type, data->data(), &got);
    if (rc == ERROR_SUCCESS) {
      data->resize(got);
      return rc;
    }
    if (rc != ERROR_MORE_DATA) return rc;
    size = got;
    rc = ERROR_SUCCESS;
  }
  return rc;
}

class Win32Registry final : public IRegistryApi {
 public:
  int32_t OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) override {
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExW(H(base), NameToWide(sub).c_str(), 0, access, &h);
    *out = rc == ERROR_SUCCESS ? reinterpret_cast<RegKey>(h) : 0;
    return rc;
  }

  int32_t CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out,
                    bool* created) override {
    HKEY h = nullptr;
    DWORD disp = 0;
    LONG rc = RegCreateKeyExW(H(base), NameToWide(sub).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                              nullptr, &h, &disp);
    *out = rc == ERROR_SUCCESS ? reinterpret_cast<RegKey>(h) : 0;
    if (created) *created = rc == ERROR_SUCCESS && disp == REG_CREATED_NEW_KEY;
    return rc;
  }

  int32_t CloseKey(RegKey key) override { return RegCloseKey(H(key)); }
  int32_t FlushKey(RegKey key) override { return RegFlushKey(H(key)); }

  int32_t DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) override {
    // The view-aware delete: RegDeleteKeyW would always act on the native view.
    return RegDeleteKeyExW(H(base), NameToWide(sub).c_str(), viewBits & kKeyWow64Res, 0);
  }

  int32_t DeleteValue(RegKey key, const std::string& name) override {
    return RegDeleteValueW(H(key), NameToWide(name).c_str());
  }

  // The name lengths and the data size are the system's, in UTF-16 units and bytes: a hint for
  // the caller, as a text in the program's form may be longer.
  int32_t QueryInfoKey(RegKey key, RegKeyInfoRaw* info) override {
    *info = RegKeyInfoRaw{};
    DWORD subKeys = 0, maxSub = 0, values = 0, maxValName = 0, maxData = 0;
    FILETIME ft{};
    LONG rc = RegQueryInfoKeyW(H(key), nullptr, nullptr, nullptr, &subKeys, &maxSub, nullptr, &values,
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
  // want of room.
  int32_t EnumKey(RegKey key, uint32_t index, std::string* name) override {
    name->clear();
    std::vector<wchar_t> buf(kMaxKeyNameChars + 1);
    DWORD len = static_cast<DWORD>(buf.size());
    LONG rc = RegEnumKeyExW(H(key), index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) *name = NameFromWide(std::wstring_view(buf.data(), len));
    return rc;
  }

  int32_t EnumValue(RegKey key, uint32_t index, std::string* name) override {
    name->clear();
    std::vector<wchar_t> buf(kMaxValueNameChars + 1);
    DWORD len = static_cast<DWORD>(buf.size());
    LONG rc = RegEnumValueW(H(key), index, buf.data(), &len, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_SUCCESS) *name = NameFromWide(std::wstring_view(buf.data(), len));
    return rc;
  }

  // String data is read whole and converted, and its size is counted in program-text bytes, as
  // the ANSI function counted them: a buffer too small gets ERROR_MORE_DATA and the size needed.
  int32_t QueryValue(RegKey key, const std::string& name, uint32_t* type, void* data,
                     uint32_t* size) override {
    const std::wstring wname = NameToWide(name);
    DWORD t = 0;
    DWORD probe = 0;
    LONG rc = RegQueryValueExW(H(key), wname.c_str(), nullptr, &t, nullptr, &probe);
    if (rc == ERROR_SUCCESS && !IsStringType(t)) {
      DWORD sz = size ? *size : 0;
      rc = RegQueryValueExW(H(key), wname.c_str(), nullptr, &t, static_cast<BYTE*>(data), size ? &sz : nullptr);
      if (type) *type = t;
      if (size) *size = sz;
      return rc;
    }
    if (rc != ERROR_SUCCESS) {
      if (type) *type = t;
      return rc;
    }
    std::vector<BYTE> wide;
    rc = QueryWhole(H(key), wname, &t, &wide);
    if (type) *type = t;
    if (rc != ERROR_SUCCESS) return rc;
    if (!IsStringType(t)) {
      // Rewritten under another type between the calls: the bytes as they are.
      if (size && data && *size >= wide.size() && !wide.empty()) memcpy(data, wide.data(), wide.size());
      const bool fits = !size || !data || *size >= wide.size();
      if (size) *size = static_cast<uint32_t>(wide.size());
      return data && !fits ? ERROR_MORE_DATA : ERROR_SUCCESS;
    }
    const std::string text = DataText(wide);
    if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const bool fits = *size >= text.size();
    if (data && fits && !text.empty()) memcpy(data, text.data(), text.size());
    *size = static_cast<uint32_t>(text.size());
    return data && !fits ? ERROR_MORE_DATA : ERROR_SUCCESS;
  }

  int32_t SetValue(RegKey key, const std::string& name, uint32_t type, const void* data,
                   uint32_t size) override {
    const std::wstring wname = NameToWide(name);
    if (!IsStringType(type) || data == nullptr)
      return RegSetValueExW(H(key), wname.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    const std::vector<BYTE> wide = DataWide(static_cast<const char*>(data), size);
    return RegSetValueExW(H(key), wname.c_str(), 0, type, wide.data(), static_cast<DWORD>(wide.size()));
  }

  int32_t IsLinkKey(RegKey base, const std::string& sub, uint32_t viewBits, bool* isLink) override {
    *isLink = false;
    HKEY h = nullptr;
    LONG rc = RegOpenKeyExW(H(base), NameToWide(sub).c_str(), REG_OPTION_OPEN_LINK,
                            KEY_QUERY_VALUE | (viewBits & kKeyWow64Res), &h);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD t = 0;
    // A link key holds its target in this value, of type REG_LINK.
    LONG q = RegQueryValueExW(h, L"SymbolicLinkValue", nullptr, &t, nullptr, nullptr);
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
