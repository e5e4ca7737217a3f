// The registry-API layer over advapi32, the product's registry. It calls the W functions: key and
// value names cross as name texts and string data as machine texts (core/text/qText.h), so a value
// naming a file the ANSI page lacks reaches the program, and goes back, without loss. The W
// functions end a name at its first NUL, and malware names Run values and keys with one (made
// through the native calls) to hide them behind a genuine name: a name that holds a NUL goes
// through the native calls of ntdll instead, which take it counted, so every call acts on the
// very value or key the enumeration listed and never on the one its prefix names.
#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <vector>

#include "core/registry/RegistryApi.h"
#include "core/runtime/qBinding.h"
#include "core/text/qText.h"

namespace ytk {

namespace {

HKEY H(RegKey k) { return reinterpret_cast<HKEY>(k); }

// Longest names the registry stores, in characters without the NUL.
constexpr DWORD kMaxKeyNameChars = 255;
constexpr DWORD kMaxValueNameChars = 16383;

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// String data in program text (core/text/qText.h TextListFromWide); a stray odd byte at the end,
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

// ---- Counted names ------------------------------------------------------------------------

// The native calls, bound once through the one binding helper.
bool NativeBound() {
  static const bool bound = [] {
    BindNtdllApi();
    return pNtOpenKey && pNtCreateKey && pNtDeleteKey && pNtQueryValueKey && pNtSetValueKey &&
           pNtDeleteValueKey && pRtlOpenCurrentUser && pRtlNtStatusToDosError;
  }();
  return bound;
}

// A name the W functions cannot carry whole.
bool HoldsNul(std::wstring_view name) { return name.find(L'\0') != std::wstring_view::npos; }

// A UNICODE_STRING over the name; false when it is longer than one can count (the registry's
// own limits are far below).
bool Counted(std::wstring_view name, UNICODE_STRING* us) {
  if (name.size() > 0x7FFF) return false;
  us->Buffer = const_cast<PWSTR>(name.data());
  us->Length = us->MaximumLength = static_cast<USHORT>(name.size() * sizeof(wchar_t));
  return true;
}

LONG StatusError(NTSTATUS status) {
  return status >= 0 ? ERROR_SUCCESS : static_cast<LONG>(pRtlNtStatusToDosError(status));
}

bool IsPredefined(HKEY key) {
  const uintptr_t k = reinterpret_cast<uintptr_t>(key);
  const uintptr_t first = reinterpret_cast<uintptr_t>(HKEY_CLASSES_ROOT);
  return k >= first && k - first <= 0xFF;
}

NTSTATUS OpenNative(HANDLE* out, HANDLE parent, std::wstring_view name, ULONG attributes, ACCESS_MASK access) {
  UNICODE_STRING us;
  if (!Counted(name, &us)) return static_cast<NTSTATUS>(0xC000000DL);  // STATUS_INVALID_PARAMETER
  OBJECT_ATTRIBUTES oa;
  InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE | attributes, parent, nullptr);
  return pNtOpenKey(out, access, &oa);
}

// A real key handle of a predefined root, for a name the native calls take relative to it. The
// classes root is a merged view that only advapi32 builds and has no handle of its own (an open
// right below it looks the name up as that view does, OpenKeyW); here it is refused rather than
// taken for another key.
LONG RootHandle(HKEY root, ACCESS_MASK access, HANDLE* out) {
  *out = nullptr;
  if (root == HKEY_CURRENT_USER) return StatusError(pRtlOpenCurrentUser(access, out));
  const wchar_t* path = nullptr;
  if (root == HKEY_LOCAL_MACHINE) path = L"\\Registry\\Machine";
  if (root == HKEY_USERS) path = L"\\Registry\\User";
  if (root == HKEY_CURRENT_CONFIG) path = L"\\Registry\\Machine\\System\\CurrentControlSet\\Hardware Profiles\\Current";
  if (!path) return ERROR_INVALID_PARAMETER;
  return StatusError(OpenNative(out, nullptr, path, 0, access));
}

// A key handle the native calls take: the key itself, or a handle of the root it stands for
// (closed by the holder).
class NativeKey {
 public:
  NativeKey(HKEY key, ACCESS_MASK access) {
    if (!IsPredefined(key)) {
      handle_ = key;
      return;
    }
    HANDLE h = nullptr;
    rc_ = RootHandle(key, access, &h);
    handle_ = static_cast<HKEY>(h);
    owned_ = rc_ == ERROR_SUCCESS;
  }
  ~NativeKey() {
    if (owned_) RegCloseKey(handle_);
  }
  NativeKey(const NativeKey&) = delete;
  NativeKey& operator=(const NativeKey&) = delete;
  LONG Error() const { return rc_; }
  HANDLE Handle() const { return handle_; }

 private:
  HKEY handle_ = nullptr;
  LONG rc_ = ERROR_SUCCESS;
  bool owned_ = false;
};

// A key path that holds a NUL, apart at the separator before its first NUL: the part before
// names keys the W functions reach (the classes root's merged view and the 32-bit view's
// redirection included), the rest goes to the native calls relative to it. One closing
// separator is dropped, as the W functions allow one.
struct SplitNulPath {
  std::wstring head;
  std::wstring tail;
  explicit SplitNulPath(std::wstring path) {
    if (!path.empty() && path.back() == L'\\') path.pop_back();
    const size_t cut = path.rfind(L'\\', path.find(L'\0'));
    if (cut == std::wstring::npos) {
      tail = path;
    } else {
      head = path.substr(0, cut);
      tail = path.substr(cut + 1);
    }
  }
};

// The head of a split path opened (or created) with the view bits of Access: a relative native
// call needs no access on it. *owned tells whether the caller closes it.
LONG OpenHead(HKEY base, const SplitNulPath& p, REGSAM access, bool create, HKEY* out, bool* owned) {
  *out = nullptr;
  *owned = false;
  const REGSAM view = access & KEY_WOW64_RES;
  LONG rc;
  if (!p.head.empty()) {
    rc = create ? RegCreateKeyExW(base, p.head.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_CREATE_SUB_KEY | view, nullptr, out, nullptr)
                : RegOpenKeyExW(base, p.head.c_str(), 0, MAXIMUM_ALLOWED | view, out);
  } else if (IsPredefined(base)) {
    HANDLE h = nullptr;
    rc = RootHandle(base, create ? KEY_CREATE_SUB_KEY : MAXIMUM_ALLOWED, &h);
    *out = static_cast<HKEY>(h);
  } else {
    *out = base;
    return ERROR_SUCCESS;
  }
  *owned = rc == ERROR_SUCCESS;
  if (rc != ERROR_SUCCESS) *out = nullptr;
  return rc;
}

// RegOpenKeyExW for a path that may hold a NUL.
LONG OpenKeyW(HKEY base, const std::wstring& path, DWORD options, REGSAM access, HKEY* out) {
  *out = nullptr;
  if (!HoldsNul(path)) return RegOpenKeyExW(base, path.c_str(), options, access, out);
  if (!NativeBound()) return ERROR_INVALID_FUNCTION;
  const SplitNulPath p(path);
  const ULONG attributes = (options & REG_OPTION_OPEN_LINK) ? OBJ_OPENLINK : 0;
  HANDLE h = nullptr;
  if (p.head.empty() && base == HKEY_CLASSES_ROOT) {
    // As the merged view reads a key: the user's classes first, then the machine's.
    LONG rc = ERROR_FILE_NOT_FOUND;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
      HKEY classes = nullptr;
      if (RegOpenKeyExW(root, L"Software\\Classes", 0, MAXIMUM_ALLOWED | (access & KEY_WOW64_RES), &classes) !=
          ERROR_SUCCESS)
        continue;
      rc = StatusError(OpenNative(&h, classes, p.tail, attributes, access));
      RegCloseKey(classes);
      if (rc != ERROR_FILE_NOT_FOUND) break;
    }
    if (rc == ERROR_SUCCESS) *out = static_cast<HKEY>(h);
    return rc;
  }
  HKEY parent = nullptr;
  bool owned = false;
  LONG rc = OpenHead(base, p, access, false, &parent, &owned);
  if (rc != ERROR_SUCCESS) return rc;
  rc = StatusError(OpenNative(&h, parent, p.tail, attributes, access));
  if (owned) RegCloseKey(parent);
  if (rc == ERROR_SUCCESS) *out = static_cast<HKEY>(h);
  return rc;
}

// RegCreateKeyExW (non-volatile) for a path that may hold a NUL: the native call creates one
// key at a time, so each name of the rest is made in turn.
LONG CreateKeyW(HKEY base, const std::wstring& path, REGSAM access, HKEY* out, DWORD* disposition) {
  *out = nullptr;
  *disposition = 0;
  if (!HoldsNul(path))
    return RegCreateKeyExW(base, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, out,
                           disposition);
  if (!NativeBound()) return ERROR_INVALID_FUNCTION;
  const SplitNulPath p(path);
  HKEY parent = nullptr;
  bool owned = false;
  LONG rc = OpenHead(base, p, access, true, &parent, &owned);
  for (size_t from = 0; rc == ERROR_SUCCESS;) {
    const size_t sep = p.tail.find(L'\\', from);
    const bool last = sep == std::wstring::npos;
    const std::wstring_view name = std::wstring_view(p.tail).substr(from, last ? std::wstring::npos : sep - from);
    UNICODE_STRING us;
    if (name.empty() || !Counted(name, &us)) {
      rc = ERROR_BAD_PATHNAME;
      break;
    }
    OBJECT_ATTRIBUTES oa;
    InitializeObjectAttributes(&oa, &us, OBJ_CASE_INSENSITIVE, parent, nullptr);
    HANDLE h = nullptr;
    ULONG disp = 0;
    rc = StatusError(pNtCreateKey(&h, last ? access : (KEY_CREATE_SUB_KEY | (access & KEY_WOW64_RES)), &oa, 0,
                                  nullptr, REG_OPTION_NON_VOLATILE, &disp));
    if (rc != ERROR_SUCCESS) break;
    if (owned) RegCloseKey(parent);
    parent = static_cast<HKEY>(h);
    owned = true;
    if (last) {
      *out = parent;
      *disposition = disp;
      return ERROR_SUCCESS;
    }
    from = sep + 1;
  }
  if (owned) RegCloseKey(parent);
  return rc;
}

// RegDeleteKeyExW for a path that may hold a NUL.
LONG DeleteKeyW(HKEY base, const std::wstring& path, REGSAM view) {
  if (!HoldsNul(path)) return RegDeleteKeyExW(base, path.c_str(), view, 0);
  HKEY h = nullptr;
  LONG rc = OpenKeyW(base, path, 0, DELETE | view, &h);
  if (rc != ERROR_SUCCESS) return rc;
  rc = StatusError(pNtDeleteKey(h));
  RegCloseKey(h);
  return rc;
}

// RegQueryValueExW for a name that may hold a NUL, with its answers: the size needed and
// ERROR_MORE_DATA for a buffer too small, ERROR_INVALID_PARAMETER for data without a size.
LONG QueryValueW(HKEY key, const std::wstring& name, DWORD* type, BYTE* data, DWORD* size) {
  if (!HoldsNul(name)) return RegQueryValueExW(key, name.c_str(), nullptr, type, data, size);
  if (!NativeBound()) return ERROR_INVALID_FUNCTION;
  if (data && !size) return ERROR_INVALID_PARAMETER;
  UNICODE_STRING us;
  if (!Counted(name, &us)) return ERROR_INVALID_PARAMETER;
  NativeKey k(key, KEY_QUERY_VALUE);
  if (k.Error() != ERROR_SUCCESS) return k.Error();
  // KEY_VALUE_PARTIAL_INFORMATION: TitleIndex, Type, DataLength, then the data.
  constexpr ULONG kPartialInformation = 2, kTypeAt = 4, kLengthAt = 8, kDataAt = 12;
  constexpr NTSTATUS kStatusBufferOverflow = static_cast<NTSTATUS>(0x80000005L);
  constexpr NTSTATUS kStatusBufferTooSmall = static_cast<NTSTATUS>(0xC0000023L);
  std::vector<BYTE> info(kDataAt + (data ? *size : 0));
  NTSTATUS status = 0;
  // The loop takes a value that grows between the calls.
  for (int tries = 0; tries < 8; ++tries) {
    ULONG need = 0;
    status = pNtQueryValueKey(k.Handle(), &us, kPartialInformation, info.data(), static_cast<ULONG>(info.size()), &need);
    if (status != kStatusBufferOverflow && status != kStatusBufferTooSmall) break;
    if (need <= info.size()) break;
    info.assign(need, 0);
  }
  if (status < 0) return StatusError(status);
  DWORD t = 0, length = 0;
  memcpy(&t, info.data() + kTypeAt, sizeof t);
  memcpy(&length, info.data() + kLengthAt, sizeof length);
  if (length > info.size() - kDataAt) return ERROR_INVALID_DATA;
  if (type) *type = t;
  if (!data) {
    if (size) *size = length;
    return ERROR_SUCCESS;
  }
  const bool fits = *size >= length;
  if (fits && length) memcpy(data, info.data() + kDataAt, length);
  *size = length;
  return fits ? ERROR_SUCCESS : ERROR_MORE_DATA;
}

LONG SetValueW(HKEY key, const std::wstring& name, DWORD type, const BYTE* data, DWORD size) {
  if (!HoldsNul(name)) return RegSetValueExW(key, name.c_str(), 0, type, data, size);
  if (!NativeBound()) return ERROR_INVALID_FUNCTION;
  UNICODE_STRING us;
  if (!Counted(name, &us)) return ERROR_INVALID_PARAMETER;
  NativeKey k(key, KEY_SET_VALUE);
  if (k.Error() != ERROR_SUCCESS) return k.Error();
  return StatusError(pNtSetValueKey(k.Handle(), &us, 0, type, const_cast<BYTE*>(data), data ? size : 0));
}

LONG DeleteValueW(HKEY key, const std::wstring& name) {
  if (!HoldsNul(name)) return RegDeleteValueW(key, name.c_str());
  if (!NativeBound()) return ERROR_INVALID_FUNCTION;
  UNICODE_STRING us;
  if (!Counted(name, &us)) return ERROR_INVALID_PARAMETER;
  NativeKey k(key, KEY_SET_VALUE);
  if (k.Error() != ERROR_SUCCESS) return k.Error();
  return StatusError(pNtDeleteValueKey(k.Handle(), &us));
}

// ---- The layer ------------------------------------------------------------------------------

// The whole of a value's data as stored; the loop takes a value that grows between the calls.
LONG QueryWhole(HKEY key, const std::wstring& name, DWORD* type, std::vector<BYTE>* data) {
  DWORD size = 0;
  LONG rc = QueryValueW(key, name, type, nullptr, &size);
  for (int tries = 0; rc == ERROR_SUCCESS && tries < 8; ++tries) {
    data->assign(size + sizeof(wchar_t), 0);
    DWORD got = static_cast<DWORD>(data->size());
    rc = QueryValueW(key, name, type, data->data(), &got);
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

// The target a link key names: its SymbolicLinkValue, of type REG_LINK, a kernel path kept
// without a closing NUL. False for a key that is no link.
bool LinkTargetOf(HKEY key, std::wstring* target) {
  DWORD type = 0;
  std::vector<BYTE> data;
  if (QueryWhole(key, L"SymbolicLinkValue", &type, &data) != ERROR_SUCCESS || type != REG_LINK) return false;
  target->assign(data.size() / sizeof(wchar_t), L'\0');
  if (!target->empty()) memcpy(target->data(), data.data(), target->size() * sizeof(wchar_t));
  while (!target->empty() && target->back() == L'\0') target->pop_back();
  return true;
}

// The kernel's full name of an open key (KeyNameInformation); empty when it cannot be read.
std::wstring KernelKeyName(HKEY key) {
  NativeBound();
  if (!pZwQueryKey) return {};
  constexpr ULONG kNameInformation = 3;
  std::vector<BYTE> info(1024);
  ULONG need = 0;
  NTSTATUS status = pZwQueryKey(key, kNameInformation, info.data(), static_cast<ULONG>(info.size()), &need);
  if (status < 0 && need > info.size()) {
    info.assign(need, 0);
    status = pZwQueryKey(key, kNameInformation, info.data(), static_cast<ULONG>(info.size()), &need);
  }
  ULONG length = 0;
  if (status < 0) return {};
  memcpy(&length, info.data(), sizeof length);
  if (length > info.size() - sizeof length) return {};
  std::wstring name(length / sizeof(wchar_t), L'\0');
  if (!name.empty()) memcpy(name.data(), info.data() + sizeof length, name.size() * sizeof(wchar_t));
  return name;
}

// The names of a key path; false for an empty name inside it (one closing separator is allowed).
bool PathParts(std::wstring path, std::vector<std::wstring>* parts) {
  parts->clear();
  if (path.empty()) return true;
  if (path.back() == L'\\') path.pop_back();
  for (size_t from = 0;;) {
    const size_t sep = path.find(L'\\', from);
    parts->push_back(path.substr(from, sep == std::wstring::npos ? std::wstring::npos : sep - from));
    if (parts->back().empty()) return false;
    if (sep == std::wstring::npos) return true;
    from = sep + 1;
  }
}

class Win32Registry final : public IRegistryApi {
 public:
  int32_t OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) override {
    HKEY h = nullptr;
    LONG rc = OpenKeyW(H(base), NameToWide(sub), 0, access, &h);
    *out = rc == ERROR_SUCCESS ? reinterpret_cast<RegKey>(h) : 0;
    return rc;
  }

  int32_t CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out,
                    bool* created) override {
    HKEY h = nullptr;
    DWORD disp = 0;
    LONG rc = CreateKeyW(H(base), NameToWide(sub), access, &h, &disp);
    *out = rc == ERROR_SUCCESS ? reinterpret_cast<RegKey>(h) : 0;
    if (created) *created = rc == ERROR_SUCCESS && disp == REG_CREATED_NEW_KEY;
    return rc;
  }

  int32_t CloseKey(RegKey key) override { return RegCloseKey(H(key)); }
  int32_t FlushKey(RegKey key) override { return RegFlushKey(H(key)); }

  int32_t DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) override {
    // The view-aware delete: RegDeleteKeyW would always act on the native view.
    return DeleteKeyW(H(base), NameToWide(sub), viewBits & kKeyWow64Res);
  }

  int32_t DeleteValue(RegKey key, const std::string& name) override {
    return DeleteValueW(H(key), NameToWide(name));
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
    LONG rc = QueryValueW(H(key), wname, &t, nullptr, &probe);
    if (rc == ERROR_SUCCESS && !IsStringType(t)) {
      DWORD sz = size ? *size : 0;
      rc = QueryValueW(H(key), wname, &t, static_cast<BYTE*>(data), size ? &sz : nullptr);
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
      return SetValueW(H(key), wname, type, static_cast<const BYTE*>(data), size);
    const std::vector<BYTE> wide = DataWide(static_cast<const char*>(data), size);
    return SetValueW(H(key), wname, type, wide.data(), static_cast<DWORD>(wide.size()));
  }

  int32_t IsLinkKey(RegKey base, const std::string& sub, uint32_t viewBits, bool* isLink) override {
    *isLink = false;
    HKEY h = nullptr;
    LONG rc = OpenKeyW(H(base), NameToWide(sub), REG_OPTION_OPEN_LINK, KEY_QUERY_VALUE | (viewBits & kKeyWow64Res), &h);
    if (rc != ERROR_SUCCESS) return rc;
    DWORD t = 0;
    // A link key holds its target in this value, of type REG_LINK.
    LONG q = RegQueryValueExW(h, L"SymbolicLinkValue", nullptr, &t, nullptr, nullptr);
    *isLink = q == ERROR_SUCCESS && t == REG_LINK;
    RegCloseKey(h);
    return ERROR_SUCCESS;
  }
  int32_t OpenKeyAsIs(RegKey base, const std::string& sub, uint32_t access, bool create, RegKey* out,
                      RegLinkSeen* link) override {
    *out = 0;
    std::vector<std::wstring> parts;
    if (!PathParts(NameToWide(sub), &parts)) return ERROR_BAD_PATHNAME;
    if (parts.empty()) return OpenKey(base, sub, access, out);
    const REGSAM view = access & KEY_WOW64_RES;
    HKEY parent = H(base);
    bool owned = false;
    auto release = [&] {
      if (owned) RegCloseKey(parent);
      owned = false;
    };
    std::string walked;
    for (size_t i = 0; i < parts.size(); ++i) {
      const bool last = i + 1 == parts.size();
      // The link value is read on every key of the way.
      const REGSAM want =
          last ? (access | KEY_QUERY_VALUE) : (KEY_QUERY_VALUE | (create ? KEY_CREATE_SUB_KEY : 0) | view);
      HKEY h = nullptr;
      LONG rc = OpenKeyW(parent, parts[i], REG_OPTION_OPEN_LINK, want, &h);
      // A last key that lets no one read it is still opened as itself: what is done through that
      // handle is done to the key, a link's own key included, never to a target.
      if (rc == ERROR_ACCESS_DENIED && last && !(access & KEY_QUERY_VALUE))
        rc = OpenKeyW(parent, parts[i], REG_OPTION_OPEN_LINK, access, &h);
      if (rc == ERROR_FILE_NOT_FOUND && create) {
        DWORD disp = 0;
        rc = CreateKeyW(parent, parts[i], want, &h, &disp);
        // A key someone made meanwhile is judged as one that was there.
        if (rc == ERROR_SUCCESS && disp != REG_CREATED_NEW_KEY) {
          RegCloseKey(h);
          rc = OpenKeyW(parent, parts[i], REG_OPTION_OPEN_LINK, want, &h);
        }
      }
      if (rc != ERROR_SUCCESS) {
        release();
        return rc;
      }
      walked += (i ? "\\" : "") + NameFromWide(parts[i]);
      std::wstring target;
      if (LinkTargetOf(h, &target)) {
        if (IsSystemRegistryLink(NameFromWide(KernelKeyName(h)), NameFromWide(target))) {
          // The system's own link leads where every program means: followed.
          RegCloseKey(h);
          rc = OpenKeyW(parent, parts[i], 0, want, &h);
          if (rc != ERROR_SUCCESS) {
            release();
            return rc;
          }
        } else {
          if (link) *link = RegLinkSeen{walked, NameFromWide(target)};
          release();
          if (!last) {
            RegCloseKey(h);
            return kErrorRegistryLink;
          }
          *out = reinterpret_cast<RegKey>(h);
          return ERROR_SUCCESS;
        }
      }
      release();
      parent = h;
      owned = true;
    }
    *out = reinterpret_cast<RegKey>(parent);
    return ERROR_SUCCESS;
  }

  // The native call deletes the key the handle holds: opened as a link, the link itself.
  int32_t DeleteKeyOf(RegKey key) override {
    NativeBound();
    if (!pNtDeleteKey || !pRtlNtStatusToDosError) return ERROR_INVALID_FUNCTION;
    return StatusError(pNtDeleteKey(H(key)));
  }
};

}  // namespace

IRegistryApi& Win32RegistryApi() {
  static Win32Registry api;
  return api;
}

}  // namespace ytk
