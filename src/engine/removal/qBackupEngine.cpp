// The registry backup engine, its ".zbk" stream and the recording registry layer.
#include "engine/removal/qBackupEngine.h"

#include <bit>
#include <random>
#include <utility>

#include "archive/Deflate.h"
#include "core/files/qFileIO.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "core/runtime/qutil.h"
#include "core/text/qText.h"
#include "core/registry/qRootKey.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/qFileReader.h"

namespace ytk {

namespace {

constexpr char kBackupMagic[] = "BACKUP";
constexpr size_t kBackupMagicSize = 6;
// 4.18 as a 48-bit real: exponent byte 131, then the mantissa with the sign in the top bit.
constexpr uint8_t kBackupVersion[6] = {0x83, 0x29, 0x5C, 0x8F, 0xC2, 0x05};
// The registry nests keys at most 512 deep; a walk deeper than that is looping.
constexpr int kMaxBackupDepth = 512;
// The body's records are deflated at the strongest setting.
constexpr int kBackupDeflateLevel = 9;

const uint16_t kKnownKinds[] = {kBackupKeyExisted, kBackupValueMissing, kBackupDword,      kBackupString,
                                kBackupExpandString, kBackupMultiString, kBackupRawValue, kBackupKeyMissing};

bool KnownKind(uint16_t kind) {
  for (uint16_t k : kKnownKinds)
    if (k == kind) return true;
  return false;
}

bool ValidView(uint32_t view) { return view == 0 || view == kKeyWow64_64Key || view == kKeyWow64_32Key; }

// The long root names become the short ones the key records keep.
std::string ShortRootName(const std::string& root) {
  static const std::pair<const char*, const char*> kShort[] = {{"HKEY_LOCAL_MACHINE", "HKLM"},
                                                               {"HKEY_CLASSES_ROOT", "HKCR"},
                                                               {"HKEY_CURRENT_USER", "HKCU"},
                                                               {"HKEY_CURRENT_CONFIG", "HKCC"}};
  std::string r = root;
  for (const auto& [from, to] : kShort) {
    size_t p = PosText(from, r);
    if (p != std::string::npos) r.replace(p, std::char_traits<char>::length(from), to);
  }
  return r;
}

// Key path parts, empty ones (doubled or outer backslashes) not counted.
size_t PathDepth(const std::string& path) {
  size_t n = 0;
  for (const std::string& part : SplitText(path, "\\"))
    if (!Trim(part).empty()) ++n;
  return n;
}

uint8_t RandomScrambleByte() {
  std::random_device rd;
  return static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 254)(rd));
}

bool PutText(std::string& out, const std::string& s) {
  if (s.size() > UINT32_MAX) return false;
  if (s.size() < kBackupLongText) {
    PutU16(out, static_cast<uint16_t>(s.size()));
  } else {
    PutU16(out, kBackupLongText);
    PutU32(out, static_cast<uint32_t>(s.size()));
  }
  out += s;
  return true;
}

bool GetText(ByteView v, uint64_t& pos, std::string& s) {
  uint16_t n16 = 0;
  if (!v.U16(pos, &n16)) return false;
  uint64_t at = pos + 2, len = n16;
  if (n16 == kBackupLongText) {
    uint32_t n32 = 0;
    if (!v.U32(at, &n32)) return false;
    at += 4;
    len = n32;
  }
  const uint8_t* p = v.Need(at, len);
  if (!p) return false;
  s.assign(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
  pos = at + len;
  return true;
}

enum class TRecordRead { kOk, kEnd, kTruncated, kDamaged };

TRecordRead ReadRecord(ByteView body, uint64_t& pos, TBackupRec& r) {
  if (pos >= body.size()) return TRecordRead::kEnd;
  uint16_t type = 0;
  if (!body.U16(pos, &type)) return TRecordRead::kTruncated;
  uint64_t at = pos + 2;
  r = TBackupRec{};
  r.RecType = type & 0xFF;
  r.View = type & 0xFF00u;
  if (!KnownKind(r.RecType) || !ValidView(r.View)) return TRecordRead::kDamaged;
  if (r.RecType == kBackupRawValue) {
    if (!body.U32(at, &r.RegType)) return TRecordRead::kTruncated;
    at += 4;
  }
  for (std::string* s : {&r.BackupID, &r.Root, &r.KeyPath, &r.ValueName, &r.Data})
    if (!GetText(body, at, *s)) return TRecordRead::kTruncated;
  pos = at;
  return TRecordRead::kOk;
}

bool IsPredefinedRoot(RegKey key) {
  for (RootKey r : {kHkeyClassesRoot, kHkeyCurrentUser, kHkeyLocalMachine, kHkeyUsers, kHkeyPerformanceData,
                    kHkeyCurrentConfig, kHkeyDynData})
    if (key == r) return true;
  return false;
}

std::string StripSlashes(const std::string& path) {
  size_t b = path.find_first_not_of('\\');
  if (b == std::string::npos) return {};
  size_t e = path.find_last_not_of('\\');
  return path.substr(b, e - b + 1);
}

std::string JoinKey(const std::string& a, const std::string& b) {
  if (a.empty()) return b;
  if (b.empty()) return a;
  return a + "\\" + b;
}

}  // namespace

// ---- The stream ----

uint32_t BackupChecksum(ByteView stream) {
  uint32_t sum = 0;
  const uint8_t* p = stream.data();
  for (uint64_t i = 0; i < stream.size(); ++i) {
    if (i >= kBackupChecksumOffset && i < kBackupChecksumOffset + 4) continue;
    sum += static_cast<uint32_t>(i) * p[i];
  }
  return sum;
}

bool PackBackupStream(std::string& stream) {
  if (stream.size() < kBackupHeaderSize) return false;
  std::string packed;
  if (archive::DeflateRaw(ByteView(stream).From(kBackupHeaderSize), &packed, kBackupDeflateLevel) !=
      archive::Status::kOk)
    return false;
  stream.resize(kBackupHeaderSize);
  for (int i = 0; i < 4; ++i) stream[kBackupChecksumOffset + i] = 0;
  // The databases' own byte scramble, keyed by the offset and the header's random byte.
  const uint8_t param = static_cast<uint8_t>(stream[kBackupScrambleOffset]);
  stream.reserve(kBackupHeaderSize + packed.size());
  for (size_t j = 0; j < packed.size(); ++j) {
    const uint64_t pos = kBackupHeaderSize + j;
    stream.push_back(static_cast<char>(ScrambleBaseByte(static_cast<uint8_t>(packed[j]), pos, param, 0)));
  }
  const uint32_t sum = BackupChecksum(stream);
  for (int i = 0; i < 4; ++i) stream[kBackupChecksumOffset + i] = static_cast<char>((sum >> (8 * i)) & 0xFF);
  return true;
}

bool UnpackBackupStream(std::string& stream) {
  if (stream.size() < kBackupHeaderSize || stream.compare(0, kBackupMagicSize, kBackupMagic) != 0) return false;
  uint32_t kept = 0;
  ByteView(stream).U32(kBackupChecksumOffset, &kept);
  if (BackupChecksum(stream) != kept) return false;
  for (int i = 0; i < 4; ++i) stream[kBackupChecksumOffset + i] = 0;
  const uint8_t param = static_cast<uint8_t>(stream[kBackupScrambleOffset]);
  for (uint64_t p = kBackupHeaderSize; p < stream.size(); ++p)
    stream[p] = static_cast<char>(UnscrambleBaseByte(static_cast<uint8_t>(stream[p]), p, param, 0));
  archive::StringSink body;
  body.bytes.assign(stream, 0, kBackupHeaderSize);
  if (archive::InflateRaw(ByteView(stream).From(kBackupHeaderSize), body, kMaxBackupBodyBytes) !=
      archive::Status::kOk)
    return false;
  stream = std::move(body.bytes);
  return true;
}

// ---- The engine ----

TQBackupEngine::TQBackupEngine() : TQBackupEngine(DefaultRegistryApi()) {}

TQBackupEngine::TQBackupEngine(IRegistryApi& api) : api_(api) {}

void TQBackupEngine::SetBackupID(const std::string& id) { backupId_ = AnsiUpperCase(Trim(id)); }

void TQBackupEngine::Add(uint16_t kind, uint32_t view, const std::string& root, const std::string& keyPath,
                         const std::string& valueName, std::string data, uint32_t regType) {
  TBackupRec r;
  r.BackupID = backupId_;
  r.RecType = kind;
  r.View = view & kKeyWow64Res;
  r.RegType = regType;
  r.Root = root;
  r.KeyPath = keyPath;
  r.ValueName = valueName;
  r.Data = std::move(data);
  records_.push_back(std::move(r));
}

namespace {

// The registry object of one step, in the view given.
void InView(TRegistry& r, RootKey root, uint32_t view) {
  r.ExtraAccess = view & kKeyWow64Res;
  r.SetAccess(kKeyAllAccess);
  r.SetRootKey(root);
}

// Names are compared without regard to letter case; an undo writes back the spelling the
// registry holds, not the caller's.
std::string StoredName(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names)
    if (SameText(n, name)) return n;
  return name;
}

std::string StoredKeyPath(IRegistryApi& api, RootKey root, const std::string& path, uint32_t view) {
  const size_t cut = path.find_last_of('\\');
  const std::string parent = cut == std::string::npos ? std::string() : path.substr(0, cut);
  const std::string leaf = cut == std::string::npos ? path : path.substr(cut + 1);
  TRegistry r(api);
  InView(r, root, view);
  if (leaf.empty() || !r.OpenKeyReadOnly(parent)) return path;
  std::vector<std::string> names;
  r.GetKeyNames(names);
  return (cut == std::string::npos ? std::string() : parent + "\\") + StoredName(names, leaf);
}

// What a record of the key would read: the key itself (0), nothing as a link lies on its way
// (-1; the change it precedes is refused), or a key that is itself a link (1), recorded as a key
// and never as its target's content.
int LinkWay(IRegistryApi& api, RootKey root, const std::string& path, uint32_t view) {
  RegKey h = 0;
  RegLinkSeen link;
  const int32_t rc = api.OpenKeyAsIs(root, path, kKeyRead | (view & kKeyWow64Res), false, &h, &link);
  if (rc == kErrorSuccess && h != root) api.CloseKey(h);
  if (link.Path.empty()) return 0;
  return rc == kErrorSuccess ? 1 : -1;
}

struct TValueRecord {
  uint16_t Kind = 0;
  uint32_t RegType = 0;
  std::string Data;
};

// How a value of the open key is kept. Strings and numbers of the ordinary form are kept as text
// and number; every other value, an odd string or number included, as its exact bytes and type.
bool ValueRecordOf(TRegistry& r, const std::string& name, TValueRecord* out) {
  uint32_t type = 0;
  std::string bytes;
  if (!r.ReadRawValue(name, type, bytes)) return false;
  out->RegType = type;
  if (type == kRegSz || type == kRegExpandSz) {
    const std::string text = bytes.substr(0, bytes.find('\0'));
    if (bytes == text + '\0') {
      out->Kind = type == kRegSz ? kBackupString : kBackupExpandString;
      out->Data = text;
      return true;
    }
  } else if (type == kRegDword && bytes.size() == 4) {
    const uint32_t u = static_cast<uint8_t>(bytes[0]) | (static_cast<uint8_t>(bytes[1]) << 8) |
                       (static_cast<uint8_t>(bytes[2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24);
    out->Kind = kBackupDword;
    out->Data = std::to_string(static_cast<int32_t>(u));
    return true;
  } else if (type == kRegMultiSz) {
    out->Kind = kBackupMultiString;
    out->Data = std::move(bytes);
    return true;
  }
  out->Kind = kBackupRawValue;
  out->Data = std::move(bytes);
  return true;
}

}  // namespace

int32_t TQBackupEngine::BackupValueAs(const std::string& root, const std::string& keyPath,
                                      const std::string& valueName, uint32_t view, bool recordMissing) {
  const RootKey rk = StrToRootKey(root);
  if (!Enabled || rk == 0 || keyPath.empty()) return 0;
  // A value reached through a link is the target's, not this key's.
  if (LinkWay(api_, rk, keyPath, view) != 0) return 0;
  try {
    TRegistry r(api_);
    InView(r, rk, view);
    if (!r.OpenKeyReadOnly(keyPath)) return 0;
    if (r.ValueExists(valueName)) {
      std::vector<std::string> names;
      r.GetValueNames(names);
      TValueRecord v;
      if (ValueRecordOf(r, valueName, &v))
        Add(v.Kind, view, root, keyPath, StoredName(names, valueName), std::move(v.Data), v.RegType);
    } else if (recordMissing) {
      Add(kBackupValueMissing, view, root, keyPath, valueName, {});
    }
  } catch (const std::exception& e) {
    AddToDebugLog("Registry backup of " + root + "\\" + keyPath + "\\" + valueName + ": " + e.what());
  }
  return 0;
}

int32_t TQBackupEngine::BackupValue(const std::string& root, const std::string& keyPath,
                                    const std::string& valueName, uint32_t view) {
  return BackupValueAs(root, keyPath, valueName, view, true);
}

int32_t TQBackupEngine::BackupExistingValue(const std::string& root, const std::string& keyPath,
                                            const std::string& valueName, uint32_t view) {
  return BackupValueAs(root, keyPath, valueName, view, false);
}

int32_t TQBackupEngine::BackupMissingKey(const std::string& root, const std::string& keyPath, uint32_t view) {
  if (!Enabled) return 0;
  const std::string name = ShortRootName(root);
  const RootKey rk = StrToRootKey(name);
  if (rk == 0 || keyPath.empty()) return 0;
  TRegistry r(api_);
  InView(r, rk, view);
  if (!r.KeyExists(keyPath)) Add(kBackupKeyMissing, view, name, keyPath, {}, {});
  return 0;
}

int32_t TQBackupEngine::BackupKey(const std::string& root, const std::string& keyPath, uint32_t view) {
  if (!Enabled) return 0;
  const std::string name = ShortRootName(root);
  const RootKey rk = StrToRootKey(name);
  if (rk == 0 || keyPath.empty()) return 0;
  const int way = LinkWay(api_, rk, keyPath, view);
  if (way < 0) return 0;
  // A link key is deleted as the link: it is recorded as a key, and its target's tree is none of it.
  if (way > 0) {
    Add(kBackupKeyExisted, view, name, StoredKeyPath(api_, rk, keyPath, view), {}, {});
    return 0;
  }
  try {
    BackupTree(rk, name, StoredKeyPath(api_, rk, keyPath, view), view, 0);
  } catch (const std::exception& e) {
    AddToDebugLog("Registry backup of " + name + "\\" + keyPath + ": " + e.what());
  }
  return 0;
}

void TQBackupEngine::BackupTree(RootKey root, const std::string& rootName, const std::string& keyPath, uint32_t view,
                                int depth) {
  if (depth > kMaxBackupDepth) {
    AddToLog("$YTK3713 " + keyPath, kLogError);
    return;
  }
  TRegistry r(api_);
  InView(r, root, view);
  if (!r.OpenKeyReadOnly(keyPath)) return;
  Add(kBackupKeyExisted, view, rootName, keyPath, {}, {});
  std::vector<std::string> names;
  r.GetValueNames(names);
  for (const std::string& n : names) {
    TValueRecord v;
    if (ValueRecordOf(r, n, &v)) Add(v.Kind, view, rootName, keyPath, n, std::move(v.Data), v.RegType);
  }
  r.GetKeyNames(names);
  const std::string prefix = keyPath.back() == '\\' ? keyPath : keyPath + "\\";
  for (const std::string& n : names) {
    bool link = false;
    r.Api().IsLinkKey(r.CurrentKey, n, view & kKeyWow64Res, &link);
    // A link's target lies outside this tree, and the tree's deletion leaves it alone.
    if (!link) BackupTree(root, rootName, prefix + n, view, depth + 1);
  }
}

void TQBackupEngine::RestoreRecord(const TBackupRec& rec) {
  const RootKey rk = StrToRootKey(rec.Root);
  if (rk == 0) return;
  TRegistry r(api_);
  InView(r, rk, rec.View);
  switch (rec.RecType) {
    case kBackupKeyExisted:
      r.CreateKey(rec.KeyPath);
      return;
    case kBackupValueMissing:
      if (r.OpenKey(rec.KeyPath, false) && r.ValueExists(rec.ValueName)) r.DeleteValue(rec.ValueName);
      return;
    case kBackupDword: {
      int32_t v = 0;
      // A number that does not read back is left out before anything is changed.
      if (!TryStrToInt(rec.Data, &v)) {
        AddToLog("$YTK3714 " + rec.KeyPath + "\\" + rec.ValueName, kLogError);
        return;
      }
      if (r.OpenKey(rec.KeyPath, true)) r.WriteInteger(rec.ValueName, v);
      return;
    }
    case kBackupString:
      if (r.OpenKey(rec.KeyPath, true)) r.WriteString(rec.ValueName, rec.Data);
      return;
    case kBackupExpandString:
      if (r.OpenKey(rec.KeyPath, true)) r.WriteExpandString(rec.ValueName, rec.Data);
      return;
    case kBackupMultiString:
      if (r.OpenKey(rec.KeyPath, true)) r.WriteRawValue(rec.ValueName, kRegMultiSz, rec.Data);
      return;
    case kBackupRawValue:
      if (r.OpenKey(rec.KeyPath, true)) r.WriteRawValue(rec.ValueName, rec.RegType, rec.Data);
      return;
    case kBackupKeyMissing:
      // A root-level path (or a damaged record's empty one) would take a whole hive with it.
      if (PathDepth(rec.KeyPath) < 2) {
        AddToLog("$YTK3715 " + rec.Root + "\\" + rec.KeyPath, kLogError);
        return;
      }
      r.DeleteKey(rec.KeyPath);
      return;
    default:
      return;
  }
}

int32_t TQBackupEngine::Restore(const std::string& id, bool deleteAfter) {
  const std::string want = AnsiUpperCase(Trim(id));
  for (size_t i = records_.size(); i-- > 0;) {
    if (records_[i].BackupID != want) continue;
    try {
      RestoreRecord(records_[i]);
    } catch (const std::exception& e) {
      AddToDebugLog("Registry restore of " + records_[i].KeyPath + ": " + e.what());
    }
  }
  if (deleteAfter) DeleteBackupID(want);
  return 1;
}

bool TQBackupEngine::HasBackupID(const std::string& id) const {
  const std::string want = AnsiUpperCase(Trim(id));
  for (const TBackupRec& r : records_)
    if (r.BackupID == want) return true;
  return false;
}

int32_t TQBackupEngine::DeleteBackupID(const std::string& id) {
  const std::string want = AnsiUpperCase(Trim(id));
  std::erase_if(records_, [&](const TBackupRec& r) { return r.BackupID == want; });
  return 1;
}

bool TQBackupEngine::DeleteRecord(size_t index) {
  if (index >= records_.size()) return false;
  records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

bool TQBackupEngine::Clear() {
  records_.clear();
  return true;
}

bool TQBackupEngine::SaveToStream(std::string& out) const {
  out.assign(kBackupMagic, kBackupMagicSize);
  PutU64(out, std::bit_cast<uint64_t>(LocalDateTimeNow()));
  out.append(reinterpret_cast<const char*>(kBackupVersion), sizeof kBackupVersion);
  if (records_.size() > UINT32_MAX) return false;
  PutU32(out, static_cast<uint32_t>(records_.size()));
  PutU32(out, 0);
  out.push_back(static_cast<char>(RandomScrambleByte()));
  for (const TBackupRec& r : records_) {
    PutU16(out, static_cast<uint16_t>((r.RecType & 0xFF) | (r.View & kKeyWow64Res)));
    if (r.RecType == kBackupRawValue) PutU32(out, r.RegType);
    for (const std::string* s : {&r.BackupID, &r.Root, &r.KeyPath, &r.ValueName, &r.Data})
      if (!PutText(out, *s)) return false;
  }
  return PackBackupStream(out);
}

bool TQBackupEngine::LoadFromStream(ByteView stream) {
  Clear();
  std::string s(reinterpret_cast<const char*>(stream.data()), static_cast<size_t>(stream.size()));
  if (!UnpackBackupStream(s)) return false;
  ByteView v(s);
  uint32_t count = 0;
  v.U32(kBackupCountOffset, &count);
  const ByteView body = v.From(kBackupHeaderSize);
  uint64_t pos = 0;
  for (uint32_t i = 0; i < count; ++i) {
    TBackupRec r;
    const TRecordRead got = ReadRecord(body, pos, r);
    if (got == TRecordRead::kOk) {
      records_.push_back(std::move(r));
      continue;
    }
    AddToLog((got == TRecordRead::kDamaged ? "$YTK3716 " : "$YTK3717 ") + std::to_string(i + 1) + "/" +
                 std::to_string(count),
             kLogError);
    break;
  }
  return true;
}

bool SaveBackupFile(const TQBackupEngine& engine, const std::string& fileName) {
  std::string bytes, back;
  return engine.SaveToStream(bytes) && WriteFileReplacing(fileName, bytes) &&
         ReadWholeFile(fileName, bytes.size(), back) && back == bytes;
}

bool LoadBackupFile(TQBackupEngine& engine, const std::string& fileName) {
  std::string bytes;
  // The stream inflates at most to the body cap; its stored form is never larger.
  return ReadWholeFile(fileName, kMaxBackupBodyBytes, bytes) && engine.LoadFromStream(bytes);
}

// ---- The recording layer ----

TBackupRegistryApi::TBackupRegistryApi(IRegistryApi& inner, TQBackupEngine& engine, Commit commit)
    : inner_(inner), engine_(engine), commit_(std::move(commit)) {}

bool TBackupRegistryApi::PlaceOf(RegKey base, const std::string& sub, uint32_t viewBits, Place* place) const {
  const uint32_t view = viewBits & kKeyWow64Res;
  if (IsPredefinedRoot(base)) {
    *place = Place{base, StripSlashes(sub), view};
    return true;
  }
  auto it = places_.find(base);
  if (it == places_.end()) return false;
  *place = Place{it->second.Root, JoinKey(it->second.Path, StripSlashes(sub)), view ? view : it->second.View};
  return true;
}

bool TBackupRegistryApi::KeyAbsent(const Place& p) const {
  RegKey h = 0;
  const int32_t rc = inner_.OpenKey(p.Root, p.Path, kKeyQueryValue | p.View, &h);
  if (rc == kErrorSuccess && h != p.Root) inner_.CloseKey(h);
  // A key that exists but denies the query is present all the same.
  return rc == kErrorFileNotFound;
}

// The topmost missing key: undoing its creation removes everything made below it.
void TBackupRegistryApi::RecordMissingKey(const Place& p) {
  std::string path;
  for (const std::string& part : SplitText(p.Path, "\\")) {
    path = JoinKey(path, part);
    if (KeyAbsent(Place{p.Root, path, p.View})) break;
  }
  engine_.BackupMissingKey(RootKeyToStr(p.Root), path, p.View);
}

int32_t TBackupRegistryApi::Refuse(const std::string& what) {
  ++refused_;
  AddToLog("$YTK3718 " + what, kLogError);
  return kErrorAccessDenied;
}

template <typename Record, typename Change>
int32_t TBackupRegistryApi::Guarded(const std::string& what, Record record, Change change) {
  const size_t before = engine_.Records().size();
  record();
  auto drop = [&] {
    while (engine_.Records().size() > before) engine_.DeleteRecord(engine_.Records().size() - 1);
  };
  if (engine_.Records().size() == before) return Refuse(what);
  if (!commit_ || !commit_()) {
    drop();
    return Refuse(what);
  }
  const int32_t rc = change();
  // A change that did not happen needs no undo.
  if (rc != kErrorSuccess) drop();
  return rc;
}

int32_t TBackupRegistryApi::OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) {
  const int32_t rc = inner_.OpenKey(base, sub, access, out);
  Place p;
  if (rc == kErrorSuccess && !IsPredefinedRoot(*out) && PlaceOf(base, sub, access, &p)) places_[*out] = p;
  return rc;
}

int32_t TBackupRegistryApi::CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out,
                                      bool* created) {
  Place p;
  if (!PlaceOf(base, sub, access, &p)) {
    *out = 0;
    return Refuse("$YTK3730 " + sub);
  }
  int32_t rc;
  if (!KeyAbsent(p)) {
    rc = inner_.CreateKey(base, sub, access, out, created);
  } else {
    rc = Guarded(RootKeyToStr(p.Root) + "\\" + p.Path, [&] { RecordMissingKey(p); },
                 [&] { return inner_.CreateKey(base, sub, access, out, created); });
    if (rc != kErrorSuccess) *out = 0;
  }
  if (rc == kErrorSuccess && !IsPredefinedRoot(*out)) places_[*out] = p;
  return rc;
}

int32_t TBackupRegistryApi::CloseKey(RegKey key) {
  places_.erase(key);
  return inner_.CloseKey(key);
}

int32_t TBackupRegistryApi::DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) {
  Place p;
  if (!PlaceOf(base, sub, viewBits, &p)) return Refuse("$YTK3730 " + sub);
  if (KeyAbsent(p)) return inner_.DeleteKey(base, sub, viewBits);
  const std::string rootName = RootKeyToStr(p.Root);
  return Guarded(
      rootName + "\\" + p.Path, [&] { engine_.BackupKey(rootName, p.Path, p.View); },
      [&] { return inner_.DeleteKey(base, sub, viewBits); });
}

int32_t TBackupRegistryApi::OpenKeyAsIs(RegKey base, const std::string& sub, uint32_t access, bool create, RegKey* out,
                                        RegLinkSeen* link) {
  Place p;
  if (!PlaceOf(base, sub, access, &p)) {
    *out = 0;
    return Refuse("$YTK3730 " + sub);
  }
  // A walk that creates keys records the topmost missing one first, as CreateKey does.
  int32_t rc;
  if (create && KeyAbsent(p)) {
    rc = Guarded(RootKeyToStr(p.Root) + "\\" + p.Path, [&] { RecordMissingKey(p); },
                 [&] { return inner_.OpenKeyAsIs(base, sub, access, create, out, link); });
    if (rc != kErrorSuccess) *out = 0;
  } else {
    rc = inner_.OpenKeyAsIs(base, sub, access, create, out, link);
  }
  if (rc == kErrorSuccess && !IsPredefinedRoot(*out)) places_[*out] = p;
  return rc;
}

int32_t TBackupRegistryApi::DeleteKeyOf(RegKey key) {
  Place p;
  if (!PlaceOf(key, "", 0, &p)) return Refuse("$YTK3730 " + std::to_string(key));
  const std::string rootName = RootKeyToStr(p.Root);
  return Guarded(
      rootName + "\\" + p.Path, [&] { engine_.BackupKey(rootName, p.Path, p.View); },
      [&] { return inner_.DeleteKeyOf(key); });
}

int32_t TBackupRegistryApi::DeleteValue(RegKey key, const std::string& name) {
  Place p;
  if (!PlaceOf(key, "", 0, &p)) return Refuse("$YTK3731 " + name);
  uint32_t type = 0, size = 0;
  if (inner_.QueryValue(key, name, &type, nullptr, &size) == kErrorFileNotFound) return inner_.DeleteValue(key, name);
  const std::string rootName = RootKeyToStr(p.Root);
  return Guarded(
      rootName + "\\" + p.Path + "\\" + name, [&] { engine_.BackupExistingValue(rootName, p.Path, name, p.View); },
      [&] { return inner_.DeleteValue(key, name); });
}

int32_t TBackupRegistryApi::SetValue(RegKey key, const std::string& name, uint32_t type, const void* data,
                                     uint32_t size) {
  Place p;
  if (!PlaceOf(key, "", 0, &p)) return Refuse("$YTK3731 " + name);
  const std::string rootName = RootKeyToStr(p.Root);
  return Guarded(
      rootName + "\\" + p.Path + "\\" + name, [&] { engine_.BackupValue(rootName, p.Path, name, p.View); },
      [&] { return inner_.SetValue(key, name, type, data, size); });
}

ScopedRegistryBackup::ScopedRegistryBackup(TQBackupEngine& engine, TBackupRegistryApi::Commit commit)
    : prev_(nullptr), layer_(DefaultRegistryApi(), engine, std::move(commit)) {
  prev_ = SetDefaultRegistryApi(&layer_);
}

ScopedRegistryBackup::~ScopedRegistryBackup() { SetDefaultRegistryApi(prev_); }

}  // namespace ytk
