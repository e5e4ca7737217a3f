// TRegistry over the registry-API layer: paths, the read-only mask fallback, tree delete and
// copy, and the typed reads and writes that raise.
#include "core/registry/qRegistry.h"

#include <cstring>

#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"

namespace ytk {

// Keeps one root and at most one open current key, and resolves each path against them: a leading
// backslash means from the root, otherwise from the current key if one is open. OpenKey and its
// variants set CurrentKey and CurrentPath together, and the value methods then work on that key,
// so a key must be opened first. Reads use the open handle directly, while value writes and
// deletes pass through OnKeyAsIs, which refuses a path that crosses a registry link. Tree delete
// and move walk sub-keys recursively and open each as itself. LinkRefused tells a link refusal
// from other failures.
uint32_t RegistryExtraAccess = 0;

namespace {

// The registry nests keys at most 512 deep; a walk deeper than that is looping.
constexpr int kMaxKeyDepth = 512;
// A value that keeps changing size between the size query and the read is given up after this.
constexpr int kMaxReadRetries = 4;

// Puts the name in place of the first %s by plain replacement, so percent signs inside the name
// stay as they are. The format must hold a %s: without one, find gives npos and replace throws
// std::out_of_range instead of ERegistryException.
[[noreturn]] void Raise(const char* fmt, const std::string& name) {
  std::string msg = fmt;
  size_t p = msg.find("%s");
  msg.replace(p, 2, name);
  throw ERegistryException(msg);
}

constexpr const char* kMsgCreateKey = "Failed to create key %s";
constexpr const char* kMsgSetData = "Failed to set data for '%s'";
constexpr const char* kMsgGetData = "Failed to get data for '%s'";
constexpr const char* kMsgDataType = "Invalid data type for '%s'";

}  // namespace

TRegistry::TRegistry() : TRegistry(DefaultRegistryApi()) {}

// The extra access bits are read once, here: a later change of RegistryExtraAccess reaches only
// objects built after it. The api must outlive this object, as the destructor still closes the
// current key through it.
TRegistry::TRegistry(IRegistryApi& api) : api_(api) {
  ExtraAccess = RegistryExtraAccess;
  Access = kKeyAllAccess | ExtraAccess;
}

TRegistry::~TRegistry() { CloseKey(); }

// The two mappings are not full inverses: a registry type outside these five becomes rdUnknown,
// and rdUnknown is written back as kRegNone. Code that must keep a value's type, such as
// CopyValue, therefore carries the raw number.
uint32_t TRegistry::DataTypeToRegType(TRegDataType t) {
  switch (t) {
    case rdString: return kRegSz;
    case rdExpandString: return kRegExpandSz;
    case rdInteger: return kRegDword;
    case rdBinary: return kRegBinary;
    case rdMultiString: return kRegMultiSz;
    default: return kRegNone;
  }
}

TRegDataType TRegistry::RegTypeToDataType(uint32_t regType) {
  switch (regType) {
    case kRegSz: return rdString;
    case kRegExpandSz: return rdExpandString;
    case kRegDword: return rdInteger;
    case kRegBinary: return rdBinary;
    case kRegMultiSz: return rdMultiString;
    default: return rdUnknown;
  }
}

// The empty path counts as relative and so names the current key itself, or the root when none is
// open.
bool TRegistry::IsRelative(const std::string& path) { return path.empty() || path[0] != '\\'; }

// Takes off one backslash only: "\Software\A" becomes "Software\A", the form the layer expects
// below a base key.
std::string TRegistry::StripLeading(const std::string& path) {
  return IsRelative(path) ? path : path.substr(1);
}

// With no key open a relative path starts at the root too. The handle returned is borrowed:
// callers compare an opened handle with it before closing, so that they don't close the base
// itself.
RegKey TRegistry::GetBaseKey(bool relative) const {
  return (CurrentKey == 0 || !relative) ? RootKey : CurrentKey;
}

// Gives the path from the root. With CurrentPath "Software\A", "B" gives "Software\A\B", "\B"
// gives "B" and the empty path gives "Software\A".
std::string TRegistry::FullPath(const std::string& path) const {
  std::string s = StripLeading(path);
  if (IsRelative(path) && CurrentKey != 0) return s.empty() ? CurrentPath : CurrentPath + "\\" + s;
  return s;
}

// Takes ownership of the key and closes the one before it. The path must not be a reference to
// CurrentPath, because CloseKey clears that string before it is assigned here.
void TRegistry::ChangeKey(RegKey key, const std::string& path, bool asIs) {
  CloseKey();
  CurrentKey = key;
  CurrentPath = path;
  currentAsIs_ = asIs;
}

// Runs one change on a handle known to have been reached without crossing a link. A key from
// OpenKeyToChange already is one; for another, CurrentPath is walked again from the root and the
// handle lasts for this call only. The result is the change's own code, or the error that kept it
// from running.
int32_t TRegistry::OnKeyAsIs(const std::function<int32_t(RegKey)>& change) {
  LinkRefused = false;
  if (CurrentKey == 0) return kErrorInvalidHandle;
  // An empty CurrentPath means the root itself, so there is no way to walk.
  if (currentAsIs_ || CurrentPath.empty()) return change(CurrentKey);
  RegKey h = 0;
  RegLinkSeen link;
  int32_t rc = api_.OpenKeyAsIs(RootKey, CurrentPath, Access, false, &h, &link);
  // Success alone is not enough: when the last key is a link, the layer opens the link's own key
  // and reports it in link.Path.
  if (rc == kErrorSuccess && link.Path.empty()) {
    rc = change(h);
  } else if (!link.Path.empty()) {
    RefuseLink("", link);
    rc = kErrorRegistryLink;
  }
  if (h != 0 && h != RootKey) api_.CloseKey(h);
  return rc;
}

void TRegistry::CloseKey() {
  if (CurrentKey == 0) return;
  // The flush needs the handle, so it comes before the close. With LazyWrite set, the system
  // writes the changes out in its own time.
  if (!LazyWrite) api_.FlushKey(CurrentKey);
  api_.CloseKey(CurrentKey);
  CurrentKey = 0;
  CurrentPath.clear();
}

// The parameter type is qualified because the member RootKey hides the type of that name. The open
// key is dropped since CurrentPath only has meaning below the old root.
void TRegistry::SetRootKey(ytk::RootKey key) {
  RootKey = key;
  CloseKey();
}

// Makes the key without opening it as the current one. It asks for full access whatever Access
// holds, and a key that already exists counts as success.
bool TRegistry::CreateKey(const std::string& path) {
  RegKey h = 0;
  int32_t rc = api_.CreateKey(GetBaseKey(IsRelative(path)), StripLeading(path), kKeyAllAccess | ExtraAccess,
                              &h, nullptr);
  if (rc != kErrorSuccess) Raise(kMsgCreateKey, path);
  if (h != GetBaseKey(IsRelative(path))) api_.CloseKey(h);
  return true;
}

bool TRegistry::OpenKey(const std::string& path, bool canCreate) {
  std::string s = StripLeading(path);
  RegKey base = GetBaseKey(IsRelative(path));
  RegKey h = 0;
  // An empty path names the base key, which exists already, so it is opened even when creation is
  // allowed.
  int32_t rc = (!canCreate || s.empty()) ? api_.OpenKey(base, s, Access, &h)
                                         : api_.CreateKey(base, s, Access, &h, nullptr);
  if (rc != kErrorSuccess) return false;
  // The path is built while the old current key still stands, since a relative one is joined to
  // CurrentPath. A failed open returned above, leaving the current key as it was.
  std::string newPath = FullPath(path);
  ChangeKey(h, newPath);
  return true;
}

// Tries the masks from the widest to the narrowest, so a key that grants only part of the read
// rights still opens. Any failure moves on to the next mask, a missing key included.
bool TRegistry::OpenKeyReadOnly(const std::string& path) {
  static constexpr uint32_t kMasks[] = {kKeyRead, kReadControl | kKeyEnumerateSubKeys | kKeyQueryValue,
                                        kKeyQueryValue};
  std::string s = StripLeading(path);
  RegKey base = GetBaseKey(IsRelative(path));
  for (uint32_t m : kMasks) {
    RegKey h = 0;
    if (api_.OpenKey(base, s, m | ExtraAccess, &h) != kErrorSuccess) continue;
    // The mask that worked stays in Access, so later opens through this object ask for these
    // rights until Access is set again.
    Access = m | ExtraAccess;
    std::string newPath = FullPath(path);
    ChangeKey(h, newPath);
    return true;
  }
  return false;
}

// Returns 0 on failure. Otherwise the caller owns the handle, unless it equals the base key, and
// the current key does not change.
RegKey TRegistry::GetKey(const std::string& path) {
  RegKey h = 0;
  if (api_.OpenKey(GetBaseKey(IsRelative(path)), StripLeading(path), Access, &h) != kErrorSuccess) return 0;
  return h;
}

// A key that exists but refuses these read rights is reported as absent.
bool TRegistry::KeyExists(const std::string& path) {
  uint32_t saved = Access;
  // GetKey opens with Access, so the member is lent the narrower mask and restored right after the
  // call.
  Access = kReadControl | kKeyEnumerateSubKeys | kKeyQueryValue | ExtraAccess;
  RegKey h = GetKey(path);
  Access = saved;
  if (h == 0) return false;
  if (h != GetBaseKey(IsRelative(path))) api_.CloseKey(h);
  return true;
}

// The part of a logged path that stands before a link's own path, which the layer counts from the
// key the walk began at.
std::string TRegistry::BasePath(bool relative) const {
  return relative && CurrentKey != 0 ? CurrentPath : std::string();
}

// For a prefix "Software\A" and a link path "B\L" the place reads as the root's name followed by
// "\Software\A\B\L", and then the target.
std::string TRegistry::LinkText(const std::string& prefix, const RegLinkSeen& link) const {
  std::string place = RootKeyToStr(RootKey);
  if (!prefix.empty()) place += "\\" + prefix;
  return place + "\\" + link.Path + " $YTK7881 " + link.Target;
}

// Sets the flag that lets a caller tell a refused link from a plain failure. The public operations
// that can end here clear it at their start, so it speaks of the last one.
void TRegistry::RefuseLink(const std::string& prefix, const RegLinkSeen& link) {
  LinkRefused = true;
  AddToLog("$YTK7880 " + LinkText(prefix, link), kLogError);
}

// Like OpenKey, but no key on the way may be a link, and the key is marked so that OnKeyAsIs can
// use its handle without a second walk.
bool TRegistry::OpenKeyToChange(const std::string& path, bool canCreate) {
  LinkRefused = false;
  const bool relative = IsRelative(path);
  const std::string s = StripLeading(path);
  RegKey h = 0;
  RegLinkSeen link;
  const int32_t rc = api_.OpenKeyAsIs(GetBaseKey(relative), s, Access, canCreate && !s.empty(), &h, &link);
  if (rc == kErrorSuccess && link.Path.empty()) {
    ChangeKey(h, FullPath(path), true);
    return true;
  }
  // Success here means the last key is itself a link and its own key was opened. For a link
  // earlier on the way the layer returns an error and no handle.
  if (rc == kErrorSuccess) api_.CloseKey(h);
  if (!link.Path.empty()) RefuseLink(BasePath(relative), link);
  return false;
}

// Deletes depth first, because the system refuses to delete a key that still has sub-keys.
// Failures below are not gathered: whatever is left makes the delete of this key fail, and that
// gives the result.
bool TRegistry::DeleteKeyIn(RegKey base, const std::string& sub, int depth) {
  if (depth > kMaxKeyDepth) {
    AddToLog("$YTK3802 " + sub, kLogError);
    return false;
  }
  // The standard delete right, which the handle must carry for DeleteKeyOf.
  constexpr uint32_t kDelete = 0x00010000;
  RegKey h = 0;
  RegLinkSeen link;
  if (api_.OpenKeyAsIs(base, sub, Access | kDelete, false, &h, &link) != kErrorSuccess) {
    // Only the first key's path has keys on the way; below it each name is opened alone.
    if (!link.Path.empty()) RefuseLink(BasePath(base == CurrentKey), link);
    return false;
  }
  // A key that is itself a link goes as the link: what it points to is no part of it.
  if (link.Path.empty()) {
    RegKeyInfoRaw info;
    if (api_.QueryInfoKey(h, &info) == kErrorSuccess) {
      // Last sub-key first, so the indexes still to come stay valid.
      for (uint32_t i = info.SubKeyCount; i-- > 0;) {
        std::string name;
        if (api_.EnumKey(h, i, &name) != kErrorSuccess) continue;
        bool isLink = false;
        // On failure isLink stays false, and the recursive call then finds out for itself, as it
        // too opens the name without following a link.
        api_.IsLinkKey(h, name, ExtraAccess, &isLink);
        if (isLink) {
          // Following a link would delete the tree it points to, outside this one.
          AddToLog("$YTK3803 " + name, kLogWarning);
          // The link stays in place, so this key still has a sub-key and its own delete below
          // fails.
          continue;
        }
        DeleteKeyIn(h, name, depth + 1);
      }
    }
  }
  // Deletes through the handle that was checked and emptied, not by name, so a key put under the
  // same name meanwhile is not hit.
  const bool deleted = api_.DeleteKeyOf(h) == kErrorSuccess;
  api_.CloseKey(h);
  if (deleted && !link.Path.empty()) AddToLog("$YTK7882 " + LinkText(BasePath(base == CurrentKey), link), kLogInfo);
  return deleted;
}

bool TRegistry::DeleteKey(const std::string& path) {
  LinkRefused = false;
  std::string s = StripLeading(path);
  // Without this check the empty path, or a lone backslash, would name the current key or the root
  // and empty it.
  if (s.empty()) return false;
  return DeleteKeyIn(GetBaseKey(IsRelative(path)), s, 0);
}

// Asks for the size, then reads, and starts over when the value outgrew the buffer in between.
// After kMaxReadRetries rounds the caller gets kErrorMoreData. The final resize trims the bytes of
// a value that shrank.
int32_t TRegistry::QueryBytes(RegKey key, const std::string& name, uint32_t& regType, std::string& bytes) {
  int32_t rc = kErrorMoreData;
  for (int attempt = 0; attempt < kMaxReadRetries && rc == kErrorMoreData; ++attempt) {
    uint32_t size = 0;
    rc = api_.QueryValue(key, name, &regType, nullptr, &size);
    if (rc != kErrorSuccess) break;
    bytes.assign(size, '\0');
    rc = api_.QueryValue(key, name, &regType, size ? bytes.data() : nullptr, &size);
    if (rc == kErrorSuccess) bytes.resize(size);
  }
  return rc;
}

// Carries the raw type number and the bytes across, so types TRegDataType has no name for survive.
// A failure raises, which abandons the whole copy, unlike an entry that CopyTree only marks as
// incomplete.
void TRegistry::CopyValue(RegKey from, RegKey to, const std::string& name) {
  uint32_t type = 0;
  std::string bytes;
  if (QueryBytes(from, name, type, bytes) != kErrorSuccess) Raise(kMsgGetData, name);
  if (api_.SetValue(to, name, type, bytes.data(), static_cast<uint32_t>(bytes.size())) != kErrorSuccess)
    Raise(kMsgSetData, name);
}

// Copies values and sub-keys of From into To; false when something could not be read, so the
// caller keeps the source. Sub-keys on both sides are opened as themselves: a link planted in
// either tree since the check is refused, never followed.
bool TRegistry::CopyTree(RegKey from, RegKey to, const std::string& fromPath, const std::string& toPath, int depth) {
  // Reported as incomplete, so MoveKey does not delete a source whose deepest part was left
  // behind.
  if (depth > kMaxKeyDepth) return false;
  bool complete = true;
  uint32_t type = 0, size = 0;
  // The default value has the empty name and is copied here when it is set; the loop below skips
  // that name so it is not copied twice.
  if (api_.QueryValue(from, "", &type, nullptr, &size) == kErrorSuccess) CopyValue(from, to, "");
  RegKeyInfoRaw info;
  if (api_.QueryInfoKey(from, &info) != kErrorSuccess) return false;
  for (uint32_t i = 0; i < info.ValueCount; ++i) {
    std::string name;
    if (api_.EnumValue(from, i, &name) != kErrorSuccess) {
      complete = false;
      continue;
    }
    if (!name.empty()) CopyValue(from, to, name);
  }
  for (uint32_t i = 0; i < info.SubKeyCount; ++i) {
    std::string name;
    RegKey src = 0;
    RegLinkSeen link;
    if (api_.EnumKey(from, i, &name) != kErrorSuccess ||
        api_.OpenKeyAsIs(from, name, Access, false, &src, &link) != kErrorSuccess || !link.Path.empty()) {
      // A sub-key that is itself a link was opened as its own key, so there can be a handle to
      // close even though it is refused.
      if (src != 0) api_.CloseKey(src);
      if (!link.Path.empty()) RefuseLink(fromPath, link);
      complete = false;
      continue;
    }
    RegKey dst = 0;
    link = RegLinkSeen{};
    // Opens the target's sub-key or creates it.
    const int32_t rc = api_.OpenKeyAsIs(to, name, kKeyAllAccess | ExtraAccess, true, &dst, &link);
    if (rc != kErrorSuccess || !link.Path.empty()) {
      if (dst != 0) api_.CloseKey(dst);
      api_.CloseKey(src);
      if (link.Path.empty()) Raise(kMsgCreateKey, name);
      RefuseLink(toPath, link);
      complete = false;
      continue;
    }
    // Each level owns two handles, and a raise from any depth passes through here so that every
    // level closes its own pair.
    try {
      if (!CopyTree(src, dst, fromPath + "\\" + name, toPath + "\\" + name, depth + 1)) complete = false;
    } catch (...) {
      api_.CloseKey(dst);
      api_.CloseKey(src);
      throw;
    }
    api_.CloseKey(dst);
    api_.CloseKey(src);
  }
  return complete;
}

// Tests a path from the root and logs the link it meets. A path that does not exist gives false,
// which lets MoveKey test its target before that is made.
bool TRegistry::LinkOnTheWay(const std::string& path) {
  RegKey h = 0;
  RegLinkSeen link;
  // Only the view bits of ExtraAccess are kept, so that the test asks for as few rights as it can.
  const int32_t rc = api_.OpenKeyAsIs(RootKey, path, kKeyQueryValue | (ExtraAccess & kKeyWow64Res), false, &h, &link);
  if (rc == kErrorSuccess && h != RootKey) api_.CloseKey(h);
  if (link.Path.empty()) return false;
  RefuseLink("", link);
  return true;
}

// Searches depth first and stops at the first link, so one refusal is logged. Keys it cannot query
// or open count as holding none.
bool TRegistry::LinkInTree(RegKey key, const std::string& path, int depth) {
  // Deeper than the registry nests is left to the copy, which gives it up as incomplete.
  if (depth > kMaxKeyDepth) return false;
  RegKeyInfoRaw info;
  if (api_.QueryInfoKey(key, &info) != kErrorSuccess) return false;
  for (uint32_t i = 0; i < info.SubKeyCount; ++i) {
    std::string name;
    if (api_.EnumKey(key, i, &name) != kErrorSuccess) continue;
    RegKey h = 0;
    RegLinkSeen link;
    // A sub-key this cannot open the copy cannot open either: it is left to the copy.
    if (api_.OpenKeyAsIs(key, name, kKeyRead | (ExtraAccess & kKeyWow64Res), false, &h, &link) != kErrorSuccess)
      continue;
    // A link is not entered: its own key is what the move would have reached through.
    const bool found = !link.Path.empty() || LinkInTree(h, path + "\\" + name, depth + 1);
    if (!link.Path.empty()) RefuseLink(path, link);
    api_.CloseKey(h);
    if (found) return true;
  }
  return false;
}

// Checks first, then copies, then deletes the source if asked. The target must not exist yet,
// which also turns down a move of a key onto itself. A target that cannot be created, or a value
// that cannot be copied, raises instead of returning false.
bool TRegistry::MoveKey(const std::string& oldPath, const std::string& newPath, bool deleteOld) {
  LinkRefused = false;
  // Both keys are reached from the root, each key of the way as itself: a link there would make
  // this copy another key's content, or create and fill keys wherever it points.
  std::string from = FullPath(oldPath), to = FullPath(newPath);
  if (LinkOnTheWay(from) || LinkOnTheWay(to)) return false;
  if (!KeyExists(oldPath) || KeyExists(newPath)) return false;
  // A target inside the source would copy into itself without end.
  if (StartsText(from + "\\", to)) {
    AddToLog("$YTK3804 " + to, kLogError);
    return false;
  }
  RegKey src = 0;
  RegLinkSeen link;
  if (api_.OpenKeyAsIs(RootKey, from, Access, false, &src, &link) != kErrorSuccess || !link.Path.empty()) {
    if (src != 0) api_.CloseKey(src);
    if (!link.Path.empty()) RefuseLink("", link);
    return false;
  }
  // A link anywhere in the tree refuses the whole move before anything is made.
  if (LinkInTree(src, from, 0)) {
    api_.CloseKey(src);
    return false;
  }
  bool complete = false;
  // The outer block guards src and the inner one dst, as both CopyTree and Raise can throw.
  try {
    RegKey dst = 0;
    link = RegLinkSeen{};
    const int32_t rc = api_.OpenKeyAsIs(RootKey, to, Access, true, &dst, &link);
    if (rc != kErrorSuccess || !link.Path.empty()) {
      if (dst != 0) api_.CloseKey(dst);
      // This raise leaves through the outer catch, which closes src; the refusal after it returns
      // normally and so closes src itself.
      if (link.Path.empty()) Raise(kMsgCreateKey, newPath);
      RefuseLink("", link);
      api_.CloseKey(src);
      return false;
    }
    try {
      complete = CopyTree(src, dst, from, to, 0);
    } catch (...) {
      api_.CloseKey(dst);
      throw;
    }
    api_.CloseKey(dst);
  } catch (...) {
    api_.CloseKey(src);
    throw;
  }
  api_.CloseKey(src);
  // When the source is to stay, the result tells whether the copy is whole.
  if (!deleteOld) return complete;
  // The source is kept as the only full copy; what was already copied stays at the target.
  if (!complete) {
    AddToLog("$YTK3805 " + from, kLogError);
    return false;
  }
  return DeleteKey(oldPath);
}

// False covers a missing value, a refused link and no open key alike; LinkRefused singles out the
// link.
bool TRegistry::DeleteValue(const std::string& name) {
  return OnKeyAsIs([&](RegKey k) { return api_.DeleteValue(k, name); }) == kErrorSuccess;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
  // Cleared first, so a failed call leaves zeros and not the figures of an earlier key.
  info = TRegKeyInfo{};
  if (CurrentKey == 0) return false;
  RegKeyInfoRaw raw;
  if (api_.QueryInfoKey(CurrentKey, &raw) != kErrorSuccess) return false;
  info.SubKeyCount = raw.SubKeyCount;
  info.MaxSubKeyNameLen = raw.MaxSubKeyNameLen;
  info.ValueCount = raw.ValueCount;
  info.MaxValueNameLen = raw.MaxValueNameLen;
  info.MaxDataSize = raw.MaxDataSize;
  info.LastWriteTime = raw.LastWriteTime;
  return true;
}

// The count is taken once before the loop. A name that cannot be fetched is left out, so the list
// may be shorter than SubKeyCount.
void TRegistry::GetKeyNames(std::vector<std::string>& list) {
  list.clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  for (uint32_t i = 0; i < info.SubKeyCount; ++i) {
    std::string name;
    if (api_.EnumKey(CurrentKey, i, &name) == kErrorSuccess) list.push_back(name);
  }
}

void TRegistry::GetValueNames(std::vector<std::string>& list) {
  list.clear();
  TRegKeyInfo info;
  if (!GetKeyInfo(info)) return;
  for (uint32_t i = 0; i < info.ValueCount; ++i) {
    std::string name;
    if (api_.EnumValue(CurrentKey, i, &name) == kErrorSuccess) list.push_back(name);
  }
}

bool TRegistry::GetRegType(const std::string& name, uint32_t& regType) {
  uint32_t size = 0;
  regType = kRegNone;
  // A null buffer asks the layer for type and size only, without the data.
  return CurrentKey != 0 && api_.QueryValue(CurrentKey, name, &regType, nullptr, &size) == kErrorSuccess;
}

// The bytes are meaningful only when this returns true.
bool TRegistry::ReadRawValue(const std::string& name, uint32_t& regType, std::string& bytes) {
  bytes.clear();
  return CurrentKey != 0 && QueryBytes(CurrentKey, name, regType, bytes) == kErrorSuccess;
}

// Stores the type number as given, without the mapping PutData applies, so what ReadRawValue
// returned can be written back unchanged.
void TRegistry::WriteRawValue(const std::string& name, uint32_t regType, const std::string& bytes) {
  if (OnKeyAsIs([&](RegKey k) {
        return api_.SetValue(k, name, regType, bytes.data(), static_cast<uint32_t>(bytes.size()));
      }) != kErrorSuccess)
    Raise(kMsgSetData, name);
}

bool TRegistry::GetDataInfo(const std::string& name, TRegDataInfo& info) {
  info = TRegDataInfo{};
  uint32_t type = 0, size = 0;
  if (CurrentKey == 0 || api_.QueryValue(CurrentKey, name, &type, nullptr, &size) != kErrorSuccess)
    return false;
  info.DataType = RegTypeToDataType(type);
  // For string types the layer counts the size in program-text bytes, not in the UTF-16 bytes the
  // registry stores.
  info.DataBytes = static_cast<int32_t>(size);
  return true;
}

// Returns -1 for a value that cannot be queried, which keeps it apart from an empty one of size 0.
int32_t TRegistry::GetDataSize(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataBytes : -1;
}

TRegDataType TRegistry::GetDataType(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info) ? info.DataType : rdUnknown;
}

bool TRegistry::ValueExists(const std::string& name) {
  TRegDataInfo info;
  return GetDataInfo(name, info);
}

void TRegistry::PutData(const std::string& name, const void* buffer, uint32_t size, TRegDataType type) {
  if (OnKeyAsIs([&](RegKey k) { return api_.SetValue(k, name, DataTypeToRegType(type), buffer, size); }) !=
      kErrorSuccess)
    Raise(kMsgSetData, name);
}

// Returns the number of bytes read. A buffer that is too small raises like a missing value, as the
// layer answers with an error and not with part of the data.
int32_t TRegistry::GetData(const std::string& name, void* buffer, uint32_t bufSize, TRegDataType& type) {
  uint32_t regType = 0;
  uint32_t size = bufSize;
  if (CurrentKey == 0 || api_.QueryValue(CurrentKey, name, &regType, buffer, &size) != kErrorSuccess)
    Raise(kMsgGetData, name);
  type = RegTypeToDataType(regType);
  return static_cast<int32_t>(size);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The closing NUL is part of the stored data: "abc" is passed on as 4 bytes.
  PutData(name, value.c_str(), static_cast<uint32_t>(value.size() + 1), rdString);
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value) {
  PutData(name, value.c_str(), static_cast<uint32_t>(value.size() + 1), rdExpandString);
}

void TRegistry::WriteMultiString(const std::string& name, const std::string& value) {
  // Adds one NUL, the one that ends the list; each string in the value must bring its own. Two
  // one-letter strings with their NULs are 4 bytes and are passed on as 5.
  PutData(name, value.c_str(), static_cast<uint32_t>(value.size() + 1), rdMultiString);
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  uint8_t b[4];
  std::memcpy(b, &value, 4);
  PutData(name, b, 4, rdInteger);
}

void TRegistry::WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }

void TRegistry::WriteBinaryData(const std::string& name, const void* buffer, uint32_t size) {
  PutData(name, buffer, size, rdBinary);
}

std::string TRegistry::ReadString(const std::string& name) {
  int32_t size = GetDataSize(name);
  // A missing value (-1) and an empty one (0) both give an empty string here, before any type
  // check.
  if (size <= 0) return std::string();
  uint32_t regType = 0;
  std::string s;
  // The size query may come before a change of the value; read again at the new size.
  if (CurrentKey == 0 || QueryBytes(CurrentKey, name, regType, s) != kErrorSuccess) Raise(kMsgGetData, name);
  TRegDataType t = RegTypeToDataType(regType);
  if (t != rdString && t != rdExpandString) Raise(kMsgDataType, name);
  // Cuts at the first NUL, which removes the stored terminator and anything after it; data stored
  // without one is kept whole.
  size_t nul = s.find('\0');
  if (nul != std::string::npos) s.resize(nul);
  return s;
}

std::string TRegistry::ReadStringDef(const std::string& name, const std::string& def) {
  try {
    return ReadString(name);
  } catch (const ERegistryException&) {
    return def;
  }
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  // Zeroed so that a value of fewer than 4 bytes leaves the rest at 0. One longer than 4 does not
  // fit, and GetData raises.
  uint8_t b[4] = {0, 0, 0, 0};
  TRegDataType t = rdUnknown;
  GetData(name, b, 4, t);
  if (t != rdInteger) Raise(kMsgDataType, name);
  int32_t v = 0;
  std::memcpy(&v, b, 4);
  return v;
}

bool TRegistry::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

// A missing value gives 0 without raising. String and integer values are turned down, while types
// outside the mapping arrive as rdUnknown and pass.
int32_t TRegistry::ReadBinaryData(const std::string& name, void* buffer, uint32_t bufSize) {
  TRegDataInfo info;
  if (!GetDataInfo(name, info)) return 0;
  bool typeOk = info.DataType == rdBinary || info.DataType == rdMultiString || info.DataType == rdUnknown;
  // A buffer too small raises the same message as a wrong type.
  if (!typeOk || static_cast<uint32_t>(info.DataBytes) > bufSize) Raise(kMsgDataType, name);
  TRegDataType t = rdUnknown;
  return GetData(name, buffer, bufSize, t);
}

std::string TRegistry::ReadMultiString(const std::string& name) {
  int32_t size = GetDataSize(name);
  // Room beyond the reported size: a value may grow between the query and the read.
  std::string s(static_cast<size_t>(size < 0 ? 0 : size) + 16, '\0');
  int32_t n = ReadBinaryData(name, s.data(), static_cast<uint32_t>(s.size()));
  s.resize(n < 0 ? 0 : static_cast<size_t>(n));
  return s;
}

}  // namespace ytk
