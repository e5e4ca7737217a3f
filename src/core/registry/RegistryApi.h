// The thin registry-API layer under the registry class: constants, the LONG-returning interface,
// the Win32 implementation (the product) and an in-memory one with the same answers.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/registry/qRootKey.h"

namespace ytk {

// A key handle as the registry API gives it: a predefined root (RootKey values) or an opened key.
// 0 means "no key".
using RegKey = uintptr_t;

// Value types (winnt.h REG_*).
constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegSz = 1;
constexpr uint32_t kRegExpandSz = 2;
constexpr uint32_t kRegBinary = 3;
constexpr uint32_t kRegDword = 4;
constexpr uint32_t kRegDwordBigEndian = 5;
constexpr uint32_t kRegLink = 6;
constexpr uint32_t kRegMultiSz = 7;
constexpr uint32_t kRegResourceList = 8;
constexpr uint32_t kRegQword = 11;

// Access masks (winnt.h KEY_*).
constexpr uint32_t kKeyQueryValue = 0x0001;
constexpr uint32_t kKeySetValue = 0x0002;
constexpr uint32_t kKeyCreateSubKey = 0x0004;
constexpr uint32_t kKeyEnumerateSubKeys = 0x0008;
constexpr uint32_t kKeyNotify = 0x0010;
constexpr uint32_t kKeyCreateLink = 0x0020;
constexpr uint32_t kKeyWow64_64Key = 0x0100;
constexpr uint32_t kKeyWow64_32Key = 0x0200;
constexpr uint32_t kKeyWow64Res = 0x0300;  // both view bits
constexpr uint32_t kReadControl = 0x00020000;
constexpr uint32_t kKeyRead = 0x00020019;
constexpr uint32_t kKeyWrite = 0x00020006;
constexpr uint32_t kKeyAllAccess = 0x000F003F;

// Error codes the layer answers (winerror.h).
constexpr int32_t kErrorSuccess = 0;
constexpr int32_t kErrorFileNotFound = 2;
constexpr int32_t kErrorAccessDenied = 5;
constexpr int32_t kErrorInvalidHandle = 6;
constexpr int32_t kErrorInvalidParameter = 87;
constexpr int32_t kErrorBadPathname = 161;
constexpr int32_t kErrorMoreData = 234;
constexpr int32_t kErrorNoMoreItems = 259;
constexpr int32_t kErrorKeyDeleted = 1018;
// A key on the way is a registry link (ERROR_CANT_RESOLVE_FILENAME): the walk did not follow it.
constexpr int32_t kErrorRegistryLink = 1921;

// What RegQueryInfoKeyW tells of a key. Name lengths are in UTF-16 characters, without the
// closing NUL: a hint, as a name text may be longer.
struct RegKeyInfoRaw {
  uint32_t SubKeyCount = 0;
  uint32_t MaxSubKeyNameLen = 0;
  uint32_t ValueCount = 0;
  uint32_t MaxValueNameLen = 0;
  uint32_t MaxDataSize = 0;
  uint64_t LastWriteTime = 0;  // FILETIME as one number
};

// A registry link met on the way to a key: the path below the base up to and including the link
// key, and the target it names (a kernel path, \Registry\Machine\...).
struct RegLinkSeen {
  std::string Path;
  std::string Target;
};

// The links Windows itself keeps, which every path through them means: CurrentControlSet to a
// numbered control set, the current hardware profile to a numbered one, the 32-bit view's
// machine classes to their place in the classes, and a user's Software\Classes to that user's
// own classes hive. Names are the kernel's full names of the link key and of its target.
bool IsSystemRegistryLink(const std::string& linkName, const std::string& target);

// Every call answers the system's error code. Outputs on failure: OpenKey/CreateKey set *out to
// 0; EnumKey/EnumValue clear *name; QueryValue leaves *type and *size as the system leaves them
// (for kErrorMoreData *size is the size needed). Key and value names are name texts (core/text/qText.h:
// a character the ANSI page lacks as its "<U+XXXX>" form) and counted: a NUL or a blank inside
// or at the end of a name is part of it, the enumerations list it whole and every other call acts
// on exactly that name, never on a shorter one. An empty value name is the default value. String
// data crosses as program text (a list apart by NULs for multi-strings). The view bits
// (kKeyWow64Res) travel in the access masks.
class IRegistryApi {
 public:
  virtual ~IRegistryApi() = default;
  virtual int32_t OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) = 0;
  // Opens an existing key or creates it (non-volatile). *created tells which, when not null.
  virtual int32_t CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out,
                            bool* created) = 0;
  virtual int32_t CloseKey(RegKey key) = 0;
  virtual int32_t FlushKey(RegKey key) = 0;
  // Deletes a key that has no sub-keys, in the view the bits name.
  virtual int32_t DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) = 0;
  virtual int32_t DeleteValue(RegKey key, const std::string& name) = 0;
  virtual int32_t QueryInfoKey(RegKey key, RegKeyInfoRaw* info) = 0;
  virtual int32_t EnumKey(RegKey key, uint32_t index, std::string* name) = 0;
  virtual int32_t EnumValue(RegKey key, uint32_t index, std::string* name) = 0;
  // As RegQueryValueEx: data may be null to ask for type and size only; the size of string data
  // is counted in bytes of program text.
  virtual int32_t QueryValue(RegKey key, const std::string& name, uint32_t* type, void* data,
                             uint32_t* size) = 0;
  virtual int32_t SetValue(RegKey key, const std::string& name, uint32_t type, const void* data,
                           uint32_t size) = 0;
  // True in *isLink when the sub-key is a registry link (REG_OPTION_OPEN_LINK sees it as one).
  // A tree walk that deletes must not follow links into the tree they point to.
  virtual int32_t IsLinkKey(RegKey base, const std::string& sub, uint32_t viewBits,
                            bool* isLink) = 0;
  // Opens Sub below Base one key at a time, each as itself (REG_OPTION_OPEN_LINK), so that no
  // link is followed; with Create, missing keys are made. A link of the system's own
  // (IsSystemRegistryLink) is passed through. Another link stops the walk: *link names it; when
  // it is the last key it is answered opened, as the link, else the answer is kErrorRegistryLink.
  // Link may be null when the caller does not ask where.
  virtual int32_t OpenKeyAsIs(RegKey base, const std::string& sub, uint32_t access, bool create, RegKey* out,
                              RegLinkSeen* link) = 0;
  // Deletes the key of a handle opened with DELETE access, which has no sub-keys; a link key
  // opened as itself goes as the link, its target untouched.
  virtual int32_t DeleteKeyOf(RegKey key) = 0;
};

// The registry every TRegistry uses unless given another: the process's real registry on
// Windows; natively, where there is none, one process-wide in-memory registry.
IRegistryApi& DefaultRegistryApi();
// Replaces the default (tests point the helpers at an in-memory registry); null restores it.
// Answers the previous override.
IRegistryApi* SetDefaultRegistryApi(IRegistryApi* api);

// Windows only: the real registry through advapi32 (and ntdll for a name that holds a NUL).
IRegistryApi& Win32RegistryApi();

// An in-memory registry with the real one's answers: case-insensitive names, sub-keys listed in
// name order and values in creation order, open handles of a deleted key answering
// kErrorKeyDeleted, keys that grant only some access, and link keys. The seven roots exist empty.
class MemRegistryApi : public IRegistryApi {
 public:
  MemRegistryApi();
  ~MemRegistryApi() override;
  MemRegistryApi(const MemRegistryApi&) = delete;
  MemRegistryApi& operator=(const MemRegistryApi&) = delete;

  int32_t OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) override;
  int32_t CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out,
                    bool* created) override;
  int32_t CloseKey(RegKey key) override;
  int32_t FlushKey(RegKey key) override;
  int32_t DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) override;
  int32_t DeleteValue(RegKey key, const std::string& name) override;
  int32_t QueryInfoKey(RegKey key, RegKeyInfoRaw* info) override;
  int32_t EnumKey(RegKey key, uint32_t index, std::string* name) override;
  int32_t EnumValue(RegKey key, uint32_t index, std::string* name) override;
  int32_t QueryValue(RegKey key, const std::string& name, uint32_t* type, void* data,
                     uint32_t* size) override;
  int32_t SetValue(RegKey key, const std::string& name, uint32_t type, const void* data,
                   uint32_t size) override;
  int32_t IsLinkKey(RegKey base, const std::string& sub, uint32_t viewBits, bool* isLink) override;
  int32_t OpenKeyAsIs(RegKey base, const std::string& sub, uint32_t access, bool create, RegKey* out,
                      RegLinkSeen* link) override;
  int32_t DeleteKeyOf(RegKey key) override;

  // Test set-up: the key (root + path) grants only Mask (view bits aside) from now on.
  bool RestrictKey(RootKey root, const std::string& path, uint32_t mask);
  // Test set-up: marks an existing key as a link key naming Target. The walks of the plain calls
  // do not follow it here: its content stays its own.
  bool MarkLink(RootKey root, const std::string& path, const std::string& target = "\\Registry\\Elsewhere");
  // Handles still open; a test that closes everything expects 0.
  size_t OpenHandleCount() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ytk
