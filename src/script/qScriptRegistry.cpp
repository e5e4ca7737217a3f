// The registry family of the script library with its workers and backup steps, the removal of a
// class's and a browser extension's registrations, shutdown and restart, the self-guard, the
// backup files, the browser's URL cache and the SC_ XML list functions.
#include "core/runtime/qutil.h"
#include "script/qUserScripting.h"
#include "script/qScriptFunctions.h"
#include "core/files/qFileIO.h"
#include "core/text/qHex.h"
#include "pascal/StdLib.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/runtime/qLogSystem.h"
#include "core/security/qNTSecurity.h"
#include "core/security/qUserSID.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/report/qReportHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/drivers/qYTKDriverN.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qBackupEngine.h"
#include "engine/removal/qYTKKernel.h"

#ifdef _WIN32
#include "core/net/qIEAPI.h"
#endif

namespace ytk {

using pas::HostCall;
using pas::ScriptError;
using pas::Value;

bool ScriptVirtualStore = false;

#ifdef _WIN32
TScriptExitWindows ScriptExitWindows = Win32ExitWindows;
static bool KeyResetSecurity(RootKey root, const std::string& key) { return RegKeyResetSecurity(root, key); }
#else
uint32_t ScriptLastError() { return 0; }
// Natively there are no access lists to reset.
static bool KeyResetSecurity(RootKey, const std::string&) { return false; }
// There is no session to end natively.
TScriptExitWindows ScriptExitWindows = [](uint32_t) { return false; };
bool SaveRegKeySecurity(RootKey, const std::string&, std::string*) { return false; }
bool RestoreRegKeySecurity(RootKey, const std::string&, const std::string&) { return false; }
#endif

namespace {

constexpr uint32_t kEwxShutdown = 0x00000001;
constexpr uint32_t kEwxReboot = 0x00000002;
constexpr uint32_t kEwxForce = 0x00000004;

// The root of a root text and the key as written; false (and nothing set) for an unknown root or
// an empty key. The key is not trimmed: a cure line built from a report names a key "a " that is
// not the key "a".
bool Resolve(TRegistry& r, const std::string& rootText, const std::string& keyText, std::string* key) {
  const RootKey root = StrToRootKey(rootText);
  if (root == 0) return false;
  *key = keyText;
  if (key->empty()) return false;
  r.SetRootKey(root);
  return true;
}

std::string FullRoot(const TRegistry& r) { return RootKeyToStr(r.RootKey); }

pas::StringListData& ListArg(const Value& v) {
  // Callers check for nil first; a value of another class is the script's error.
  pas::StringListData* l = pas::StringListOf(v);
  if (!l) throw ScriptError("the list argument is not a TStrings object");
  return *l;
}

bool SaveTextFile(const std::string& fileName, const std::string& text) { return WriteFileReplacing(fileName, text); }

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\r\n";
  return text;
}

bool FileOrFolderExists(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::path(name), ec);
}

// The reason a registry call failed, for the line that names the place.
std::string RegistryFailureText(int32_t rc) {
  if (rc == kErrorAccessDenied) return "$YTK5502";
  return "$YTK5503 " + std::to_string(rc);
}

// A change that was made neither in the registry nor in its backup: named at level 10 whatever
// the script's own log setting, so a repair that did not happen never passes for one.
void LogChangeFailed(const std::string& place, int32_t rc) {
  AddToLog("$YTK5501 " + place + " (" + RegistryFailureText(rc) + ")", kLogError);
}
void LogChangeRefused(const std::string& place) { AddToLog("$YTK3718 " + place, kLogError); }

// A value's name as the log lines show it: the unnamed (default) value is "@", as in a
// registry export, never an empty word between two blanks.
std::string ValueShown(const std::string& param) { return param.empty() ? "@" : param; }

std::string PlaceText(RootKey root, const std::string& key, const std::string& param) {
  return RootKeyToStr(root) + "\\" + key + (param.empty() ? "" : "\\" + param);
}

// The registry of one change, keeping the error code of the last change call that failed: the
// registry class answers only yes or no, and the log has to say why.
class TErrorKeepingRegistry final : public IRegistryApi {
 public:
  TErrorKeepingRegistry() : inner_(DefaultRegistryApi()) {}
  int32_t OpenKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out) override {
    return Keep(inner_.OpenKey(base, sub, access, out));
  }
  int32_t CreateKey(RegKey base, const std::string& sub, uint32_t access, RegKey* out, bool* created) override {
    return Keep(inner_.CreateKey(base, sub, access, out, created));
  }
  int32_t CloseKey(RegKey key) override { return inner_.CloseKey(key); }
  int32_t FlushKey(RegKey key) override { return inner_.FlushKey(key); }
  int32_t DeleteKey(RegKey base, const std::string& sub, uint32_t viewBits) override {
    return Keep(inner_.DeleteKey(base, sub, viewBits));
  }
  int32_t DeleteValue(RegKey key, const std::string& name) override { return Keep(inner_.DeleteValue(key, name)); }
  int32_t QueryInfoKey(RegKey key, RegKeyInfoRaw* info) override { return inner_.QueryInfoKey(key, info); }
  int32_t EnumKey(RegKey key, uint32_t index, std::string* name) override { return inner_.EnumKey(key, index, name); }
  int32_t EnumValue(RegKey key, uint32_t index, std::string* name) override {
    return inner_.EnumValue(key, index, name);
  }
  int32_t QueryValue(RegKey key, const std::string& name, uint32_t* type, void* data, uint32_t* size) override {
    return inner_.QueryValue(key, name, type, data, size);
  }
  int32_t SetValue(RegKey key, const std::string& name, uint32_t type, const void* data, uint32_t size) override {
    return Keep(inner_.SetValue(key, name, type, data, size));
  }
  int32_t IsLinkKey(RegKey base, const std::string& sub, uint32_t viewBits, bool* isLink) override {
    return inner_.IsLinkKey(base, sub, viewBits, isLink);
  }
  int32_t OpenKeyAsIs(RegKey base, const std::string& sub, uint32_t access, bool create, RegKey* out,
                      RegLinkSeen* link) override {
    return Keep(inner_.OpenKeyAsIs(base, sub, access, create, out, link));
  }
  int32_t DeleteKeyOf(RegKey key) override { return Keep(inner_.DeleteKeyOf(key)); }

  // Whether the key is there: one that denies even a query is there all the same.
  bool KeyPresent(RootKey root, const std::string& key, uint32_t view) {
    RegKey h = 0;
    const int32_t rc = inner_.OpenKey(root, key, kKeyQueryValue | (view & kKeyWow64Res), &h);
    if (rc == kErrorSuccess && h != root) inner_.CloseKey(h);
    return rc == kErrorSuccess || rc == kErrorAccessDenied;
  }
  // The outermost key that creating Key adds (Key itself when its parent is there), so that an
  // undo leaves no empty parent behind.
  std::string OutermostMissing(RootKey root, const std::string& key, uint32_t view) {
    for (size_t cut = key.find('\\'); cut != std::string::npos; cut = key.find('\\', cut + 1))
      if (!KeyPresent(root, key.substr(0, cut), view)) return key.substr(0, cut);
    return key;
  }

  int32_t LastError = kErrorSuccess;

 private:
  int32_t Keep(int32_t rc) {
    if (rc != kErrorSuccess) LastError = rc;
    return rc;
  }
  IRegistryApi& inner_;
};

// A registry object over its own error-keeping registry.
struct TChangeRegistry {
  TErrorKeepingRegistry api;
  TRegistry r{api};
};

// Whether a registry link lies on the way to Key (or Key itself is one, unless KeyMayBeLink):
// then the change is refused with its one line before anything is backed up. What is behind a
// link is another key's, which the finding never named.
bool LinkInTheWay(TChangeRegistry& c, const std::string& key, bool keyMayBeLink, bool* keyIsLink = nullptr) {
  RegKey h = 0;
  RegLinkSeen link;
  const int32_t rc =
      c.api.OpenKeyAsIs(c.r.RootKey, key, kKeyQueryValue | (c.r.ExtraAccess & kKeyWow64Res), false, &h, &link);
  if (rc == kErrorSuccess && h != c.r.RootKey) c.api.CloseKey(h);
  c.api.LastError = kErrorSuccess;
  if (keyIsLink) *keyIsLink = rc == kErrorSuccess && !link.Path.empty();
  if (link.Path.empty() || (keyMayBeLink && rc == kErrorSuccess)) return false;
  c.r.RefuseLink("", link);
  return true;
}

// A delete made where no backup engine records (a plain script run): said plainly, as no undo exists.
void LogNoBackup(const TYtkUserScript& s, const std::string& place) {
  if (!s.BackupRecording()) AddToLog("$YTK7883 " + place, kLogWarning);
}

}  // namespace

// The dated Backup work folder, created with its parents; empty when it cannot be.
std::string BackupFolder() {
  const std::string folder = GetWorkFolder(RemovalSettings(), kBackupFolderName, false);
#ifdef _WIN32
  return ForceWorkFolder(RemovalSettings(), folder) ? folder : std::string();
#else
  // Natively the name text, backslashes and all, is one path as the host reads it.
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(folder), ec);
  return std::filesystem::is_directory(std::filesystem::path(folder), ec) ? folder : std::string();
#endif
}

// Saves Text as a new file of the backup name's stem in the Backup folder. The name is cut to
// its file-name part: a script's "..\" never writes outside the folder.
bool SaveBackupText(const std::string& backupName, const std::string& defaultExt, const std::string& text) {
  const std::string folder = BackupFolder();
  if (folder.empty()) return false;
  std::string name = ExtractFileName(backupName);
  std::string ext = defaultExt;
  if (ext.empty()) {
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) {
      ext = name.substr(dot);
      name.resize(dot);
    }
  }
  const std::string file = UniqueBackupFileName(folder, name, ext, LocalTimeNow(), FileOrFolderExists);
  return SaveTextFile(file, text);
}

std::string ParseRegBinaryList(const std::string& text) {
  std::string list;
  for (char ch : Trim(text))
    if (ch != ' ') list += ch;
  list += ',';
  std::string bytes;
  size_t start = 0;
  for (size_t comma = list.find(','); comma != std::string::npos; comma = list.find(',', start)) {
    const std::string piece = list.substr(start, comma - start);
    start = comma + 1;
    if (piece.empty() || piece.size() > 8) break;
    uint32_t v = 0;
    bool ok = true;
    for (char ch : piece) {
      const int d = HexDigitValue(ch);
      if (d < 0) {
        ok = false;
        break;
      }
      v = (v << 4) | static_cast<uint32_t>(d);
    }
    if (!ok) break;
    bytes += static_cast<char>(v & 0xFF);
  }
  return bytes;
}

std::string UniqueBackupFileName(const std::string& folder, const std::string& stem, const std::string& ext,
                                 const std::tm& now, const std::function<bool(const std::string&)>& exists) {
  char stamp[80];  // room for any int the fields may hold
  std::snprintf(stamp, sizeof stamp, "_%04d%02d%02d-%02d%02d%02d", now.tm_year + 1900, now.tm_mon + 1, now.tm_mday,
                now.tm_hour, now.tm_min, now.tm_sec);
  const std::string base = folder + stem + stamp;
  std::string name = base + ext;
  for (int n = 1; exists(name); ++n) {
    char counter[16];
    std::snprintf(counter, sizeof counter, "_%02d", n);
    name = base + counter + ext;
  }
  return name;
}

std::string ScriptXmlItemLine(int64_t code, const std::string (&x)[4]) {
  std::string line = "Code=\"" + std::to_string(code) + "\"";
  for (int i = 0; i < 4; ++i)
    if (!x[i].empty()) line += " X" + std::to_string(i + 1) + "=\"" + XmlEscape(x[i]) + "\"";
  return "<ITEM " + line + " />";
}

// --- backup steps ----------------------------------------------------------------------------

bool TYtkUserScript::BackupRecording() const { return BackupEngine && BackupEngine->Enabled; }

size_t TYtkUserScript::BackupMark() const { return BackupEngine ? BackupEngine->Records().size() : 0; }

void TYtkUserScript::DropBackupSince(size_t mark) {
  if (!BackupEngine) return;
  while (BackupEngine->Records().size() > mark) BackupEngine->DeleteRecord(BackupEngine->Records().size() - 1);
}

namespace {

// Runs one backup step: true when it recorded, or when nothing records.
template <typename Step>
bool Recorded(TQBackupEngine* engine, Step step) {
  if (!engine || !engine->Enabled) return true;
  const size_t before = engine->Records().size();
  step(*engine);
  return engine->Records().size() > before;
}

}  // namespace

bool TYtkUserScript::BackupValue(const std::string& root, const std::string& key, const std::string& param,
                                 uint32_t view) {
  return Recorded(BackupEngine, [&](TQBackupEngine& e) { e.BackupValue(root, key, param, view); });
}

bool TYtkUserScript::BackupExistingValue(const std::string& root, const std::string& key, const std::string& param,
                                         uint32_t view) {
  return Recorded(BackupEngine, [&](TQBackupEngine& e) { e.BackupExistingValue(root, key, param, view); });
}

bool TYtkUserScript::BackupKey(const std::string& root, const std::string& key, uint32_t view) {
  return Recorded(BackupEngine, [&](TQBackupEngine& e) { e.BackupKey(root, key, view); });
}

bool TYtkUserScript::BackupMissingKey(const std::string& root, const std::string& key, uint32_t view) {
  return Recorded(BackupEngine, [&](TQBackupEngine& e) { e.BackupMissingKey(root, key, view); });
}

// --- registry workers ------------------------------------------------------------------------

void TYtkUserScript::VirtualStoreRedirect(std::string& root, std::string& key) const {
  if (!ScriptVirtualStore) return;
  root = AnsiUpperCase(root);
  if ((Trim(root) == "HKLM" || Trim(root) == "HKEY_LOCAL_MACHINE") && AnsiUpperCase(key).rfind("SOFTWARE", 0) == 0) {
    root = "HKEY_CURRENT_USER";
    key = "Software\\Classes\\VirtualStore\\MACHINE\\" + key;
  }
}

bool TYtkUserScript::RegWriteValue(const std::string& rootText, const std::string& keyText,
                                   const std::string& param, const std::function<void(TRegistry&)>& write) {
  TChangeRegistry c;
  std::string key;
  if (!Resolve(c.r, rootText, keyText, &key)) return false;
  c.r.SetAccess(kKeyAllAccess);
  const RootKey root = c.r.RootKey;
  const uint32_t view = c.r.ExtraAccess & kKeyWow64Res;
  const std::string full = RootKeyToStr(root), place = PlaceText(root, key, param);
  if (LinkInTheWay(c, key, false)) return false;
  const size_t mark = BackupMark();
  // A key the write creates is recorded as missing, so the undo takes it away with the value.
  const bool keyThere = c.api.KeyPresent(root, key, view);
  const bool recorded = keyThere ? BackupValue(full, key, param, view)
                                 : BackupMissingKey(full, c.api.OutermostMissing(root, key, view), view);
  if (!recorded) {
    LogChangeRefused(place);
    return false;
  }
  if (!c.r.OpenKeyToChange(key, true)) {
    DropBackupSince(mark);
    if (!c.r.LinkRefused) LogChangeFailed(place, c.api.LastError);
    return false;
  }
  try {
    write(c.r);
  } catch (const std::exception&) {
    if (keyThere) DropBackupSince(mark);
    LogChangeFailed(place, c.api.LastError);
    return false;
  }
  return true;
}

bool TYtkUserScript::RegWriteBinary(const std::string& root, const std::string& keyText, const std::string& param,
                                    const std::string& hexList) {
  if (StrToRootKey(root) == 0 || keyText.empty()) return false;
  const std::string bytes = ParseRegBinaryList(hexList);
  if (bytes.empty()) return false;
  const bool written = RegWriteValue(root, keyText, param, [&](TRegistry& r) {
    r.WriteBinaryData(param, bytes.data(), static_cast<uint32_t>(bytes.size()));
  });
  if (written) ScriptLog("$YTK0413 " + ValueShown(param) + " $YTK0339 " + root + "\\" + keyText);
  return written;
}

bool TYtkUserScript::RegParamDelete(const std::string& rootText, const std::string& keyText, const std::string& param,
                                    uint32_t view) {
  TChangeRegistry c;
  std::string key;
  if (!Resolve(c.r, rootText, keyText, &key)) return false;
  if (view != 0) c.r.ExtraAccess = view;
  c.r.SetAccess(kKeyAllAccess);
  const std::string place = PlaceText(c.r.RootKey, key, param);
  AddToDebugLog("RegKeyParamDel " + place);
  if (!c.r.OpenKeyToChange(key, false)) {
    // No key, no value: nothing to delete.
    if (!c.r.LinkRefused && c.api.LastError != kErrorFileNotFound) LogChangeFailed(place, c.api.LastError);
    return false;
  }
  if (!c.r.ValueExists(param)) return false;
  const size_t mark = BackupMark();
  if (!BackupExistingValue(FullRoot(c.r), key, param, c.r.ExtraAccess & kKeyWow64Res)) {
    LogChangeRefused(place);
    return false;
  }
  const bool deleted = c.r.DeleteValue(param);
  AddToDebugLog(std::string("RegKeyParamDel=") + (deleted ? "True" : "False"));
  if (!deleted) {
    DropBackupSince(mark);
    LogChangeFailed(place, c.api.LastError);
    return false;
  }
  ScriptLog("$YTK0418 " + ValueShown(param) + " $YTK0339 " + FullRoot(c.r) + "\\" + key);
  LogNoBackup(*this, place);
  return true;
}

bool TYtkUserScript::RegKeyMake(const std::string& rootText, const std::string& keyText) {
  TChangeRegistry c;
  std::string key;
  if (!Resolve(c.r, rootText, keyText, &key)) return false;
  const RootKey root = c.r.RootKey;
  const uint32_t view = c.r.ExtraAccess & kKeyWow64Res;
  if (c.api.KeyPresent(root, key, view)) return false;
  // A key made behind a link would be made in the key it points to.
  if (LinkInTheWay(c, key, false)) return false;
  const std::string place = PlaceText(root, key, "");
  const size_t mark = BackupMark();
  if (!BackupMissingKey(rootText, c.api.OutermostMissing(root, key, view), view)) {
    LogChangeRefused(place);
    return false;
  }
  c.r.SetAccess(kKeyAllAccess);
  bool created = false;
  try {
    created = c.r.CreateKey(key);
  } catch (const std::exception&) {
  }
  if (!created) {
    DropBackupSince(mark);
    LogChangeFailed(place, c.api.LastError);
    return false;
  }
  ScriptLog("$YTK0414 " + place);
  return true;
}

static bool EnumNames(const std::string& root, const std::string& keyText, std::vector<std::string>& list,
                      bool keys) {
  list.clear();
  TRegistry r;
  std::string key;
  if (!Resolve(r, root, keyText, &key)) return false;
  if (!r.OpenKeyReadOnly(key)) return false;
  bool ok = true;
  try {
    if (keys) r.GetKeyNames(list);
    else r.GetValueNames(list);
  } catch (const std::exception&) {
    ok = false;
  }
  r.CloseKey();
  return ok;
}

bool TYtkUserScript::RegEnumKeys(const std::string& root, const std::string& key, std::vector<std::string>& list) {
  return EnumNames(root, key, list, true);
}

bool TYtkUserScript::RegEnumValues(const std::string& root, const std::string& key,
                                   std::vector<std::string>& list) {
  return EnumNames(root, key, list, false);
}

bool TYtkUserScript::RegKeyExactExists(const std::string& root, const std::string& keyText) {
  std::string k = keyText;
  while (!k.empty() && (k.back() == '\\' || k.back() == '/')) k.pop_back();
  if (k.empty()) return false;
  const size_t cut = k.find_last_of('\\');
  const std::string name = cut == std::string::npos ? k : k.substr(cut + 1);
  const std::string parent = cut == std::string::npos ? "\\" : k.substr(0, cut + 1);
  std::vector<std::string> subkeys;
  RegEnumKeys(root, parent, subkeys);
  return std::any_of(subkeys.begin(), subkeys.end(), [&](const std::string& s) { return SameText(s, name); });
}

bool TYtkUserScript::RegKeyDel(const std::string& rootText, const std::string& keyText) {
  TChangeRegistry c;
  std::string key;
  if (!Resolve(c.r, rootText, keyText, &key)) return false;
  std::string root = rootText;
  VirtualStoreRedirect(root, key);
  c.r.SetRootKey(StrToRootKey(root));
  c.r.SetAccess(kKeyAllAccess);
  const RootKey rk = c.r.RootKey;
  const uint32_t view = c.r.ExtraAccess & kKeyWow64Res;
  const std::string full = FullRoot(c.r), place = PlaceText(rk, key, "");
  if (!c.api.KeyPresent(rk, key, view)) return false;
  // A key that is itself a link goes as the link; one behind a link is another key.
  bool isLink = false;
  if (LinkInTheWay(c, key, true, &isLink)) return false;
  // The access list is opened only to let the backup and the deletion through: when the key
  // survives it gets its old list back rather than staying open to everyone.
  std::string saved;
  bool haveSaved = false, opened = false;
  auto open = [&] {
    // A link key's own list is not what guards what it names: it is left as it is.
    if (isLink) return false;
    haveSaved = SaveRegKeySecurity(rk, key, &saved);
    opened = KeyResetSecurity(rk, key);
    return opened;
  };
  auto close = [&] {
    if (opened && haveSaved && !RestoreRegKeySecurity(rk, key, saved)) AddToLog("$YTK3120 " + place, kLogError);
  };
  const size_t mark = BackupMark();
  bool recorded = BackupKey(full, key, view);
  // A key locked against reading is backed up once its list is open.
  if (!recorded && open()) recorded = BackupKey(full, key, view);
  if (!recorded) {
    close();
    LogChangeRefused(place);
    return false;
  }
  auto attempt = [&] {
    try {
      return c.r.DeleteKey(key);
    } catch (const std::exception&) {
      return false;
    }
  };
  bool deleted = attempt();
  if (!deleted && !c.r.LinkRefused && !opened && c.api.KeyPresent(rk, key, view) && open()) deleted = attempt();
  if (!deleted) {
    close();
    // The records stay for the sub-keys that did go; when every key is still there, nothing did.
    bool anyGone = false;
    if (BackupEngine)
      for (size_t i = mark; i < BackupEngine->Records().size(); ++i) {
        const TBackupRec& rec = BackupEngine->Records()[i];
        if (rec.RecType == kBackupKeyExisted && !c.api.KeyPresent(rk, rec.KeyPath, view)) anyGone = true;
      }
    if (!anyGone) DropBackupSince(mark);
    if (!c.r.LinkRefused) LogChangeFailed(place, c.api.LastError);
    return false;
  }
  ScriptLog("$YTK0417 " + place);
  LogNoBackup(*this, place);
  return true;
}

// --- the registry family ---------------------------------------------------------------------

namespace {

// The root and the key of the first two arguments, as Resolve sets them.
bool ResolveArgs(TRegistry& r, const HostCall& c, std::string* key) {
  return Resolve(r, ArgStr(c, 0), ArgStr(c, 1), key);
}

std::string KeyPlace(const TRegistry& r, const std::string& key) { return FullRoot(r) + "\\" + key; }

// RegKeyStrParamWrite and RegKeyIntParamWrite.
void WriteTypedParam(TYtkUserScript& s, HostCall& c, bool isString) {
  auto& a = c.args;
  TRegistry r;
  std::string key;
  if (!ResolveArgs(r, c, &key)) return;
  const std::string param = ArgStr(c, 2);
  const bool written = s.RegWriteValue(ArgStr(c, 0), ArgStr(c, 1), param, [&](TRegistry& w) {
    if (isString) w.WriteString(param, ArgStr(c, 3));
    else w.WriteInteger(param, static_cast<int32_t>(static_cast<uint32_t>(a[3].AsInt())));
  });
  // Only what was written is logged as written; the DWORD form names the root as given.
  if (written)
    s.ScriptLog("$YTK0413 " + ValueShown(param) + " $YTK0339 " + (isString ? FullRoot(r) : ArgStr(c, 0)) + "\\" + key);
}

// RegKeyEnumKey and RegKeyEnumVal.
void EnumIntoList(TYtkUserScript& s, HostCall& c, bool keys) {
  auto& a = c.args;
  if (!pas::StringListOf(a[2])) {
    c.result = Value(false);
    return;
  }
  std::vector<std::string> names;
  const bool ok =
      keys ? s.RegEnumKeys(ArgStr(c, 0), ArgStr(c, 1), names) : s.RegEnumValues(ArgStr(c, 0), ArgStr(c, 1), names);
  pas::StringListData& list = ListArg(a[2]);
  list.items.clear();
  for (const std::string& name : names) list.Add(name);
  c.result = Value(ok);
}

}  // namespace

void LibRegKeyDel(TYtkUserScript& s, HostCall& c) { s.RegKeyDel(ArgStr(c, 0), ArgStr(c, 1)); }

void LibRegKeyCreate(TYtkUserScript& s, HostCall& c) { s.RegKeyMake(ArgStr(c, 0), ArgStr(c, 1)); }

void LibRegKeyParamDel(TYtkUserScript& s, HostCall& c) {
  auto& a = c.args;
  // The view of the value's entry (KEY_WOW64_32KEY, KEY_WOW64_64KEY): a report's line for an
  // entry of the 32-bit view removes that entry, not a native value of the same name.
  const uint32_t view = a.size() > 3 ? static_cast<uint32_t>(a[3].AsInt()) & kKeyWow64Res : 0;
  s.RegParamDelete(ArgStr(c, 0), ArgStr(c, 1), ArgStr(c, 2), view);
}

void LibRegKeyExistsEx(TYtkUserScript& s, HostCall& c) {
  c.result = Value(s.RegKeyExactExists(ArgStr(c, 0), ArgStr(c, 1)));
}

void LibRegKeyExists(TYtkUserScript&, HostCall& c) {
  TRegistry r;
  std::string key;
  bool exists = false;
  try {
    exists = ResolveArgs(r, c, &key) && r.KeyExists(key);
  } catch (const std::exception&) {
  }
  c.result = Value(exists);
}

void LibRegKeyParamExists(TYtkUserScript&, HostCall& c) {
  TRegistry r;
  std::string key;
  bool exists = false;
  try {
    exists = ResolveArgs(r, c, &key) && r.OpenKeyReadOnly(key) && r.ValueExists(ArgStr(c, 2));
  } catch (const std::exception&) {
  }
  c.result = Value(exists);
}

void LibRegKeyStrParamWrite(TYtkUserScript& s, HostCall& c) { WriteTypedParam(s, c, true); }

void LibRegKeyIntParamWrite(TYtkUserScript& s, HostCall& c) { WriteTypedParam(s, c, false); }

void LibRegKeyBinParamWrite(TYtkUserScript& s, HostCall& c) {
  s.RegWriteBinary(ArgStr(c, 0), ArgStr(c, 1), ArgStr(c, 2), ArgStr(c, 3));
}

void LibRegKeyParamWrite(TYtkUserScript& s, HostCall& c) {
  TRegistry r;
  std::string key;
  c.result = Value(false);
  if (!ResolveArgs(r, c, &key)) return;
  const std::string type = AnsiUpperCase(Trim(ArgStr(c, 3)));
  const std::string param = ArgStr(c, 2), value = ArgStr(c, 4);
  if (type == "REG_BINARY") {
    c.result = Value(s.RegWriteBinary(ArgStr(c, 0), ArgStr(c, 1), param, value));
    return;
  }
  std::function<void(TRegistry&)> write;
  if (type == "REG_SZ") {
    write = [&](TRegistry& w) { w.WriteString(param, value); };
  } else if (type == "REG_DWORD") {
    std::string v = AnsiUpperCase(Trim(value));
    if (v.rfind("0X", 0) == 0) v = "$" + v.substr(2);
    const int32_t number = StrToIntDefImpl(v, 0);
    write = [&param, number](TRegistry& w) { w.WriteInteger(param, number); };
  } else if (type == "REG_EXPAND_SZ") {
    write = [&](TRegistry& w) { w.WriteExpandString(param, value); };
  } else if (type == "REG_MULTI_SZ") {
    write = [&](TRegistry& w) { w.WriteMultiString(param, value); };
  } else {
    AddToLog("$YTK5504 " + Trim(ArgStr(c, 3)) + ": " + KeyPlace(r, key) + "\\" + param, kLogError);
    return;
  }
  const bool written = s.RegWriteValue(ArgStr(c, 0), ArgStr(c, 1), param, write);
  if (written) s.ScriptLog("$YTK0413 " + ValueShown(param) + " $YTK0339 " + KeyPlace(r, key));
  c.result = Value(written);
}

void LibRegKeyStrParamRead(TYtkUserScript&, HostCall& c) {
  TRegistry r;
  std::string key;
  std::string v;
  try {
    if (ResolveArgs(r, c, &key) && r.OpenKeyReadOnly(key)) v = r.ReadString(ArgStr(c, 2));
  } catch (const std::exception&) {
    v.clear();
  }
  c.result = Value(v);
}

// A check reads what a key holds; behind a link that is another key's, so it asks first.
void LibRegKeyIsLink(TYtkUserScript&, HostCall& c) {
  TRegistry r;
  std::string key;
  c.result = Value(std::string());
  if (!ResolveArgs(r, c, &key)) return;
  RegKey h = 0;
  RegLinkSeen link;
  const int32_t rc =
      r.Api().OpenKeyAsIs(r.RootKey, key, kKeyQueryValue | (r.ExtraAccess & kKeyWow64Res), false, &h, &link);
  if (rc == kErrorSuccess && h != r.RootKey) r.Api().CloseKey(h);
  c.result = Value(link.Target);
}

// The loaded hives of HKEY_USERS other than the account's own (the logged-on user's, when the
// program was started with an administrator's name): each user's own places are read there
// too. A hive's classes ("<SID>_Classes") are its Software\Classes and no hive of their own.
void LibOtherUserHives(TYtkUserScript&, HostCall& c) {
  c.result = Value(false);
  pas::StringListData* list = pas::StringListOf(c.args[0]);
  if (!list) return;
  list->items.clear();
  std::vector<std::string> names;
  try {
    TRegistry r;
    r.SetRootKey(kHkeyUsers);
    r.SetAccess(kKeyRead);
    if (!r.OpenKeyReadOnly("")) return;
    r.GetKeyNames(names);
  } catch (const std::exception&) {
    return;
  }
  const std::string self = GetCurrentUserSid();
  for (const std::string& n : names)
    if (!EndsText("_Classes", n) && (self.empty() || !SameText(n, self))) list->Add(n);
  c.result = Value(true);
}

void LibRegKeyIntParamRead(TYtkUserScript&, HostCall& c) {
  TRegistry r;
  std::string key;
  int64_t v = -1;
  try {
    uint32_t type = 0;
    if (ResolveArgs(r, c, &key) && r.OpenKeyReadOnly(key) && r.GetRegType(ArgStr(c, 2), type) && type == kRegDword)
      v = static_cast<uint32_t>(r.ReadInteger(ArgStr(c, 2)));
  } catch (const std::exception&) {
    v = -1;
  }
  c.result = Value(v);
}

void LibRegKeyEnumVal(TYtkUserScript& s, HostCall& c) { EnumIntoList(s, c, false); }

void LibRegKeyEnumKey(TYtkUserScript& s, HostCall& c) { EnumIntoList(s, c, true); }

void LibRegKeyResetSecurity(TYtkUserScript&, HostCall& c) {
  TRegistry r;
  std::string key;
  c.result = Value(ResolveArgs(r, c, &key) && KeyResetSecurity(r.RootKey, key));
}

void LibExpRegKeyEx(TYtkUserScript&, HostCall& c) {
  auto& a = c.args;
  TRegistry r;
  std::string key;
  bool ok = false;
  if (pas::StringListOf(a[2]) && ResolveArgs(r, c, &key)) {
    pas::StringListData& list = ListArg(a[2]);
    // The export sees the list's lines, so a key after them starts with an empty line.
    std::vector<std::string> lines = list.items;
    const size_t before = lines.size();
    try {
      ok = ExportRegKey(r.RootKey, key, lines);
    } catch (const std::exception&) {
      ok = false;
    }
    for (size_t i = before; i < lines.size(); ++i) list.Add(lines[i]);
  }
  c.result = Value(ok);
}

void LibExpRegKey(TYtkUserScript& s, HostCall& c) {
  TRegistry r;
  std::string key;
  c.result = Value(false);
  if (StrToRootKey(ArgStr(c, 0)) == 0) {
    s.ScriptLog("$YTK0630 [2, EXPREGKEY]");
    return;
  }
  if (!ResolveArgs(r, c, &key)) return;
  std::vector<std::string> lines = {"REGEDIT4", ""};
  bool exported = false;
  try {
    exported = ExportRegKey(r.RootKey, key, lines);
  } catch (const std::exception&) {
  }
  const std::string file = ArgStr(c, 2);
  const size_t cut = file.find_last_of("\\/");
  if (cut != std::string::npos && cut > 0) ForceFolders(file.substr(0, cut));
  const bool saved = SaveTextFile(file, RegFileText(lines, JoinLines(lines)));
  c.result = Value(exported && saved);
}

// --- class and browser-extension removal -----------------------------------------------------

void TYtkUserScript::DelCLSID(const std::string& clsid) {
  const std::string id = BracedId(clsid);
  if (id.empty()) return;
  const uint32_t view = RegistryExtraAccess;
  const auto log = [this](const std::string& line) { ScriptLog(line); };
  if (!BackupRecording()) {
    ytk::DelCLSID(id, view, log);
    return;
  }
  // Every key and value the removal deletes is recorded in the installed engine first; what
  // cannot be recorded is not deleted.
  ScopedRegistryBackup backup(*BackupEngine, [] { return true; });
  ytk::DelCLSID(id, view, log);
}

void TYtkUserScript::DelBHO(const std::string& id) {
  if (Trim(id).empty()) return;
  const auto log = [this](const std::string& line) { ScriptLog(line); };
  if (!BackupRecording()) {
    ytk::DelBHO(id, RegistryExtraAccess, log);
    return;
  }
  ScopedRegistryBackup backup(*BackupEngine, [] { return true; });
  ytk::DelBHO(id, RegistryExtraAccess, log);
}

// --- shutdown and the self-guard -------------------------------------------------------------

namespace {

void ExitSession(bool reboot, HostCall& c) {
#ifdef _WIN32
  const bool enabled = EnablePrivilege("SeShutdownPrivilege", true);
#else
  const bool enabled = false;
#endif
  AddToDebugLog("SeShutdownPrivilege GetLastError=" + std::to_string(ScriptLastError()));
  AddToDebugLog(std::string("SeShutdownPrivilege Res=") + (enabled ? "-1" : "0"));
  const uint32_t flags = (reboot ? kEwxReboot : kEwxShutdown) | (c.args[0].AsBool() ? kEwxForce : 0);
  const bool done = ScriptExitWindows(flags);
  if (reboot) {
    AddToDebugLog("ExitWindowsEx GetLastError = " + std::to_string(ScriptLastError()));
    AddToDebugLog(std::string("ExitWindowsEx = ") + (done ? "-1" : "0"));
  }
}

}  // namespace

void LibShutdownWindows(TYtkUserScript&, HostCall& c) { ExitSession(false, c); }

void LibRebootWindows(TYtkUserScript&, HostCall& c) { ExitSession(true, c); }

void LibSetYTKGuardStatus(TYtkUserScript& s, HostCall& c) {
  const bool want = c.args[0].AsBool();
  bool result = true;
  if (IsYTKGuardActive() != want) result = want ? StartYTKGuard() : StopYTKGuard();
  s.SendCommandNoResult(1, "MAIN-RefreshInterface", "");
  c.result = Value(result);
}

void LibGetYTKGuardStatus(TYtkUserScript&, HostCall& c) { c.result = Value(IsYTKGuardActive()); }

// --- backup files, URL cache, XML lists ------------------------------------------------------

namespace {

// The node's child Index, or the node itself for -1; null otherwise.
TXMLToken* XmlItem(const TYtkUserScript& s, int64_t index) {
  if (!s.XmlNode) return nullptr;
  if (index == -1) return s.XmlNode;
  if (index < 0 || index >= s.XmlNode->Children.Count()) return nullptr;
  return s.XmlNode->Children.GetItem(static_cast<int32_t>(index));
}

}  // namespace

void LibBackupRegKey(TYtkUserScript&, HostCall& c) {
  bool ok = false;
  const RootKey root = StrToRootKey(ArgStr(c, 0));
  if (root != 0) {
    const std::string key = ArgStr(c, 1);
    try {
      std::vector<std::string> lines = {"REGEDIT4", ""};
      // A missing key still leaves the header: there was nothing to keep. A key that is there
      // but cannot be read is no backup, and the change it was taken for must not follow.
      TErrorKeepingRegistry probe;
      if (!ExportRegKey(root, key, lines) && probe.KeyPresent(root, key, RegistryExtraAccess)) {
        AddToLog("$YTK5505 " + PlaceText(root, key, ""), kLogError);
      } else {
        ok = SaveBackupText(ArgStr(c, 2), ".reg", RegFileText(lines, JoinLines(lines)));
        if (!ok) AddToLog("$YTK5506 " + ExtractFileName(ArgStr(c, 2)), kLogError);
      }
    } catch (const std::exception&) {
      ok = false;
    }
  }
  c.result = Value(ok);
}

void LibSaveBackupData(TYtkUserScript&, HostCall& c) {
  bool ok = false;
  try {
    ok = !ArgStr(c, 0).empty() && SaveBackupText(ArgStr(c, 1), "", ArgStr(c, 0));
  } catch (const std::exception&) {
    ok = false;
  }
  c.result = Value(ok);
}

void LibSaveBackupDataSt(TYtkUserScript&, HostCall& c) {
  bool ok = false;
  try {
    const pas::StringListData* list = pas::StringListOf(c.args[0]);
    if (list && !list->Text().empty()) ok = SaveBackupText(ArgStr(c, 1), "", list->Text());
  } catch (const std::exception&) {
    ok = false;
  }
  c.result = Value(ok);
}

#ifdef _WIN32
void LibGetIECacheItemsCount(TYtkUserScript&, HostCall& c) {
  c.result = Value(static_cast<int64_t>(GetIECacheItemsCount()));
}

void LibClearIECache(TYtkUserScript&, HostCall& c) {
  ClearIECache();
  c.result = Value(true);
}
#endif

void LibSC_INIT(TYtkUserScript& s, HostCall& c) {
  s.XmlNode = nullptr;
  s.XmlParser.reset();
  const std::string file = ArgStr(c, 0);
  const std::string& report = Ctx().LastXMLReport;
  bool ok = false;
  if (!file.empty() || !report.empty()) {
    s.XmlParser = std::make_unique<TXMLParser>();
    try {
      ok = file.empty() ? (s.XmlParser->Parse(report), true) : s.XmlParser->LoadFromFile(file);
    } catch (const std::exception&) {
      ok = false;
    }
  }
  c.result = Value(ok);
}

void LibSC_FREE(TYtkUserScript& s, HostCall& c) {
  s.XmlNode = nullptr;
  s.XmlParser.reset();
  c.result = Value(true);
}

void LibSC_SelectNode(TYtkUserScript& s, HostCall& c) {
  s.XmlNode = s.XmlParser ? s.XmlParser->FindPath(ArgStr(c, 0)) : nullptr;
  c.result = Value(s.XmlNode != nullptr);
}

void LibSC_GetItemsCount(TYtkUserScript& s, HostCall& c) {
  c.result = Value(static_cast<int64_t>(s.XmlParser && s.XmlNode ? s.XmlNode->Children.Count() : -1));
}

void LibSC_GetParamVal(TYtkUserScript& s, HostCall& c) {
  const TXMLToken* t = XmlItem(s, c.args[0].AsInt());
  c.result = Value(t ? t->GetAttr(ArgStr(c, 1), ArgStr(c, 2)) : ArgStr(c, 2));
}

void LibSC_GetTagName(TYtkUserScript& s, HostCall& c) {
  const TXMLToken* t = XmlItem(s, c.args[0].AsInt());
  c.result = Value(t ? AnsiUpperCase(Trim(t->Name)) : std::string());
}

void LibSC_SearchItem(TYtkUserScript& s, HostCall& c) {
  int64_t found = -1;
  const std::string want = AnsiLowerCase(Trim(ArgStr(c, 1)));
  const bool whole = c.args[2].AsBool();
  if (s.XmlNode) {
    for (int32_t i = 0; i < s.XmlNode->Children.Count(); ++i) {
      const std::string v = AnsiLowerCase(Trim(s.XmlNode->Children.GetItem(i)->GetAttr(ArgStr(c, 0), "")));
      if (whole ? v == want : v.find(want) != std::string::npos) {
        found = i;
        break;
      }
    }
  }
  c.result = Value(found);
}

void LibSC_Ext_ClearByName(TYtkUserScript&, HostCall& c) {
  c.result = Value(Ctx().XMLLogger.DeleteSection(ArgStr(c, 0)));
}

void LibSC_Ext_AddItem(TYtkUserScript&, HostCall& c) {
  c.result = Value(Ctx().XMLLogger.AddLine(ArgStr(c, 0), ArgStr(c, 1)) != 0);
}

void LibSC_Ext_AddItemSt(TYtkUserScript&, HostCall& c) {
  const std::string x[4] = {ArgStr(c, 2), ArgStr(c, 3), ArgStr(c, 4), ArgStr(c, 5)};
  c.result = Value(Ctx().XMLLogger.AddLine(ArgStr(c, 0), ScriptXmlItemLine(c.args[1].AsInt(), x)) != 0);
}

void LibGetInternalEnv(TYtkUserScript&, HostCall& c) {
  c.result = Value(std::string());  // no part of the system answers these names
}

}  // namespace ytk
