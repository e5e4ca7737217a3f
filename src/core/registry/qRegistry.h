// TRegistry: the one registry class of the system (root key, one current key, typed values).
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/registry/RegistryApi.h"
#include "core/registry/qRootKey.h"

namespace ytk {

// The class's own value types; stored by some callers as these numbers.
enum TRegDataType : uint8_t {
  rdUnknown = 0,
  rdString = 1,
  rdExpandString = 2,
  rdInteger = 3,
  rdBinary = 4,
  rdMultiString = 5,
};

struct TRegKeyInfo {
  uint32_t SubKeyCount = 0;
  uint32_t MaxSubKeyNameLen = 0;
  uint32_t ValueCount = 0;
  uint32_t MaxValueNameLen = 0;
  uint32_t MaxDataSize = 0;
  uint64_t LastWriteTime = 0;  // FILETIME
};

struct TRegDataInfo {
  TRegDataType DataType = rdUnknown;
  int32_t DataBytes = 0;
};

// Raised by CreateKey and by value reads and writes; the message reaches the logs as it stands.
class ERegistryException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bits OR-ed into every access mask a TRegistry asks for; taken by an object when it is created.
// 0 is the native (64-bit) view, kKeyWow64_32Key the 32-bit one.
extern uint32_t RegistryExtraAccess;

class TRegistry {
 public:
  // Over the default registry (the real one on Windows).
  TRegistry();
  // Over another registry-API layer (tests, the in-memory registry).
  explicit TRegistry(IRegistryApi& api);
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  static uint32_t DataTypeToRegType(TRegDataType t);
  static TRegDataType RegTypeToDataType(uint32_t regType);

  void CloseKey();
  // Closes the current key also when the root does not change.
  void SetRootKey(ytk::RootKey key);
  void SetAccess(uint32_t mask) { Access = mask | ExtraAccess; }

  // Raises "Failed to create key %s"; the current key does not change.
  bool CreateKey(const std::string& path);
  bool OpenKey(const std::string& path, bool canCreate);
  // Tries KEY_READ, READ_CONTROL|ENUMERATE|QUERY, then QUERY_VALUE; Access keeps the one granted.
  bool OpenKeyReadOnly(const std::string& path);
  // A handle opened with Access, not made current; 0 on failure. The caller closes it.
  RegKey GetKey(const std::string& path);
  bool KeyExists(const std::string& path);
  // Opens the key to change it: every key of the path opened as itself, none followed if it is
  // a registry link (the system's own links aside). A link on the way, or the key itself being
  // one, refuses it with the line "Not changed: <key> is a registry link to <target>" (False,
  // LinkRefused set). With CanCreate, missing keys are made.
  bool OpenKeyToChange(const std::string& path, bool canCreate);
  // Deletes the key with its whole sub-tree. An empty path does nothing and answers False, so a
  // root's content is never deleted through it. The path is opened as OpenKeyToChange opens it:
  // a link on the way refuses the delete; a key that is itself a link is deleted as the link,
  // its target untouched. Link keys inside the tree are not followed.
  bool DeleteKey(const std::string& path);
  // Copies the key (values with their own registry type and data, sub-keys) to NewPath, then
  // deletes the old key when Delete is set and the copy completed. Nothing happens unless the
  // old key exists and the new one does not. True only when the move happened: the whole tree
  // copied and, with Delete, the old key gone. Both keys are opened as OpenKeyToChange opens
  // them: a link on the way to either, either being one, or a link anywhere in the old key's
  // tree refuses the move with the line, nothing changed (LinkRefused set).
  bool MoveKey(const std::string& oldPath, const std::string& newPath, bool deleteOld);

  // Value changes act on the current key as OpenKeyToChange would open it: a key reached through
  // a registry link is not changed (the refusal is logged once).
  bool DeleteValue(const std::string& name);
  bool GetKeyInfo(TRegKeyInfo& info);
  void GetKeyNames(std::vector<std::string>& list);
  void GetValueNames(std::vector<std::string>& list);
  bool GetDataInfo(const std::string& name, TRegDataInfo& info);
  int32_t GetDataSize(const std::string& name);
  TRegDataType GetDataType(const std::string& name);
  bool ValueExists(const std::string& name);
  // The registry's own type number of a value; false when it cannot be queried.
  bool GetRegType(const std::string& name, uint32_t& regType);
  // A value of any type as stored: its registry type and every byte of its data. False when it
  // cannot be read; never raises.
  bool ReadRawValue(const std::string& name, uint32_t& regType, std::string& bytes);
  // Writes Bytes with the registry type as given (REG_QWORD and REG_NONE included); raises
  // "Failed to set data for '%s'".
  void WriteRawValue(const std::string& name, uint32_t regType, const std::string& bytes);

  void PutData(const std::string& name, const void* buffer, uint32_t size, TRegDataType type);
  int32_t GetData(const std::string& name, void* buffer, uint32_t bufSize, TRegDataType& type);

  void WriteString(const std::string& name, const std::string& value);
  void WriteExpandString(const std::string& name, const std::string& value);
  // Value holds a NUL after each item; the class adds the final NUL.
  void WriteMultiString(const std::string& name, const std::string& value);
  void WriteInteger(const std::string& name, int32_t value);
  void WriteBool(const std::string& name, bool value);
  void WriteBinaryData(const std::string& name, const void* buffer, uint32_t size);

  std::string ReadString(const std::string& name);
  // ReadString; the default only when the read raised (a missing value gives "").
  std::string ReadStringDef(const std::string& name, const std::string& def);
  int32_t ReadInteger(const std::string& name);
  bool ReadBool(const std::string& name);
  int32_t ReadBinaryData(const std::string& name, void* buffer, uint32_t bufSize);
  // The raw bytes: a NUL after each item and the final NULs.
  std::string ReadMultiString(const std::string& name);

  IRegistryApi& Api() { return api_; }

  // Set by OpenKeyToChange, DeleteKey and MoveKey when a registry link stopped them (and logged so).
  bool LinkRefused = false;
  // Logs the refusal of a change at the link met below the key path Prefix of the root (one
  // line, level 10) and sets LinkRefused.
  void RefuseLink(const std::string& prefix, const RegLinkSeen& link);

  RegKey CurrentKey = 0;
  ytk::RootKey RootKey = kHkeyCurrentUser;
  bool LazyWrite = true;
  std::string CurrentPath;
  uint32_t Access = 0;
  uint32_t ExtraAccess = 0;

 private:
  static bool IsRelative(const std::string& path);
  RegKey GetBaseKey(bool relative) const;
  void ChangeKey(RegKey key, const std::string& path, bool asIs = false);
  // Runs Change on a handle of the current key opened as OpenKeyToChange opens it: the current
  // key itself when it was opened so, else the key of CurrentPath opened again, none of its way
  // followed if it is a link. Answers the registry's code; kErrorRegistryLink when a link refused it.
  int32_t OnKeyAsIs(const std::function<int32_t(RegKey)>& change);
  static std::string StripLeading(const std::string& path);
  std::string FullPath(const std::string& path) const;
  int32_t QueryBytes(RegKey key, const std::string& name, uint32_t& regType, std::string& bytes);
  bool DeleteKeyIn(RegKey base, const std::string& sub, int depth);
  // "<root>\<prefix>\<link key> $YTK7881 <target>", the key and what it links to.
  std::string LinkText(const std::string& prefix, const RegLinkSeen& link) const;
  std::string BasePath(bool relative) const;
  void CopyValue(RegKey from, RegKey to, const std::string& name);
  // FromPath and ToPath name the two keys below the root, for a refusal's line.
  bool CopyTree(RegKey from, RegKey to, const std::string& fromPath, const std::string& toPath, int depth);
  // True, the refusal logged, when the key path below the root passes a link or is one.
  bool LinkOnTheWay(const std::string& path);
  // True, the refusal logged, when a key of Key's tree (Path below the root) is a link.
  bool LinkInTree(RegKey key, const std::string& path, int depth);

  IRegistryApi& api_;
  bool currentAsIs_ = false;
};

}  // namespace ytk
