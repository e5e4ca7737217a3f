// The autorun catalogue.
#include "engine/autoruns/qAutoruns.h"

#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/system/qProcessHelpers.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/autoruns/qRunResolver.h"

namespace ytk {

namespace {

// The files the catalogue sees, for the run resolver: only what Windows starts is asked here,
// never whether a folder is a user's.
class TCatalogueRunMachine final : public IRunMachine {
 public:
  explicit TCatalogueRunMachine(IPathEnv& env) : env_(env) {}
  // FileExists alone is not trusted to mean a regular file: a path that is also a folder is ruled
  // out, so a folder that shares the start of an unquoted path never counts as the program.
  bool IsFile(const std::string& path) override { return env_.FileExists(path) && !env_.DirectoryExists(path); }
  bool IsFolder(const std::string& path) override { return env_.DirectoryExists(path); }
  bool Variable(const std::string& name, std::string* value) override {
    *value = env_.GetEnv(name);
    // An unset variable and one set to nothing get the same answer, false; the output is then an
    // empty text.
    return !value->empty();
  }
  std::string WindowsFolder() override { return NormalizePathNoTrailingSlash(env_.WindowsFolder()); }
  std::string SystemFolder() override { return NormalizePathNoTrailingSlash(env_.SystemFolder()); }
  // The name goes straight into the key path, and the default value of that key is read. A name
  // without such a key gives an empty text. The machine's list alone is asked, not a user's.
  std::string AppPath(const std::string& name) override {
    return RegReadString(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + name, "");
  }
  // Cuts PATH at semicolons, trims the pieces and drops blank ones, keeping their order because
  // the first folder that has the file wins. "C:\A;;C:\B" gives two folders: the piece between
  // positions 5 and 5 is empty and is left out.
  std::vector<std::string> SearchFolders() override {
    std::vector<std::string> out;
    const std::string path = env_.GetEnv("PATH");
    size_t i = 0;
    // The bound includes the length itself, so the piece after the last semicolon is visited too.
    // With no semicolon left, e becomes the length and i passes it, which ends the loop.
    while (i <= path.size()) {
      size_t e = path.find(';', i);
      if (e == std::string::npos) e = path.size();
      if (!Trim(path.substr(i, e - i)).empty()) out.push_back(Trim(path.substr(i, e - i)));
      i = e + 1;
    }
    return out;
  }
  std::vector<std::string> UserFolders() override { return {}; }
  std::vector<std::string> SystemParts() override { return {}; }
  std::vector<std::string> ClosedFolders() override { return {}; }
  int OpenToUsers(const std::string&) override { return -1; }

 private:
  // Held by reference, so the environment must outlive this object; AddAutorunItem builds one on
  // the stack over the process-wide environment.
  IPathEnv& env_;
};

// The largest multi-string a code-12 deletion rewrites.
constexpr uint32_t kMaxMultiStringBytes = 2048;

// A registry object on Root in View (an item's or a pass's), asking for full access.
void OnRoot(TRegistry& r, RootKey root, uint32_t view) {
  // Just the WOW64 bits of View are let through, so other access flags cannot slip in this way; a
  // view of 0 asks for no special view. Callers that merely read lower the access again after this
  // call.
  r.ExtraAccess = view & kKeyWow64Res;
  r.SetAccess(kKeyAllAccess);
  r.SetRootKey(root);
}

// Moves value Name from From to To (created when missing) with its own type and data; a value
// not present in From is written from Text as a string. The deletion in From may fail.
bool MoveRegValue(RootKey root, uint32_t view, const std::string& from, const std::string& to, const std::string& name,
                  const std::string& text) {
  // A registry exception at any step ends as false plus a log line. Disable and Enable then leave
  // the item's Key unchanged, so the item still points at the place it was read from.
  try {
    TRegistry src, dst;
    OnRoot(src, root, view);
    OnRoot(dst, root, view);
    std::string data;
    TRegDataType type = rdString;
    bool have = false;
    // The source is opened without creating it. When the key or the value has gone since the scan,
    // have stays false and the text remembered in the item is written instead.
    if (src.OpenKey(from, false) && src.ValueExists(name)) {
      int32_t size = src.GetDataSize(name);
      // This return comes before anything is written, so a value whose size cannot be read stays
      // untouched.
      if (size < 0) return false;
      data.resize(static_cast<size_t>(size));
      // The type is taken from the value itself and handed back to PutData, so an expandable
      // string stays expandable and a binary value stays binary after the move.
      src.GetData(name, data.data(), static_cast<uint32_t>(size), type);
      have = true;
    }
    // The new place is written before the old one is deleted. If creating or writing fails, the
    // entry still exists where it was; the other order could lose it.
    if (!dst.OpenKey(to, true)) return false;
    if (have) dst.PutData(name, data.data(), static_cast<uint32_t>(data.size()), type);
    else dst.WriteString(name, text);
    dst.CloseKey();
    // When the source key could not be opened there is nothing to delete, and DeleteValue would
    // have no key to work on.
    if (src.CurrentKey) src.DeleteValue(name);
    return true;
  } catch (const ERegistryException& e) {
    AddToDebugLog("$YTK0648 [" + from + "\\" + name + "]: " + e.what());
    return false;
  }
}

// A blank counts as a separator too, because AppInit_DLLs may be divided by blanks as well as
// commas.
bool IsListSeparator(char c) { return c == ' ' || c == ',' || c == ';'; }

// List without every whole element equal to Element (letter case ignored) and the separators
// after it; trailing separators left by the last element go too.
std::string RemoveListElement(const std::string& list, const std::string& element, bool* removed) {
  // Works on a copy and reports through removed whether anything matched, so Delete can refuse to
  // write back an unchanged list. Delete turns an empty element away before calling, so the search
  // always has some text to look for.
  std::string s = list;
  *removed = false;
  size_t from = 0;
  for (size_t p; (p = PosText(element, s, from)) != std::string::npos;) {
    size_t end = p + element.size();
    // A match counts only with a separator or the edge of the text on both sides. In
    // "a.dll,aa.dll" the element "a.dll" matches at 0 and goes; the text is then "aa.dll", where
    // the match at 1 has an "a" before it and stays.
    bool whole = (p == 0 || IsListSeparator(s[p - 1])) && (end == s.size() || IsListSeparator(s[end]));
    if (!whole) {
      // Moves on by one character, not by the element's length, so a whole element that overlaps
      // this false match is still found.
      from = p + 1;
      continue;
    }
    // The separators after it go too, so "a, b, c" without b is "a, c".
    while (end < s.size() && IsListSeparator(s[end])) ++end;
    s.erase(p, end - p);
    *removed = true;
    // The rest of the list has moved up to p, so the search goes on from there; for "x,x,y" the
    // second "x" now stands at 0 and is removed as well.
    from = p;
  }
  // Taking "b" from "a, b" leaves "a, ". The trim makes it "a,", the loop below drops the comma,
  // and the last trim removes blanks that stood before it.
  s = Trim(s);
  while (!s.empty() && IsListSeparator(s.back())) s.pop_back();
  return Trim(s);
}

}  // namespace

// Turns an action text such as "Enable=1|Delete=11" into the codes that GetStatus, Disable,
// Enable, Delete and Restore switch on. Names are matched without regard to letter case, and a
// piece without "=" or with an unknown name is passed over. "GetStatus=1" is such a piece: the
// state is worked out from EnableCode instead. A default value must not contain "|", since the
// text is cut there first.
TAutorunItemCfgParams ParseAutorunActionText(const std::string& text) {
  TAutorunItemCfgParams p;
  bool seen[5] = {false, false, false, false, false};
  static const char* const kNames[5] = {"enable", "disable", "delete", "restore", "defval"};
  for (const std::string& piece : SplitText(text, "|")) {
    size_t eq = piece.find('=');
    if (eq == std::string::npos) continue;
    // Cut at the first "=", so a default value may contain more of them. The name is trimmed but
    // the value is not, which keeps blanks in DefVal as given.
    std::string name = Trim(piece.substr(0, eq)), value = piece.substr(eq + 1);
    for (int i = 0; i < 5; ++i) {
      // The first mention of a name wins; a later repeat is ignored.
      if (seen[i] || !SameText(name, kNames[i])) continue;
      seen[i] = true;
      if (i == 4) {
        p.DefVal = value;
      } else {
        int64_t n = 0;
        // Text that is not a number gives 0, which none of the actions handles. Only the low byte
        // is kept, so 12 stays 12 but 256 would become 0: new codes must lie between 1 and 255.
        uint8_t code = TryStrToInt64(value, &n) ? static_cast<uint8_t>(n & 0xFF) : 0;
        // The order must match the first four entries of kNames, since the same index picks both.
        uint8_t* fields[4] = {&p.EnableCode, &p.DisableCode, &p.DeleteCode, &p.RestoreCode};
        *fields[i] = code;
      }
    }
  }
  return p;
}

// Two entries are the same when location id, file, key, value name, value and root agree, letter
// case ignored for the texts. View is not compared, so equal entries met in both registry views
// make one item, which keeps the view it was first read in. The same entry under another location
// id remains a separate item.
bool TAutorunManager::IsDuplicate(const TAutorunItem& n) const {
  for (const TAutorunItem& i : Items)
    if (i.LocationId == n.LocationId && SameText(i.FileName, n.FileName) && SameText(i.Key, n.Key) &&
        SameText(i.ValueName, n.ValueName) && SameText(i.Value, n.Value) && SameText(i.Root, n.Root))
      return true;
  return false;
}

// The common end of all scanners. The candidate's FileName arrives as a command line, is resolved
// and cut into files by the parser, and one item is stored for each file that is not already
// listed. One registry value can therefore give several items that share Key, ValueName and Value,
// and differ in FileName.
void TAutorunManager::AddAutorunItem(const TAutorunItem& item, int32_t locationId, const std::string& actionText,
                                     uint32_t view) {
  TAutorunItem a = item;
  a.LocationId = locationId;
  a.CfgParams = ParseAutorunActionText(actionText);
  // Kept with the item so that Disable, Enable, Delete and Restore later open the key in the view
  // it was read from; 0 stands for the default view.
  a.View = view & kKeyWow64_32Key;
  // An entry of the 32-bit view that names the system folder means SysWOW64, as the 32-bit
  // program that wrote it meant; the same entry read in both views is still one item.
  std::string sys, wow;
  // For the default view both folders stay empty, and that switches off the SysWOW64 handling in
  // the loop below.
  if (a.View != 0) {
    IPathEnv& env = DefaultPathEnv();
    sys = NormalizeFolderPath(env.SystemFolder());
    wow = NormalizeFolderPath(env.SysWow64Folder());
  }
  // CreateProcess starts the first blank-separated beginning of an unquoted path that is a file,
  // though the whole text may name another: the item is the one Windows starts.
  if (a.ItemType == kAutorunRegValue || a.ItemType == kAutorunIniValue) {
    // Just registry values and INI values hold a raw command line at this point. Elements of lists
    // were resolved by their scanner, files of a folder are full paths, and shortcuts bring their
    // own target.
    TCatalogueRunMachine machine(DefaultPathEnv());
    const TRunResolution run = ResolveRun(a.FileName, machine);
    // The quotes keep a path with blanks in one piece for the parser. Arguments are dropped from
    // FileName here, while Value still holds the whole text as it was read.
    if (!run.WholeText.empty() && !run.Files.empty()) {
      a.UnquotedStarts = run.Files.front();
      a.FileName = "\"" + run.Files.front() + "\"";
    }
  }
  // The parser is a member shared by all scanners, and the loop below walks its Results. Nothing
  // inside that loop may call the parser again.
  Parser.ParseCommandLine(a.FileName, true);
  for (const TParserARResult& r : Parser.Results) {
    a.FileName = r.Text;
    if (!sys.empty() && !wow.empty() && r.Number < 1) {
      // The entry as the default-view scan would have stored it, used just for the comparison. It
      // is copied before a.FileName is redirected: for "C:\Windows\System32\x.dll" the copy keeps
      // that path while the item itself moves on to "C:\Windows\SysWOW64\x.dll".
      TAutorunItem native = a;
      // A reader that resolved the value already (lists, group-policy extensions) holds the
      // SysWOW64 form in Value too.
      if (StartsText(wow, native.Value)) native.Value = sys + native.Value.substr(wow.size());
      if (StartsText(wow, r.Text)) native.FileName = sys + r.Text.substr(wow.size());
      else if (StartsText(sys, r.Text) && IsWow64RedirectedPathIn(r.Text, sys)) a.FileName = wow + r.Text.substr(sys.size());
      // Only a shared key makes the two views' entries one: in a key of its own, the 32-bit
      // programs' entry names the SysWOW64 file, whatever the native entry says.
      if (IsDuplicate(native) && Sys.KeySharedByBothViews(a.Root, a.Key)) continue;
    }
    // Also catches a parser result that repeats an earlier one, and "-" twins that are reached by
    // two scans.
    if (IsDuplicate(a)) continue;
    // A parser number of 1 or more is kept as the check result; anything lower becomes -1.
    a.CheckResult = r.Number >= 1 ? r.Number : -1;
    Items.push_back(a);
  }
}

// Gives 1 for active, 0 for disabled and -1 for an entry that cannot be switched. Nothing is read
// from the system: the answer lies in the "-" at the end of the key, the INI section or the
// folder, where Disable puts it. "...\Run-" gives 0 and "...\Run" gives 1.
int32_t TAutorunManager::GetStatus(const TAutorunItem& item) {
  switch (item.CfgParams.EnableCode) {
    case 1:
    case 3:
      return !item.Key.empty() && item.Key.back() == '-' ? 0 : 1;
    case 2: {
      // For files the "-" belongs to the folder, not to the file: "C:\S\Startup-\a.lnk" is
      // disabled, while "C:\S\Startup\a-" is active.
      size_t slash = item.Key.find_last_of("\\/");
      std::string folder = NormalizePathNoTrailingSlash(slash == std::string::npos ? "" : item.Key.substr(0, slash + 1));
      return !folder.empty() && folder.back() == '-' ? 0 : 1;
    }
    default:
      return -1;
  }
}

// Moves a start-up file between its folder and the "-" twin. Disabling "C:\S\Startup\a.lnk" makes
// "C:\S\Startup-\" when needed and moves the file there under the same name; enabling goes the
// other way.
bool TAutorunManager::MoveFileItem(TAutorunItem& item, bool disable) {
  size_t slash = item.Key.find_last_of('\\');
  // A key without a backslash has no folder to rename, and one that ends in a backslash names no
  // file; going on would move the folder itself.
  if (slash == std::string::npos || slash + 1 >= item.Key.size()) return false;
  std::string folder = NormalizePathNoTrailingSlash(item.Key.substr(0, slash + 1));
  if (folder.empty()) return false;
  // Enabling cuts the last character unseen. It relies on Enable having asked GetStatus first,
  // which gives 0 only when that character is "-".
  std::string target = disable ? folder + "-" : folder.substr(0, folder.size() - 1);
  if (target.empty()) return false;
  target = NormalizeFolderPath(target);
  std::string to = target + item.Key.substr(slash + 1);
  // The move's own answer: a file of that name already in the twin makes it fail, and the
  // start-up file then stays where it is.
  if (!Sys.ForceDirectories(target) || !Sys.MoveFileTo(item.Key, to)) return false;
  // Key follows the file, as GetStatus, Delete and the opposite move all work from it. It changes
  // only after the move succeeded.
  item.Key = to;
  return true;
}

// Here Root is the INI file, Key the section and ValueName the key in it. Disabling moves the line
// from [windows] to [windows-], enabling moves it back; as in MoveFileItem, the cut of the last
// character relies on the status check in Enable.
bool TAutorunManager::MoveIniItem(TAutorunItem& item, bool disable) {
  if (item.Key.empty() || item.Root.empty()) return false;
  std::string to = disable ? item.Key + "-" : item.Key.substr(0, item.Key.size() - 1);
  if (to.empty()) return false;
  std::string value;
  // The file's present value is preferred, so a change made after the scan is carried along. The
  // scanned value serves only when the line cannot be read any more.
  if (!Sys.IniRead(item.Root, item.Key, item.ValueName, &value)) value = item.Value;
  if (!Sys.IniWrite(item.Root, to, item.ValueName, value)) return false;
  if (!Sys.IniDelete(item.Root, item.Key, item.ValueName)) {
    // Not left active in both sections.
    Sys.IniDelete(item.Root, to, item.ValueName);
    return false;
  }
  item.Key = to;
  return true;
}

// Switches an active entry off by moving it to its "-" twin, by the method that EnableCode names:
// 1 for a registry value, 2 for a file, 3 for an INI line. The item is updated in place, so Enable
// can undo this without a new scan.
bool TAutorunManager::Disable(TAutorunItem& item) {
  // Lets through only entries that are active now. A disabled one would otherwise gain a second
  // "-", and -1 stops entries without a known code.
  if (GetStatus(item) != 1) return false;
  switch (item.CfgParams.EnableCode) {
    case 1: {
      if (!MoveRegValue(StrToRootKey(item.Root), item.View, item.Key, item.Key + "-", item.ValueName, item.Value))
        return false;
      item.Key += "-";
      return true;
    }
    case 2: return MoveFileItem(item, true);
    case 3: return MoveIniItem(item, true);
    default: return false;
  }
}

bool TAutorunManager::Enable(TAutorunItem& item) {
  if (GetStatus(item) != 0) return false;
  switch (item.CfgParams.EnableCode) {
    case 1: {
      // GetStatus returned 0 above, so for this code the key is not empty and its last character
      // is the "-" that is cut here.
      std::string plain = item.Key.substr(0, item.Key.size() - 1);
      if (!MoveRegValue(StrToRootKey(item.Root), item.View, item.Key, plain, item.ValueName, item.Value)) return false;
      item.Key = plain;
      return true;
    }
    case 2: return MoveFileItem(item, false);
    case 3: return MoveIniItem(item, false);
    default: return false;
  }
}

// Removes an entry by its DeleteCode: 1 a registry value, 2 a file, 3 an INI line, 11 one element
// of a text list, 12 one element of a multi-string. Code 0 or an unknown one changes nothing and
// gives false. The item stays in Items until the next Refresh.
bool TAutorunManager::Delete(const TAutorunItem& item) {
  uint8_t code = item.CfgParams.DeleteCode;
  if (code == 2) return !item.Key.empty() && Sys.RemoveFile(item.Key);
  if (code == 3) return !item.Key.empty() && !item.Root.empty() && Sys.IniDelete(item.Root, item.Key, item.ValueName);
  if (code != 1 && code != 11 && code != 12) return false;
  // For codes 11 and 12 Value is the element to take out; an empty one would not say which.
  if (code != 1 && item.Value.empty()) return false;
  try {
    TRegistry r;
    OnRoot(r, StrToRootKey(item.Root), item.View);
    // Opened without creating, so a key that has vanished gives false and is not made anew.
    if (!r.OpenKey(item.Key, false)) return false;
    if (code == 1) {
      r.DeleteValue(item.ValueName);
      return true;
    }
    if (code == 11) {
      TRegDataType type = r.GetDataType(item.ValueName);
      // Other types are refused, since writing a text back would change the value's type.
      if (type != rdString && type != rdExpandString) return false;
      bool removed = false;
      // The list is read afresh, so elements added since the scan survive the rewrite.
      std::string rest = RemoveListElement(r.ReadString(item.ValueName), item.Value, &removed);
      if (!removed) return false;
      // The type is kept: written as a plain string, %SystemRoot% in the remaining elements would
      // no longer be expanded.
      if (type == rdExpandString) r.WriteExpandString(item.ValueName, rest);
      else r.WriteString(item.ValueName, rest);
      return true;
    }
    if (r.GetDataType(item.ValueName) != rdMultiString) return false;
    int32_t size = r.GetDataSize(item.ValueName);
    // A larger value is refused as a whole and not cut, because writing back a shortened list
    // would lose elements that nobody asked to delete.
    if (size < 0 || static_cast<uint32_t>(size) > kMaxMultiStringBytes) return false;
    std::vector<std::string> parts = SplitText(r.ReadMultiString(item.ValueName), std::string(1, '\0'));
    std::string out;
    bool removed = false;
    for (const std::string& e : parts) {
      // Empty pieces, such as the one after the last NUL, are not copied.
      if (e.empty()) continue;
      // Unlike code 11, this compares with letter case and removes just the first match. From "a",
      // "b", "b" the element "b" leaves "a", "b".
      if (!removed && e == item.Value) {
        removed = true;
        continue;
      }
      out += e;
      out.push_back('\0');
    }
    // Without a match the value is not written at all.
    if (!removed) return false;
    r.WriteMultiString(item.ValueName, out);
    return true;
  } catch (const ERegistryException& e) {
    AddToDebugLog("$YTK0648 [" + item.FileName + "]: " + e.what());
    return false;
  }
}

// Puts the default value back for entries Windows needs, such as the Winlogon shell, which must be
// reset and not removed. Code 3 writes to an INI file, code 1 to the registry; any other code
// gives false and changes nothing.
bool TAutorunManager::Restore(TAutorunItem& item) {
  if (item.CfgParams.RestoreCode == 3) {
    if (item.Root.empty() || item.Key.empty() || !Sys.IniWrite(item.Root, item.Key, item.ValueName, item.CfgParams.DefVal))
      return false;
    item.Value = item.CfgParams.DefVal;
    return true;
  }
  if (item.CfgParams.RestoreCode != 1) return false;
  try {
    TRegistry r;
    OnRoot(r, StrToRootKey(item.Root), item.View);
    // The key is created when missing, so the default comes back even if the whole key was
    // removed.
    if (!r.OpenKey(item.Key, true)) return false;
    // An existing expandable string keeps its type; in the other cases, a missing value included,
    // a plain string is written.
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

// Deletes and resets the entries whose file matches name: the whole path when exact, otherwise any
// part of it, letter case ignored both times. Gives true when at least one entry matched and no
// deletion failed. Items is not changed, so the caller needs a Refresh to see the result.
bool TAutorunManager::DeleteByFileName(const std::string& name, bool exact) {
  bool any = false, ok = true;
  for (TAutorunItem& i : Items) {
    const std::string file = Trim(i.FileName);
    // In exact mode an entry without a file is skipped first, so an empty name cannot match the
    // entries that have no file.
    if (exact ? file.empty() || !SameText(file, Trim(name)) : !ContainsText(file, name)) continue;
    any = true;
    // An entry without a delete code, such as one that can just be restored, is expected to fail
    // here and does not spoil the result.
    if (!Delete(i) && i.CfgParams.DeleteCode != 0) ok = false;
    // Called for each match, whatever Delete answered: an entry without a restore code is left
    // alone, and one with a code gets its default back.
    Restore(i);
    AddToLog("$YTK0422 " + i.Root + "," + i.Key + "," + i.ValueName + "," + i.Value, 1);
  }
  return any && ok;
}

// Looks for name as a part of the listed files, letter case ignored. It knows what the last
// Refresh found and does not look at the system.
bool TAutorunManager::IsAutorun(const std::string& name) const {
  for (const TAutorunItem& i : Items)
    if (ContainsText(Trim(i.FileName), name)) return true;
  return false;
}

// ---- The locations -------------------------------------------------------------------------

namespace {

// Macros and not constants, because the tables join them with further literals at compile time, as
// in YTK_WINLOGON "\\Notify". They are undefined again after the last table.
#define YTK_NTCV "Software\\Microsoft\\Windows NT\\CurrentVersion"
#define YTK_WINLOGON YTK_NTCV "\\Winlogon"
#define YTK_SERVICES "SYSTEM\\CurrentControlSet\\Services"
#define YTK_CONTROL "System\\CurrentControlSet\\Control"

// The number names the method: 1 for registry values, 2 for files, 3 for INI lines.
// ParseAutorunActionText reads these texts, so the spelling of the names matters, but letter case
// does not.
const char* const kStandardAction = "GetStatus=1|Enable=1|Disable=1|Delete=1";
const char* const kFolderAction = "GetStatus=2|Enable=2|Disable=2|Delete=2";
const char* const kIniAction = "GetStatus=3|Enable=3|Disable=3|Delete=3";
// Read below the local machine for the common folders and below each user's hive for that user's
// folders, so it must stay relative to the root.
const char* const kShellFoldersKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The raw read of a binary value; a larger one gives an empty text.
constexpr int32_t kMaxRawValueBytes = 2048;
// Entries of one start-up folder; a folder of more is cut there with a log line.
constexpr size_t kMaxFolderEntries = 10000;

// Which text of a value becomes the candidate's file.
enum FileRule { kRuleData = 0, kRuleClsidName = 1, kRuleDataDll = 2 };

// kKeyValues takes the string values of a key, kValue one named value as a whole, and kList one
// named value cut into elements that become items of their own.
enum class Reader { kKeyValues, kValue, kList };

// kRestore: "Restore=1|DefVal=" plus the default; kRestoreSysFolder: the system folder in front.
enum class Act { kStandard, kRestore, kRestoreSysFolder, kNone, kDelete11 };

// One place of the registry with the way to read it. Separators matter for kList alone, which in
// turn does not use rule; defVal matters for the two restoring acts.
struct SingleValueRow {
  const char* key;
  const char* value;  // "" the default value; ignored for kKeyValues
  Reader reader;
  int rule;
  const char* separators;
  Act act;
  const char* defVal;
  int32_t id;  // 0: the id the pass hands in
};

// ScanSingleValues runs through this table for the local machine, the current user and the hives
// of other users, so the keys are relative and must not start with a backslash. Rows with id 0 are
// listed under the id that the pass hands in.
const SingleValueRow kSingleValues[] = {
    {YTK_WINLOGON, "Userinit", Reader::kList, kRuleData, ",;", Act::kRestoreSysFolder, "userinit.exe,", 0},
    {YTK_WINLOGON, "Taskman", Reader::kValue, kRuleData, "", Act::kRestore, "TASKMAN.EXE", 0},
    {YTK_WINLOGON, "UIHost", Reader::kValue, kRuleData, "", Act::kRestore, "logonui.exe", 0},
    {YTK_WINLOGON, "GinaDLL", Reader::kValue, kRuleData, "", Act::kRestore, "MSGina.dll", 0},
    {YTK_WINLOGON, "Shell", Reader::kValue, kRuleData, "", Act::kRestore, "Explorer.exe", 0},
    {YTK_WINLOGON, "VmApplet", Reader::kValue, kRuleData, "", Act::kRestore,
     "rundll32 shell32,Control_RunDLL \"sysdm.cpl\"", 0},
    {YTK_CONTROL "\\SafeBoot", "AlternateShell", Reader::kValue, kRuleData, "", Act::kRestore, "cmd.exe", 0},
    {YTK_CONTROL "\\Session Manager\\Environment", "ComSpec", Reader::kValue, kRuleData, "", Act::kRestore,
     "%SystemRoot%\\system32\\cmd.exe", 0},
    {YTK_CONTROL "\\Session Manager\\SubSystems", "Kmode", Reader::kValue, kRuleData, "", Act::kRestore,
     "%SystemRoot%\\system32\\win32k.sys", 0},
    {YTK_CONTROL "\\Session Manager\\SubSystems", "Posix", Reader::kValue, kRuleData, "", Act::kRestore,
     "%SystemRoot%\\system32\\psxss.exe", 0},
    {YTK_WINLOGON, "AppSetup", Reader::kValue, kRuleData, "", Act::kStandard, "", 10202},
    {YTK_WINLOGON, "System", Reader::kValue, kRuleData, "", Act::kStandard, "", 10202},
    {"Control Panel\\Desktop", "scrnsave.exe", Reader::kValue, kRuleData, "", Act::kStandard, "", 0},
    {YTK_CONTROL "\\BootVerificationProgram", "ImageName", Reader::kValue, kRuleData, "", Act::kStandard, "", 0},
    {YTK_CONTROL "\\Lsa\\AccessProviders\\Windows NT Access Provider", "ProviderPath", Reader::kValue, kRuleData,
     "", Act::kRestore, "%SystemRoot%\\system32\\ntmarta.dll", 0},
    {"Software\\Microsoft\\Command Processor", "AutoRun", Reader::kValue, kRuleData, "", Act::kStandard, "", 0},
    {YTK_NTCV "\\Event Viewer", "MicrosoftRedirectionProgram", Reader::kValue, kRuleData, "", Act::kStandard, "",
     0},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler", "", Reader::kKeyValues,
     kRuleClsidName, "", Act::kStandard, "", 10205},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks", "", Reader::kKeyValues,
     kRuleClsidName, "", Act::kStandard, "", 10206},
    {"Control Panel\\IOProcs", "", Reader::kKeyValues, kRuleData, "", Act::kStandard, "", 10221},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\System", "Shell", Reader::kValue, kRuleData, "",
     Act::kNone, "", 0},
    // The same value as the row above it but one, through the path with its closing backslash:
    // a second item whose "-" twin is a sub-key named "-".
    {"Software\\Microsoft\\Command Processor\\", "Autorun", Reader::kValue, kRuleData, "", Act::kStandard, "", 0},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings", "AutoConfigProxy", Reader::kValue,
     kRuleData, "", Act::kStandard, "", 0},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad", "", Reader::kKeyValues,
     kRuleData, "", Act::kStandard, "", 10203},
    {YTK_NTCV "\\Windows", "Run", Reader::kValue, kRuleData, "", Act::kNone, "", 0},
    {YTK_NTCV "\\Windows", "Load", Reader::kValue, kRuleData, "", Act::kNone, "", 0},
    {"Software\\Policies\\Microsoft\\Windows\\System", "Scripts", Reader::kValue, kRuleData, "", Act::kStandard,
     "", 0},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer", "Run", Reader::kValue, kRuleData, "",
     Act::kStandard, "", 0},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", "system", Reader::kValue, kRuleData,
     "", Act::kStandard, "", 0},
    {"Software\\Microsoft\\Windows\\CurrentVersion\\Policies\\Explorer\\Run", "", Reader::kKeyValues, kRuleData,
     "", Act::kStandard, "", 0},
    {YTK_CONTROL "\\Session Manager", "BootExecute", Reader::kValue, kRuleData, "", Act::kRestore,
     "autocheck autochk *", 0},
    {YTK_NTCV "\\Terminal Server\\Install\\Software\\Microsoft\\Windows\\CurrentVersion\\Runonce", "",
     Reader::kKeyValues, kRuleData, "", Act::kStandard, "", 10204},
    {YTK_NTCV "\\Terminal Server\\Install\\Software\\Microsoft\\Windows\\CurrentVersion\\RunonceEx", "",
     Reader::kKeyValues, kRuleData, "", Act::kStandard, "", 10204},
    {YTK_NTCV "\\Terminal Server\\Install\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "",
     Reader::kKeyValues, kRuleData, "", Act::kStandard, "", 10204},
    {YTK_CONTROL "\\Terminal Server\\Wds\\rdpwd", "StartupPrograms", Reader::kValue, kRuleData, "",
     Act::kStandard, "", 10204},
    {YTK_SERVICES "\\NetBIOS\\Parameters\\Winsock", "HelperDllName", Reader::kValue, kRuleData, "",
     Act::kStandard, "", 10210},
    {YTK_NTCV "\\Windows", "AppInit_DLLs", Reader::kList, kRuleData, ", ", Act::kDelete11, "", 10207},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\BackupPath", "", Reader::kValue,
     kRuleData, "", Act::kRestore, "%SystemRoot%\\system32\\ntbackup.exe", 0},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\cleanuppath", "", Reader::kValue,
     kRuleData, "", Act::kRestore, "%SystemRoot%\\system32\\cleanmgr.exe /D %c", 0},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MyComputer\\DefragPath", "", Reader::kValue,
     kRuleData, "", Act::kRestore, "%systemroot%\\system32\\dfrg.msc %c:", 0},
    {YTK_NTCV "\\AeDebug", "Debugger", Reader::kValue, kRuleData, "", Act::kRestore, "drwtsn32 -p %ld -e %ld -g",
     0},
    {"SOFTWARE\\Microsoft\\Windows Scripting Host\\Locations", "CScript", Reader::kValue, kRuleData, "",
     Act::kRestore, "%SystemRoot%\\System32\\cscript.exe", 10208},
    {"SOFTWARE\\Microsoft\\Windows Scripting Host\\Locations", "WScript", Reader::kValue, kRuleData, "",
     Act::kRestore, "%SystemRoot%\\System32\\wscript.exe", 10208},
    {YTK_NTCV "\\Drivers32", "", Reader::kKeyValues, kRuleData, "", Act::kStandard, "", 10215},
    {YTK_NTCV "\\Drivers32\\Terminal Server\\RDP", "", Reader::kKeyValues, kRuleData, "", Act::kStandard, "",
     10216},
    {YTK_NTCV "\\Drivers", "", Reader::kKeyValues, kRuleData, "", Act::kStandard, "", 10217},
    {YTK_NTCV "\\Asr\\Commands", "", Reader::kKeyValues, kRuleData, "", Act::kStandard, "", 10218},
    {YTK_NTCV "\\WOW\\boot", "", Reader::kKeyValues, kRuleData, "", Act::kStandard, "", 10219},
    {"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Control Panel\\Cpls", "", Reader::kKeyValues, kRuleData, "",
     Act::kStandard, "", 10222},
};

// Appended to a prefix that is empty or a hive name with its backslash. ScanKeyValues adds the "-"
// twin by itself, so twins do not belong in this list.
const char* const kRunKeys[] = {
    "Software\\Microsoft\\Windows\\CurrentVersion\\Run",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce\\Setup",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnceEx",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServices",
    "Software\\Microsoft\\Windows\\CurrentVersion\\RunServicesOnce",
    YTK_NTCV "\\Run",
    YTK_NTCV "\\RunOnce",
    YTK_NTCV "\\RunOnce\\Setup",
    YTK_NTCV "\\RunOnceEx",
    YTK_NTCV "\\RunServices",
    YTK_NTCV "\\RunServicesOnce",
};

// kSubKeys reads named values below each sub-key, kLayerDrivers picks values of the base key by
// the start of their names, and kEventLog goes two levels down. The three kOwn kinds share
// WalkOwnReading and differ in how the text is read and turned into a file.
enum class Walk { kSubKeys, kLayerDrivers, kEventLog, kOwn, kOwnResolveDll, kOwnDefault };

// One group of registry places whose key names are known only at run time. RunWalker picks the
// method from walk; the other fields say what that method reads and which actions its items get.
struct WalkerRow {
  int step;  // of the registry pass
  Walk walk;
  const char* base;
  const char* below;  // key below each sub-key that holds the values
  // Slots not filled in are null, and the walkers stop at the first null, so there must be no gap
  // between names. A row that fills all four ends with the array.
  const char* values[4];
  Reader reader;
  int rule;
  const char* action;
  int32_t id;
  bool twice;  // also over the base's "-" twin
};

// ScanRegistry runs the rows by step, and within a step in table order. Keep one row of
// kLayerDrivers and one of kEventLog: their methods search the table for the row and take the last
// one found, so a second row would hide the first.
const WalkerRow kWalkers[] = {
    {4, Walk::kSubKeys, "SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\startupreg", "", {"command"}, Reader::kValue,
     kRuleData, "GetStatus=1|Delete=1", 120100, false},
    {6, Walk::kOwn, YTK_WINLOGON "\\Notify", "", {"DLLName"}, Reader::kValue, kRuleData, kStandardAction, 20101,
     false},
    {6, Walk::kOwnResolveDll, YTK_WINLOGON "\\GPExtensions", "", {"DLLName"}, Reader::kValue, kRuleData,
     kStandardAction, 20201, false},
    {6, Walk::kSubKeys, YTK_SERVICES, "\\Parameters", {"ServiceDll"}, Reader::kValue, kRuleData, kStandardAction,
     70100, true},
    {6, Walk::kSubKeys, YTK_SERVICES, "\\Performance", {"Library"}, Reader::kValue, kRuleData, kStandardAction,
     70200, true},
    {6, Walk::kEventLog, YTK_SERVICES "\\Eventlog", "", {"DisplayNameFile", "EventMessageFile"}, Reader::kList,
     kRuleData, "GetStatus=1|Delete=11", 70300, true},
    {6, Walk::kSubKeys, YTK_SERVICES, "\\NetworkProvider", {"ProviderPath"}, Reader::kValue, kRuleData,
     kStandardAction, 70400, true},
    {6, Walk::kSubKeys, YTK_SERVICES "\\W32Time\\TimeProviders", "", {"DllName"}, Reader::kValue, kRuleData,
     kStandardAction, 10212, true},
    {8, Walk::kSubKeys, YTK_NTCV "\\OpenGLDrivers", "", {"DLL"}, Reader::kValue, kRuleDataDll, kStandardAction,
     10214, true},
    {8, Walk::kSubKeys, YTK_NTCV "\\WUDF\\Services", "", {"HostProcessImagePath"}, Reader::kValue, kRuleDataDll,
     kStandardAction, 10220, true},
    {8, Walk::kSubKeys, YTK_SERVICES "\\RemoteAccess\\Accounting\\Providers", "", {"Path"}, Reader::kValue,
     kRuleData, kStandardAction, 10211, true},
    {8, Walk::kSubKeys, YTK_SERVICES "\\RemoteAccess\\Authentication\\Providers", "", {"Path"}, Reader::kValue,
     kRuleData, kStandardAction, 10211, true},
    {8, Walk::kSubKeys, YTK_SERVICES "\\WinTrust\\SubjectPackages", "", {"$DLL"}, Reader::kValue, kRuleData,
     kStandardAction, 10213, true},
    {8, Walk::kSubKeys, YTK_SERVICES "\\WinTrust\\TrustProviders", "", {"$DLL"}, Reader::kValue, kRuleData,
     kStandardAction, 10213, true},
    {8, Walk::kLayerDrivers, "SYSTEM\\CurrentControlSet\\Services\\i8042prt\\Parameters", "", {}, Reader::kValue,
     kRuleData, kStandardAction, 10223, true},
    {8, Walk::kSubKeys, "SYSTEM\\CurrentControlSet\\Services\\RemoteAccess\\RouterManagers", "", {"DLLPath"},
     Reader::kValue, kRuleData, kStandardAction, 10224, true},
    {8, Walk::kSubKeys, "SOFTWARE\\Microsoft\\ASP.NET", "", {"DllFullPath"}, Reader::kValue, kRuleData,
     kStandardAction, 10225, true},
    {8, Walk::kSubKeys, YTK_SERVICES "\\RasMan\\PPP\\ControlProtocols", "", {"Path"}, Reader::kValue, kRuleData,
     kStandardAction, 80100, true},
    {8, Walk::kSubKeys, YTK_SERVICES "\\RasMan\\PPP\\EAP", "",
     {"ConfigUiPath", "IdentityPath", "InteractiveUIPath", "Path"}, Reader::kValue, kRuleData, kStandardAction,
     80200, true},
    {8, Walk::kOwnDefault, YTK_NTCV "\\Accessibility\\Utility Manager", "", {"Application path"}, Reader::kValue,
     kRuleData, kStandardAction, 40001, false},
    {8, Walk::kOwn, YTK_CONTROL "\\MPRServices", "", {"DLLName"}, Reader::kValue, kRuleData, kStandardAction, 30101,
     true},
    {8, Walk::kSubKeys, "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider", "", {"Image Path"},
     Reader::kValue, kRuleDataDll, kStandardAction, 100100, true},
    {8, Walk::kSubKeys, "SOFTWARE\\Microsoft\\Cryptography\\Protect\\Providers", "", {"Image Path"},
     Reader::kValue, kRuleDataDll, kStandardAction, 100200, true},
};

struct IniRow {
  const char* file;
  const char* section;
  const char* key;
  const char* action;
};

// File names are relative to the Windows folder. The sections with a closing "-" are where
// MoveIniItem puts disabled lines; listing them makes it possible to enable those lines again. The
// shell rows can be reset to their default, but neither disabled nor deleted.
const IniRow kIniRows[] = {
    {"win.ini", "windows", "load", kIniAction},
    {"win.ini", "windows", "run", kIniAction},
    {"system.ini", "windows", "load", kIniAction},
    {"system.ini", "windows", "run", kIniAction},
    {"system.ini", "boot", "shell", "Restore=3|DefVal=Explorer.exe"},
    {"system.ini", "boot", "SCRNSAVE.EXE", kIniAction},
    {"win.ini", "windows-", "load", kIniAction},
    {"win.ini", "windows-", "run", kIniAction},
    {"system.ini", "windows-", "load", kIniAction},
    {"system.ini", "windows-", "run", kIniAction},
    {"system.ini", "boot-", "shell", "Restore=3|DefVal=Explorer.exe"},
};

#undef YTK_NTCV
#undef YTK_WINLOGON
#undef YTK_SERVICES
#undef YTK_CONTROL

std::string ActionText(const SingleValueRow& row) {
  switch (row.act) {
    case Act::kStandard: return kStandardAction;
    case Act::kRestore: return std::string("Restore=1|DefVal=") + row.defVal;
    case Act::kRestoreSysFolder:
      return "Restore=1|DefVal=" + NormalizeFolderPath(DefaultPathEnv().SystemFolder()) + row.defVal;
    case Act::kDelete11: return "Delete=11";
    case Act::kNone: break;
  }
  return {};
}

// "x" gets ".dll"; a name with an extension stays.
std::string WithDllExtension(const std::string& text) {
  // The last of these four characters decides, so a dot in a folder name does not count:
  // "C:\a.b\x" ends its search at the backslash and becomes "C:\a.b\x.dll", while "x.drv" stays.
  size_t p = text.find_last_of(".\\/:");
  return p != std::string::npos && text[p] == '.' ? text : text + ".dll";
}

std::string FileByRule(int rule, const std::string& name, const std::string& data, uint32_t view) {
  switch (rule) {
    // Here the value's name is the class id, and the file is looked up in the given view; the data
    // is not used.
    case kRuleClsidName: return GetCLSIDServerPath(name, view);
    case kRuleDataDll: {
      std::string t = Trim(data);
      // Empty data stays empty; with the extension added it would become a file called ".dll".
      return t.empty() ? t : WithDllExtension(t);
    }
    default: return Trim(data);
  }
}

// A value as text for the single-value readers: strings as read, binary and unknown data as
// raw bytes up to the first NUL, integers and multi-strings nothing.
std::string ValueText(TRegistry& r, const std::string& name) {
  try {
    TRegDataType t = r.GetDataType(name);
    if (t == rdString || t == rdExpandString) return r.ReadString(name);
    if (t != rdBinary && t != rdUnknown) return {};
    int32_t size = r.GetDataSize(name);
    if (size <= 0 || size > kMaxRawValueBytes) return {};
    std::string raw(static_cast<size_t>(size), '\0');
    TRegDataType got = rdUnknown;
    int32_t n = r.GetData(name, raw.data(), static_cast<uint32_t>(raw.size()), got);
    // Cut to the bytes really read, since the value may have shrunk after its size was asked; a
    // failed read leaves nothing.
    raw.resize(n > 0 ? static_cast<size_t>(n) : 0);
    size_t nul = raw.find('\0');
    if (nul != std::string::npos) raw.resize(nul);
    return raw;
  } catch (const ERegistryException&) {
    return {};
  }
}

// The elements of a list: at each separator (or the end) the text before it, trimmed.
std::vector<std::string> ListElements(const std::string& text, const std::string& separators, char end) {
  std::vector<std::string> out;
  std::string t = Trim(text);
  // The end mark closes the last element as a separator closes the others. With ",;" and a blank
  // as the mark, "a,b" becomes "a,b " and gives "a" and "b"; the inner loop stops at the last
  // character even though a blank is not in the set.
  t.push_back(end);
  while (!t.empty()) {
    size_t p = 0;
    while (p + 1 < t.size() && separators.find(t[p]) == std::string::npos) ++p;
    // Two separators in a row give an empty element: "a, b" cut at ", " yields "a", "" and "b".
    // The callers drop elements that lead to no file.
    out.push_back(Trim(t.substr(0, p)));
    t.erase(0, p + 1);
  }
  return out;
}

std::string TwinFolder(const std::string& folder) {
  // The closing backslash has to go first: "C:\S\Startup\" must become "C:\S\Startup-\" and not
  // "C:\S\Startup\-\". The result has to agree with the target that MoveFileItem builds.
  return NormalizeFolderPath(NormalizePathNoTrailingSlash(folder) + "-");
}

std::vector<std::string> SubKeyNames(RootKey root, const std::string& path, uint32_t view) {
  std::vector<std::string> names;
  TRegistry r;
  OnRoot(r, root, view);
  // Replaces the full access that OnRoot asked for, which a user without administrator rights
  // would not get on most machine keys.
  r.SetAccess(kKeyRead);
  // A missing key gives an empty list, so the walkers simply find nothing there. The key is closed
  // on return, before the sub-keys are opened.
  if (r.OpenKeyReadOnly(path)) r.GetKeyNames(names);
  return names;
}

// The value lies in Path or in its "-" twin, where Disable moved it: a disabled entry stays
// listed, so it can be enabled again.
bool ValueInKeyOrTwin(const std::string& path, const std::string& name, uint32_t view) {
  for (const std::string& k : {path, path + "-"}) {
    TRegistry r;
    OnRoot(r, kHkeyLocalMachine, view);
    if (r.OpenKeyReadOnly(k) && r.ValueExists(name)) return true;
  }
  return false;
}

// Fills in where the value lies; Value and FileName are left to the scanner. Root is stored as
// text, which StrToRootKey turns back when an action is carried out.
TAutorunItem RegCandidate(int32_t type, RootKey root, const std::string& key, const std::string& name) {
  TAutorunItem c;
  c.ItemType = type;
  c.Root = RootKeyToStr(root);
  c.Key = key;
  c.ValueName = name;
  return c;
}

// Stands in on platforms other than Windows: nothing is found, and a change reports failure, so
// Disable and its like leave the item as it was.
class NoAutorunSystem final : public IAutorunSystem {
 public:
  std::vector<std::string> ListFiles(const std::string&) override { return {}; }
  bool FileExists(const std::string&) override { return false; }
  bool DirectoryExists(const std::string&) override { return false; }
  bool ReadShortcut(const std::string&, std::string*, std::string*) override { return false; }
  bool ForceDirectories(const std::string&) override { return false; }
  bool MoveFileTo(const std::string&, const std::string&) override { return false; }
  bool RemoveFile(const std::string&) override { return false; }
  bool IniRead(const std::string&, const std::string&, const std::string&, std::string*) override { return false; }
  bool IniWrite(const std::string&, const std::string&, const std::string&, const std::string&) override {
    return false;
  }
  bool IniDelete(const std::string&, const std::string&, const std::string&) override { return false; }
  std::string CurrentUserSid() override { return {}; }
  bool KeySharedByBothViews(const std::string&, const std::string&) override { return true; }
};

}  // namespace

IAutorunSystem& DefaultAutorunSystem() {
#ifdef _WIN32
  return Win32AutorunSystem();
#else
  // A single object for the whole run, so the reference handed out stays valid.
  static NoAutorunSystem none;
  return none;
#endif
}

// Builds the catalogue anew. The old items are destroyed at once, so no reference into Items may
// be kept across this call.
void TAutorunManager::Refresh() {
  Items.clear();
  // The default view has to come first: AddAutorunItem compares the entries of the 32-bit view
  // with those already listed and drops the ones that are the same entry in a shared key.
  ScanRegistry(0);
  // A 64-bit Windows keeps the 32-bit programs' entries in a view of their own.
  if (!DefaultPathEnv().SysWow64Folder().empty()) ScanRegistry(kKeyWow64_32Key);
  ScanFileSystem();
}

// Lists the string values of a key and of its "-" twin, so active and disabled entries appear
// together. The guard is inside the loop: an error in the key is logged, and the twin is still
// read.
void TAutorunManager::ScanKeyValues(RootKey root, const std::string& key, int rule, const std::string& action,
                                    int32_t id, uint32_t view) {
  for (const std::string& k : {key, key + "-"}) {
    try {
      TRegistry r;
      OnRoot(r, root, view);
      if (!r.OpenKeyReadOnly(k)) continue;
      std::vector<std::string> names;
      r.GetValueNames(names);
      for (const std::string& name : names) {
        TRegDataType t = r.GetDataType(name);
        // Numbers, binary data and multi-strings do not name a program here and are passed over.
        if (t != rdString && t != rdExpandString) continue;
        // The path of the key that was opened goes into the item, twin included, because GetStatus
        // reads the state from its end.
        TAutorunItem c = RegCandidate(kAutorunRegValue, root, r.CurrentPath, name);
        c.Value = r.ReadStringDef(name, "");
        c.FileName = FileByRule(rule, name, c.Value, view);
        // Some keys hold a class id in place of a path. Text with both braces is looked up as one,
        // and the path of its server takes its place; Value keeps the id.
        if (ContainsStr(c.FileName, "{") && ContainsStr(c.FileName, "}"))
          c.FileName = GetCLSIDServerPath(c.FileName, view);
        AddAutorunItem(c, id, action, view);
      }
    } catch (const std::exception& e) {
      AddToDebugLog("$YTK0650+" + k + ": " + e.what());
    }
  }
}

// Reads one named value as a whole from the key and its twin. Unlike ScanKeyValues it accepts
// binary data as well, through ValueText.
void TAutorunManager::ScanValue(RootKey root, const std::string& key, int rule, const std::string& action, int32_t id,
                                const std::string& name, uint32_t view) {
  for (const std::string& k : {key, key + "-"}) {
    try {
      TRegistry r;
      OnRoot(r, root, view);
      r.SetAccess(kKeyRead);
      if (!r.OpenKeyReadOnly(k) || !r.ValueExists(name)) continue;
      TAutorunItem c = RegCandidate(kAutorunRegValue, root, r.CurrentPath, name);
      c.Value = ValueText(r, name);
      c.FileName = FileByRule(rule, name, c.Value, view);
      AddAutorunItem(c, id, action, view);
    } catch (const std::exception& e) {
      AddToDebugLog("$YTK0652+" + k + " " + name + ": " + e.what());
    }
  }
}

// Makes one item per element: "a.dll,b.dll" gives two items with the same Key and ValueName. Their
// type is kAutorunListItem, so AddAutorunItem does not treat the element as an unquoted command
// line.
void TAutorunManager::ScanListValue(RootKey root, const std::string& key, const std::string& separators,
                                    const std::string& action, int32_t id, const std::string& name, uint32_t view) {
  for (const std::string& k : {key, key + "-"}) {
    try {
      TRegistry r;
      OnRoot(r, root, view);
      r.SetAccess(kKeyRead);
      if (!r.OpenKeyReadOnly(k) || !r.ValueExists(name)) continue;
      TAutorunItem c = RegCandidate(kAutorunListItem, root, r.CurrentPath, name);
      for (const std::string& e : ListElements(ValueText(r, name), separators, ' ')) {
        // The element alone, not the whole list: deletion with code 11 searches the list for
        // exactly this text.
        c.Value = e;
        // The folder settings the text names are read in the pass's view too.
        c.FileName = ResolveFileFromCommand(e, ".exe", view, view);
        if (!c.FileName.empty()) AddAutorunItem(c, id, action, view);
      }
    } catch (const std::exception& e) {
      AddToDebugLog("$YTK0652+" + k + " " + name + ": " + e.what());
    }
  }
}

// The counterpart of ScanListValue for multi-strings, whose elements end at a NUL. The type is
// checked before reading, because deletion with code 12 accepts just this type.
void TAutorunManager::ScanMultiStringValue(RootKey root, const std::string& key, const std::string& action, int32_t id,
                                           const std::string& name, uint32_t view) {
  for (const std::string& k : {key, key + "-"}) {
    try {
      TRegistry r;
      OnRoot(r, root, view);
      r.SetAccess(kKeyRead);
      if (!r.OpenKeyReadOnly(k) || !r.ValueExists(name) || r.GetDataType(name) != rdMultiString) continue;
      std::string raw;
      try {
        raw = r.ReadMultiString(name);
      } catch (const ERegistryException& e) {
        // A log line, not a box: a box would stop an unattended scan.
        AddToLog("$YTK0652+" + k + " " + name + ": " + e.what(), kLogError);
      }
      TAutorunItem c = RegCandidate(kAutorunMultiItem, root, r.CurrentPath, name);
      for (const std::string& e : ListElements(raw, std::string(1, '\0'), '\0')) {
        c.Value = e;
        // Packages are usually entered by bare name, such as msv1_0, hence the .dll extension and
        // not .exe as in ScanListValue.
        c.FileName = ResolveFileFromCommand(e, ".dll", view, view);
        if (!c.FileName.empty()) AddAutorunItem(c, id, action, view);
      }
    } catch (const std::exception& e) {
      AddToDebugLog("$YTK0652+" + k + " " + name + ": " + e.what());
    }
  }
}

void TAutorunManager::ScanRunKeys(RootKey root, const std::string& prefix, int32_t id, uint32_t view) {
  for (const char* k : kRunKeys) ScanKeyValues(root, prefix + k, kRuleData, kStandardAction, id, view);
}

// Prefix is empty for the local machine and the current user; for another user it is the hive name
// with a closing backslash.
void TAutorunManager::ScanSingleValues(RootKey root, const std::string& prefix, int32_t id, uint32_t view) {
  for (const SingleValueRow& row : kSingleValues) {
    const std::string key = prefix + row.key, action = ActionText(row);
    const int32_t rowId = row.id != 0 ? row.id : id;
    switch (row.reader) {
      case Reader::kKeyValues: ScanKeyValues(root, key, row.rule, action, rowId, view); break;
      case Reader::kValue: ScanValue(root, key, row.rule, action, rowId, row.value, view); break;
      case Reader::kList: ScanListValue(root, key, row.separators, action, rowId, row.value, view); break;
    }
  }
}

// Suffix goes on the base, below goes after the sub-key. For the ServiceDll row and a service X
// this reads "...\Services\X\Parameters", and with the suffix "...\Services-\X\Parameters".
void TAutorunManager::WalkSubKeys(int row, const std::string& suffix, uint32_t view) {
  const WalkerRow& w = kWalkers[row];
  const std::string base = w.base + suffix;
  for (const std::string& sub : SubKeyNames(kHkeyLocalMachine, base, view)) {
    const std::string path = base + "\\" + sub + w.below;
    for (const char* value : w.values) {
      if (value == nullptr) break;
      if (!ValueInKeyOrTwin(path, value, view)) continue;
      if (w.reader == Reader::kList) ScanListValue(kHkeyLocalMachine, path, ",;", w.action, w.id, value, view);
      else ScanValue(kHkeyLocalMachine, path, w.rule, w.action, w.id, value, view);
    }
  }
}

// The values are numbered by name, so the names are listed first and those starting with
// "layerdriver" are read one by one. Names that exist just in the twin are found when RunWalker
// calls again with the suffix.
void TAutorunManager::WalkLayerDrivers(const std::string& suffix, uint32_t view) {
  const WalkerRow* w = nullptr;
  for (const WalkerRow& row : kWalkers)
    if (row.walk == Walk::kLayerDrivers) w = &row;
  const std::string key = w->base + suffix;
  std::vector<std::string> names;
  {
    // The block closes this key before ScanValue opens it again; only the names are needed
    // afterwards.
    TRegistry r;
    OnRoot(r, kHkeyLocalMachine, view);
    if (!r.OpenKeyReadOnly(key)) return;
    r.GetValueNames(names);
  }
  for (const std::string& name : names)
    if (StartsText("layerdriver", name)) ScanValue(kHkeyLocalMachine, key, w->rule, w->action, w->id, name, view);
}

// Reads the logs and, one level down, their event sources. Suffix goes on the log's name and not
// on the base, so the second call looks for sources in "...\Eventlog\Application-". The logs
// themselves are read in both calls, and repeats are dropped when added.
void TAutorunManager::WalkEventLog(const std::string& suffix, uint32_t view) {
  const WalkerRow* w = nullptr;
  for (const WalkerRow& row : kWalkers)
    if (row.walk == Walk::kEventLog) w = &row;
  // These values may name several files, so they are read as lists and each file becomes an item.
  auto readKey = [&](const std::string& path) {
    for (const char* value : w->values) {
      if (value == nullptr) break;
      if (ValueInKeyOrTwin(path, value, view))
        ScanListValue(kHkeyLocalMachine, path, ",;", w->action, w->id, value, view);
    }
  };
  const std::string base = w->base;
  for (const std::string& log : SubKeyNames(kHkeyLocalMachine, base, view)) {
    readKey(base + "\\" + log);
    // Level two, the event sources; it goes no deeper.
    const std::string sources = base + "\\" + log + suffix;
    for (const std::string& source : SubKeyNames(kHkeyLocalMachine, sources, view)) readKey(sources + "\\" + source);
  }
}

// Reads one value from each sub-key directly. No twin is opened here, because a disabled entry
// lies in a sub-key with a closing "-" beside the active one, and the list of sub-keys already
// contains it.
void TAutorunManager::WalkOwnReading(int row, const std::string& suffix, uint32_t view) {
  const WalkerRow& w = kWalkers[row];
  const std::string base = w.base + suffix, value = w.values[0];
  for (const std::string& sub : SubKeyNames(kHkeyLocalMachine, base, view)) {
    // Guarded for each sub-key, so one that cannot be read costs a log line and the others are
    // still listed.
    try {
      TRegistry r;
      OnRoot(r, kHkeyLocalMachine, view);
      if (!r.OpenKeyReadOnly(base + "\\" + sub) || !r.ValueExists(value)) continue;
      std::string text = w.walk == Walk::kOwnDefault ? r.ReadStringDef(value, "") : r.ReadString(value);
      TAutorunItem c = RegCandidate(kAutorunRegValue, kHkeyLocalMachine, r.CurrentPath, value);
      c.FileName = w.walk == Walk::kOwnResolveDll ? ResolveFileFromCommand(text, ".dll", view, view) : text;
      // Value takes the resolved file, not the raw text. That is why AddAutorunItem has to turn a
      // SysWOW64 path back in Value as well as in FileName.
      c.Value = c.FileName;
      if (!c.FileName.empty()) AddAutorunItem(c, w.id, w.action, view);
    } catch (const std::exception& e) {
      AddToDebugLog("$YTK0652+" + base + " " + sub + ": " + e.what());
    }
  }
}

void TAutorunManager::RunWalker(int row, uint32_t view) {
  const WalkerRow& w = kWalkers[row];
  for (const char* suffix : {"", "-"}) {
    // The empty suffix comes first and always runs; the "-" pass over the base's twin is for rows
    // that ask for it.
    if (*suffix != '\0' && !w.twice) break;
    switch (w.walk) {
      case Walk::kSubKeys: WalkSubKeys(row, suffix, view); break;
      case Walk::kLayerDrivers: WalkLayerDrivers(suffix, view); break;
      case Walk::kEventLog: WalkEventLog(suffix, view); break;
      case Walk::kOwn:
      case Walk::kOwnResolveDll:
      case Walk::kOwnDefault: WalkOwnReading(row, suffix, view); break;
    }
  }
}

// One whole registry pass in one view. The order decides the order of Items, and also which of two
// equal entries is kept, since the first one stays.
void TAutorunManager::ScanRegistry(uint32_t view) {
  const int walkers = static_cast<int>(sizeof kWalkers / sizeof kWalkers[0]);
  auto walkStep = [&](int step) {
    for (int i = 0; i < walkers; ++i)
      if (kWalkers[i].step == step) RunWalker(i, view);
  };
  ScanRunKeys(kHkeyLocalMachine, "", 10201, view);
  ScanRunKeys(kHkeyCurrentUser, "", 10201, view);
  // Read access is enough to list the hives; asking for more fails without rights and would
  // skip every other user.
  std::vector<std::string> hives = SubKeyNames(kHkeyUsers, "", view);
  ScanSingleValues(kHkeyLocalMachine, "", 10202, view);
  walkStep(4);
  // These are DLL names in one string, so an entry is removed by rewriting the list without it; it
  // cannot be disabled.
  ScanListValue(kHkeyLocalMachine, "System\\CurrentControlSet\\Control\\SecurityProviders", ",;", "Delete=11", 50000,
                "SecurityProviders", view);
  walkStep(6);
  struct {
    const char* value;
    int32_t id;
  } const lsa[] = {{"Authentication Packages", 90100}, {"Notification Packages", 90200}, {"Security Packages", 90300}};
  for (const auto& p : lsa)
    ScanMultiStringValue(kHkeyLocalMachine, "System\\CurrentControlSet\\Control\\Lsa",
                         "GetStatus=1|Enable=0|Disable=0|Delete=12", p.id, p.value, view);
  walkStep(8);
  ScanSingleValues(kHkeyCurrentUser, "", 10202, view);
  const std::string appCert = "System\\CurrentControlSet\\Control\\Session Manager\\AppCertDlls";
  ScanKeyValues(kHkeyLocalMachine, appCert, kRuleData, kStandardAction, 10226, view);
  ScanKeyValues(kHkeyLocalMachine, appCert + "-", kRuleData, kStandardAction, 10226, view);
  const std::string approved = "Software\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
  // In this key the value names are the class ids and the data is a description, so the file is
  // looked up by name.
  ScanKeyValues(kHkeyLocalMachine, approved, kRuleClsidName, kStandardAction, 10227, view);
  ScanKeyValues(kHkeyLocalMachine, approved + "-", kRuleClsidName, kStandardAction, 10227, view);
  const std::string self = Sys.CurrentUserSid();
  for (const std::string& hive : hives) {
    // The current user's hive is the same data as kHkeyCurrentUser, scanned above; reading it
    // again would list the entries twice under another root. Without a known SID no hive is
    // skipped.
    if (!self.empty() && SameText(hive, self)) continue;
    ScanRunKeys(kHkeyUsers, hive + "\\", 10201, view);
    ScanSingleValues(kHkeyUsers, hive + "\\", 10202, view);
  }
}

// Lists the start-up folders with their "-" twins, the Quick Launch folders, and what old Windows
// versions started from the Windows folder and its INI files. It runs once, as it does not depend
// on a registry view.
void TAutorunManager::ScanFileSystem() {
  struct {
    const char* value;
    int32_t id;
  } const machine[] = {{"Common Startup", 10101}, {"Startup", 10102}};
  for (const auto& m : machine) {
    std::string folder = NormalizeFolderPath(RegReadString(kHkeyLocalMachine, kShellFoldersKey, m.value));
    // Drops an empty value and a bare drive such as "C:\", which is three characters long;
    // otherwise the files in the root of a drive would be listed as start-up files.
    if (folder.size() <= 3) continue;
    ScanFolder(folder, m.id, kFolderAction);
    ScanFolder(TwinFolder(folder), 10101, kFolderAction);
  }
  ScanUserFolders(false, 10103);
  ScanUserFolders(true, 110000);
  const std::string win = NormalizeFolderPath(DefaultPathEnv().WindowsFolder());
  // The places below are all built on the Windows folder; without it they would turn into relative
  // paths.
  if (win.empty()) return;
  for (const char* rel : {"start menu\\programs\\startup", "All Users\\Start Menu\\Programs\\StartUp"}) {
    std::string folder = NormalizeFolderPath(win + rel);
    ScanFolder(folder, 10103, kFolderAction);
    ScanFolder(TwinFolder(folder), 10101, kFolderAction);
  }
  if (Sys.FileExists(win + "winstart.bat")) {
    TAutorunItem c;
    // FileName is what gets checked and Key is what gets deleted; here they are the same file. The
    // action text has no Enable code, so its status is -1 and it cannot be switched off.
    c.FileName = c.Key = win + "winstart.bat";
    c.IsFile = 1;
    c.ItemType = kAutorunFile;
    c.Root = win;
    AddAutorunItem(c, 10103, "GetStatus=2|Delete=2");
  }
  for (const IniRow& row : kIniRows) ScanIniValue(win + row.file, row.section, row.key, row.action, 10209);
}

// Makes an item of each file in one folder; the caller passes the twin in a call of its own. An
// error ends this folder with a log line and the scan goes on.
void TAutorunManager::ScanFolder(const std::string& folder, int32_t id, const std::string& action) {
  const std::string dir = NormalizeFolderPath(folder);
  try {
    AddToDebugLog("ScanDir: path " + dir);
    std::vector<std::string> names = Sys.ListFiles(dir);
    if (names.size() > kMaxFolderEntries) {
      AddToLog("$YTK3744 " + dir + " (" + std::to_string(kMaxFolderEntries) + ")", kLogWarning);
      // Cut and not refused, so a flooded folder still shows its first 10000 entries.
      names.resize(kMaxFolderEntries);
    }
    for (const std::string& name : names) {
      AddToDebugLog("ScanDir: file " + name);
      // The shortcut is tried first, as it adds its own item when it succeeds. Anything it turns
      // down is listed as a plain file, except desktop.ini, which just holds the folder's display
      // settings.
      if (ScanShortcut(dir + name, id, action) || SameText(name, "desktop.ini")) continue;
      TAutorunItem c;
      c.FileName = c.Key = dir + name;
      c.IsFile = 1;
      c.ItemType = kAutorunFile;
      c.Root = dir;
      AddAutorunItem(c, id, action);
    }
  } catch (const std::exception& e) {
    AddToDebugLog("$YTK0651+" + dir + ": " + e.what());
  }
}

// Adds the target of a shortcut as the item's file. False means that nothing was added: ScanFolder
// then lists the file itself, so a shortcut that cannot be read or has no target still shows up.
bool TAutorunManager::ScanShortcut(const std::string& path, int32_t id, const std::string& action) {
  try {
    std::string target, args;
    if (!Sys.FileExists(path) || !Sys.ReadShortcut(path, &target, &args)) return false;
    target = Trim(target);
    if (target.empty()) return false;
    TAutorunItem c;
    // Target and arguments form one command line for the parser, so files named in the arguments
    // can be considered too.
    c.FileName = target + " " + Trim(args);
    c.IsFile = 1;
    c.ItemType = kAutorunShortcut;
    size_t slash = path.find_last_of('\\');
    c.Root = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // The shortcut's own path, not its target: Disable moves and Delete removes the shortcut, and
    // the program it points to stays in place.
    c.Key = path;
    AddAutorunItem(c, id, action);
    return true;
  } catch (const std::exception& e) {
    AddToDebugLog("$YTK0647 [" + path + "]: " + e.what());
    return false;
  }
}

// Reads each loaded user hive for the folder that user has set, either the start-up folder or the
// one Quick Launch lies in. Users whose hive is not loaded do not appear under this root and are
// not seen.
void TAutorunManager::ScanUserFolders(bool quickLaunch, int32_t id) {
  // The folders are read in the start-up view, as every registry object of this pass.
  for (const std::string& hive : SubKeyNames(kHkeyUsers, "", RegistryExtraAccess)) {
    TRegistry r;
    r.SetRootKey(kHkeyUsers);
    const char* value = quickLaunch ? "AppData" : "Startup";
    if (!r.OpenKeyReadOnly(hive + "\\" + kShellFoldersKey) || !r.ValueExists(value)) continue;
    std::string folder = NormalizeFolderPath(r.ReadStringDef(value, ""));
    // An empty value must stop here; with the Quick Launch part added it would become a relative
    // path.
    if (folder.empty()) continue;
    if (quickLaunch) folder = NormalizeFolderPath(folder + "Microsoft\\Internet Explorer\\Quick Launch");
    // When the folder itself is missing, its twin is not looked at either.
    if (!Sys.DirectoryExists(folder)) continue;
    ScanFolder(folder, id, kFolderAction);
    ScanFolder(TwinFolder(folder), id, kFolderAction);
  }
}

void TAutorunManager::ScanIniValue(const std::string& file, const std::string& section, const std::string& key,
                                   const std::string& action, int32_t id) {
  try {
    std::string value;
    if (!Sys.IniRead(file, section, key, &value)) return;
    TAutorunItem c;
    c.ItemType = kAutorunIniValue;
    // File, section and key go into Root, Key and ValueName, the places where MoveIniItem, Delete
    // and Restore expect them for code 3.
    c.Root = file;
    c.Key = section;
    c.ValueName = key;
    // Kept untrimmed, as MoveIniItem writes it when the line can no longer be read.
    c.Value = value;
    c.FileName = Trim(value);
    // A line such as "load=" with nothing after it is common and starts nothing, so it gives no
    // item.
    if (!c.FileName.empty()) AddAutorunItem(c, id, action);
  } catch (const std::exception& e) {
    AddToDebugLog("$YTK0649+" + file + ": " + e.what());
  }
}

}  // namespace ytk
