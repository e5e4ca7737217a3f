// Registry names as malware makes them: values and keys planted and looked up through ntdll's
// counted calls, bound here on their own, so that a name holding a NUL exists exactly as written
// and the tests see the registry apart from the program's own registry layer. Windows only.
#pragma once

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <string>

namespace ytktest {

class NativeRegistry {
 public:
  NativeRegistry() {
    HMODULE nt = GetModuleHandleW(L"ntdll.dll");
    setValue_ = Bind<SetValueFn>(nt, "NtSetValueKey");
    queryValue_ = Bind<QueryValueFn>(nt, "NtQueryValueKey");
    createKey_ = Bind<CreateKeyFn>(nt, "NtCreateKey");
    openKey_ = Bind<OpenKeyFn>(nt, "NtOpenKey");
    deleteValue_ = Bind<DeleteValueFn>(nt, "NtDeleteValueKey");
    deleteKey_ = Bind<DeleteKeyFn>(nt, "NtDeleteKey");
    enumKey_ = Bind<EnumKeyFn>(nt, "NtEnumerateKey");
  }
  bool Usable() const {
    return setValue_ && queryValue_ && createKey_ && openKey_ && deleteValue_ && deleteKey_ && enumKey_;
  }

  // A REG_SZ value of that very name (NULs included) holding Data and its closing NUL.
  bool SetString(HKEY key, const std::wstring& name, const std::wstring& data) const {
    UNICODE_STRING us = Counted(name);
    return setValue_(key, &us, 0, REG_SZ, const_cast<wchar_t*>(data.c_str()),
                     static_cast<ULONG>((data.size() + 1) * sizeof(wchar_t))) >= 0;
  }
  bool ValueExists(HKEY key, const std::wstring& name) const {
    UNICODE_STRING us = Counted(name);
    BYTE info[64];
    ULONG got = 0;
    const NTSTATUS s = queryValue_(key, &us, 2 /* KeyValuePartialInformation */, info, sizeof info, &got);
    return s >= 0 || s == static_cast<NTSTATUS>(0x80000005L) /* STATUS_BUFFER_OVERFLOW */;
  }
  // The string data of the value, without its closing NUL; empty when it cannot be read.
  std::wstring String(HKEY key, const std::wstring& name) const {
    UNICODE_STRING us = Counted(name);
    BYTE info[4096];
    ULONG got = 0;
    if (queryValue_(key, &us, 2, info, sizeof info, &got) < 0) return {};
    ULONG length = 0;
    memcpy(&length, info + 8, sizeof length);
    std::wstring data(reinterpret_cast<const wchar_t*>(info + 12), length / sizeof(wchar_t));
    while (!data.empty() && data.back() == L'\0') data.pop_back();
    return data;
  }
  // Creates the sub-key Name of Parent; null on failure. The caller closes it (RegCloseKey).
  HKEY CreateKey(HKEY parent, const std::wstring& name) const {
    UNICODE_STRING us = Counted(name);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, parent, nullptr);
    HANDLE h = nullptr;
    ULONG disp = 0;
    return createKey_(&h, KEY_ALL_ACCESS, &oa, 0, nullptr, 0, &disp) >= 0 ? static_cast<HKEY>(h) : nullptr;
  }
  bool DeleteValue(HKEY key, const std::wstring& name) const {
    UNICODE_STRING us = Counted(name);
    return deleteValue_(key, &us) >= 0;
  }
  // Deletes the sub-key Name of Parent (it must have no sub-keys).
  bool DeleteKey(HKEY parent, const std::wstring& name) const {
    UNICODE_STRING us = Counted(name);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, parent, nullptr);
    HANDLE h = nullptr;
    if (openKey_(&h, DELETE, &oa) < 0) return false;
    const bool ok = deleteKey_(h) >= 0;
    RegCloseKey(static_cast<HKEY>(h));
    return ok;
  }
  // Deletes the sub-key Name of Parent with everything below it. A test's clean-up needs this:
  // RegDeleteTree takes a sub-key NUL + "evil" for the empty name, the key itself, and recurses
  // into it without end.
  bool DeleteTree(HKEY parent, const std::wstring& name, int depth = 0) const {
    if (depth > 64) return false;
    UNICODE_STRING us = Counted(name);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, parent, nullptr);
    HANDLE h = nullptr;
    if (openKey_(&h, KEY_ENUMERATE_SUB_KEYS | DELETE, &oa) < 0) return false;
    // KEY_BASIC_INFORMATION: LastWriteTime, TitleIndex, NameLength, then the name.
    BYTE info[1024];
    ULONG got = 0;
    for (ULONG index = 0; enumKey_(h, index, 0, info, sizeof info, &got) >= 0;) {
      ULONG length = 0;
      memcpy(&length, info + 12, sizeof length);
      const std::wstring child(reinterpret_cast<const wchar_t*>(info + 16), length / sizeof(wchar_t));
      if (!DeleteTree(static_cast<HKEY>(h), child, depth + 1)) ++index;
    }
    const bool ok = deleteKey_(h) >= 0;
    RegCloseKey(static_cast<HKEY>(h));
    return ok;
  }
  bool KeyExists(HKEY parent, const std::wstring& name) const {
    UNICODE_STRING us = Counted(name);
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, parent, nullptr);
    HANDLE h = nullptr;
    if (openKey_(&h, KEY_QUERY_VALUE, &oa) < 0) return false;
    RegCloseKey(static_cast<HKEY>(h));
    return true;
  }

 private:
  using SetValueFn = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG, ULONG, PVOID, ULONG);
  using QueryValueFn = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING, ULONG, PVOID, ULONG, PULONG);
  using CreateKeyFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES, ULONG, PUNICODE_STRING, ULONG,
                                       PULONG);
  using OpenKeyFn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
  using DeleteValueFn = NTSTATUS(NTAPI*)(HANDLE, PUNICODE_STRING);
  using DeleteKeyFn = NTSTATUS(NTAPI*)(HANDLE);
  using EnumKeyFn = NTSTATUS(NTAPI*)(HANDLE, ULONG, ULONG, PVOID, ULONG, PULONG);

  template <typename Fn>
  static Fn Bind(HMODULE lib, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
  }
  static UNICODE_STRING Counted(const std::wstring& name) {
    UNICODE_STRING us;
    us.Buffer = const_cast<wchar_t*>(name.data());
    us.Length = us.MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    return us;
  }

  SetValueFn setValue_ = nullptr;
  QueryValueFn queryValue_ = nullptr;
  CreateKeyFn createKey_ = nullptr;
  OpenKeyFn openKey_ = nullptr;
  DeleteValueFn deleteValue_ = nullptr;
  DeleteKeyFn deleteKey_ = nullptr;
  EnumKeyFn enumKey_ = nullptr;
};

}  // namespace ytktest
