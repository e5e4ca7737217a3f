// The autorun catalogue.
#include "engine/qAutoruns.h"

#include "core/RegistryApi.h"
#include "core/qLogSystem.h"
#include "core/qRegistry.h"
#include "core/qText.h"
#include "core/qutil.h"
#include "engine/qParserAR.h"

namespace ytk {

namespace {

// The largest multi-string a code-12 deletion rewrites.
constexpr uint32_t kMaxMultiStringBytes = 2048;

// The item's view for the length of one operation, put back on every way out.
class ScopedView {
 public:
  explicit ScopedView(uint32_t view) : saved_(RegistryExtraAccess) {
    // Only the WOW64 view bits are exchanged. The other access flags in the shared
    // RegistryExtraAccess stay as they were, so registry calls made inside the scope keep them.
    RegistryExtraAccess = (saved_ & ~kKeyWow64Res) | (view & kKeyWow64Res);
  }
  ~ScopedView() { RegistryExtraAccess = saved_; }
  ScopedView(const ScopedView&) = delete;
  ScopedView& operator=(const ScopedView&) = delete;

 private:
  uint32_t saved_;
};

// Moves value Name from From to To (created when missing) with its own type and data; a value
// not present in From is written from Text as a string. The deletion in From may fail.
bool MoveRegValue(RootKey root, const std::string& from, const std::string& to, const std::string& name,
                  const std::string& text) {
  // The order protects the value: it is read whole, then written under To, and only then deleted
  // from From. A failure before the write is done leaves the source untouched.
  try {
    TRegistry src, dst;
    src.SetRootKey(root);
    dst.SetRootKey(root);
    std::string data;
    TRegDataType type = rdString;
    bool have = false;
    if (src.OpenKey(from, false) && src.ValueExists(name)) {
      int32_t size = src.GetDataSize(name);
      if (size < 0) return false;
      data.resize(static_cast<size_t>(size));
      src.GetData(name, data.data(), static_cast<uint32_t>(size), type);
      have = true;
    }
    if (!dst.OpenKey(to, true)) return false;
    if (have) dst.PutData(name, data.data(), static_cast<uint32_t>(data.size()), type);
    else dst.WriteString(name, text);
    dst.CloseKey();
    // CurrentKey is zero when From could not be opened. The value then came from Text and there is
    // nothing to delete.
    if (src.CurrentKey) src.DeleteValue(name);
    return true;
  } catch (const ERegistryException& e) {
    AddToDebugLog("$YTK0648 [" + from + "\\" + name + "]: " + e.what());
    return false;
  }
}

bool IsListSeparator(char c) { return c == ' ' || c == ',' || c == ';'; }

// List without every whole element equal to Element (letter case ignored) and the separator
// after it; trailing separators left by the last element go too.
std::string RemoveListElement(const std::string& list, const std::string& element, bool* removed) {
  std::string s = list;
  *removed = false;
  size_t from = 0;
  for (size_t p; (p = PosText(element, s, from)) != std::string::npos;) {
    size_t end = p + element.size();
    // A hit counts only when a separator or an end of the text stands on both sides. Removing
    // "a.dll" from "ba.dll,a.dll c.dll" skips the hit at 1, which follows a "b", takes the one at
    // 7 with the space after it, and leaves "ba.dll,c.dll".
    bool whole = (p == 0 || IsListSeparator(s[p - 1])) && (end == s.size() || IsListSeparator(s[end]));
    if (!whole) {
      from = p + 1;
      continue;
    }
    s.erase(p, end < s.size() ? element.size() + 1 : element.size());
    *removed = true;
    // The rest of the list has moved down to p, so searching from there also catches a repeat of
    // the element directly behind the erased one.
    from = p;
  }
  s = Trim(s);
  while (!s.empty() && IsListSeparator(s.back())) s.pop_back();
  return Trim(s);
}

}  // namespace

// Splits text such as "enable=1|delete=11|defval=x" at the bars and each piece at its first "=",
// so DefVal may hold "=" but not a bar. Pieces without "=" and unknown names are skipped, and the
// first use of a name wins. A code that is no number becomes 0, and of a larger one only the low
// byte stays: 257 gives 1.
TAutorunItemCfgParams ParseAutorunActionText(const std::string& text) {
  TAutorunItemCfgParams p;
  bool seen[5] = {false, false, false, false, false};
  static const char* const kNames[5] = {"enable", "disable", "delete", "restore", "defval"};
  for (const std::string& piece : SplitText(text, "|")) {
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    std::string name = Trim(piece.substr(0, eq)), value = piece.substr(eq + 1);
    for (int i = 0; i < 5; ++i) {
      if (seen[i] || !SameText(name, kNames[i])) continue;
      seen[i] = true;
      if (i == 4) {
        p.DefVal = value;
      } else {
        int64_t n = 0;
        uint8_t code = TryStrToInt64(value, &n) ? static_cast<uint8_t>(n & 0xFF) : 0;
        uint8_t* fields[4] = {&p.EnableCode, &p.DisableCode, &p.DeleteCode, &p.RestoreCode};
        *fields[i] = code;
      }
    }
  }
  return p;
}

bool TAutorunManager::IsDuplicate(const TAutorunItem& n) const {
  for (const TAutorunItem& i : Items)
    if (i.LocationId == n.LocationId && SameText(i.FileName, n.FileName) && SameText(i.Key, n.Key) &&
        SameText(i.ValueName, n.ValueName) && SameText(i.Value, n.Value) && SameText(i.Root, n.Root))
      return true;
  return false;
}

void TAutorunManager::AddAutorunItem(const TAutorunItem& item, int32_t locationId, const std::string& actionText) {
  TAutorunItem a = item;
  a.LocationId = locationId;
  a.CfgParams = ParseAutorunActionText(actionText);
  // Remembers which registry view was active when the item was found, so that ScopedView can later
  // lead Disable, Enable, Delete and Restore to the same key.
  a.View = RegistryExtraAccess & kKeyWow64_32Key;
  Parser.ParseCommandLine(a.FileName, true);
  // One command line can name several files, and each becomes an item of its own. FileName is
  // replaced before the duplicate test because IsDuplicate compares it.
  for (const TParserARResult& r : Parser.Results) {
    a.FileName = r.Text;
    if (IsDuplicate(a)) continue;
    a.CheckResult = r.Number >= 1 ? r.Number : -1;
    Items.push_back(a);
  }
}

// Answers 1 for enabled, 0 for disabled and -1 when the item has no known EnableCode. The mark of
// a disabled item is a trailing "-": on the key itself for codes 1 and 3, on the folder holding
// the file for code 2, as in "C:\Start-\a.lnk".
int32_t TAutorunManager::GetStatus(const TAutorunItem& item) {
  switch (item.CfgParams.EnableCode) {
    case 1:
    case 3:
      return !item.Key.empty() && item.Key.back() == '-' ? 0 : 1;
    case 2: {
      size_t slash = item.Key.find_last_of("\\/");
      std::string folder = NormalizePathNoTrailingSlash(slash == std::string::npos ? "" : item.Key.substr(0, slash + 1));
      return !folder.empty() && folder.back() == '-' ? 0 : 1;
    }
    default:
      return -1;
  }
}

bool TAutorunManager::Disable(TAutorunItem& item) {
  if (GetStatus(item) != 1 || item.CfgParams.EnableCode != 1) return false;
  ScopedView view(item.View);
  if (!MoveRegValue(StrToRootKey(item.Root), item.Key, item.Key + "-", item.ValueName, item.Value)) return false;
  // The item must follow its value to the new key. GetStatus reads the state from this name, and
  // Enable, Delete and Restore open it.
  item.Key += "-";
  return true;
}

bool TAutorunManager::Enable(TAutorunItem& item) {
  if (GetStatus(item) != 0 || item.CfgParams.EnableCode != 1) return false;
  ScopedView view(item.View);
  // Status 0 with code 1 means that Key is not empty and ends in "-", so cutting one character is
  // valid.
  std::string plain = item.Key.substr(0, item.Key.size() - 1);
  if (!MoveRegValue(StrToRootKey(item.Root), item.Key, plain, item.ValueName, item.Value)) return false;
  item.Key = plain;
  return true;
}

bool TAutorunManager::Delete(const TAutorunItem& item) {
  uint8_t code = item.CfgParams.DeleteCode;
  if (code != 1 && code != 11 && code != 12) return false;
  // Code 1 deletes the whole registry value by its name. Codes 11 and 12 take one element out of a
  // list, and Value is the text they look for.
  if (code != 1 && item.Value.empty()) return false;
  ScopedView view(item.View);
  try {
    TRegistry r;
    r.SetRootKey(StrToRootKey(item.Root));
    r.SetAccess(kKeyAllAccess);
    if (!r.OpenKey(item.Key, false)) return false;
    if (code == 1) {
      r.DeleteValue(item.ValueName);
      return true;
    }
    if (code == 11) {
      // The type is kept on writing back, since an expandable string stored as a plain one would
      // no longer have its %variables% expanded.
      TRegDataType type = r.GetDataType(item.ValueName);
      if (type != rdString && type != rdExpandString) return false;
      bool removed = false;
      std::string rest = RemoveListElement(r.ReadString(item.ValueName), item.Value, &removed);
      if (!removed) return false;
      if (type == rdExpandString) r.WriteExpandString(item.ValueName, rest);
      else r.WriteString(item.ValueName, rest);
      return true;
    }
    if (r.GetDataType(item.ValueName) != rdMultiString) return false;
    int32_t size = r.GetDataSize(item.ValueName);
    if (size < 0 || static_cast<uint32_t>(size) > kMaxMultiStringBytes) return false;
    std::vector<std::string> parts = SplitText(r.ReadMultiString(item.ValueName), std::string(1, '\0'));
    std::string out;
    bool removed = false;
    for (const std::string& e : parts) {
      if (e.empty()) continue;
      // Unlike code 11, this match is exact in letter case and drops only the first equal string.
      if (!removed && e == item.Value) {
        removed = true;
        continue;
      }
      out += e;
      out.push_back('\0');
    }
    if (!removed) return false;
    r.WriteMultiString(item.ValueName, out);
    return true;
  } catch (const ERegistryException& e) {
    AddToDebugLog("$YTK0648 [" + item.FileName + "]: " + e.what());
    return false;
  }
}

bool TAutorunManager::Restore(TAutorunItem& item) {
  if (item.CfgParams.RestoreCode != 1) return false;
  ScopedView view(item.View);
  try {
    TRegistry r;
    r.SetRootKey(StrToRootKey(item.Root));
    if (!r.OpenKey(item.Key, true)) return false;
    // An existing expandable value keeps its type; a missing value, or one of another type, is
    // written as a plain string.
    if (r.ValueExists(item.ValueName) && r.GetDataType(item.ValueName) == rdExpandString)
      r.WriteExpandString(item.ValueName, item.CfgParams.DefVal);
    else
      r.WriteString(item.ValueName, item.CfgParams.DefVal);
    return true;
  } catch (const ERegistryException& e) {
    AddToDebugLog("$YTK0648 [" + item.FileName + "]: " + e.what());
    return false;
  }
}

bool TAutorunManager::DeleteByFileName(const std::string& name) {
  bool any = false, ok = true;
  for (TAutorunItem& i : Items) {
    if (!ContainsText(Trim(i.FileName), name)) continue;
    any = true;
    // An item with DeleteCode 0 has no deletion to fail, so it does not spoil the result. Restore
    // runs after Delete, because in the other order the default just written could be deleted
    // again.
    if (!Delete(i) && i.CfgParams.DeleteCode != 0) ok = false;
    Restore(i);
    AddToLog("$YTK0422 " + i.Root + "," + i.Key + "," + i.ValueName + "," + i.Value, 1);
  }
  return any && ok;
}

// Uses the same match as DeleteByFileName, so True here means that call would find at least one
// item.
bool TAutorunManager::IsAutorun(const std::string& name) const {
  for (const TAutorunItem& i : Items)
    if (ContainsText(Trim(i.FileName), name)) return true;
  return false;
}

}  // namespace ytk
