// What the extension lists share.
#include "investigate/frame/qExtensionList.h"

#include "core/runtime/qLogSystem.h"
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "core/registry/qRootKey.h"

namespace ytk {

std::string ViewPath(const std::string& text, uint32_t view) {
  std::string p = NormalizePath(text);
  if (!(view & kKeyWow64_32Key)) return p;
  IPathEnv& env = DefaultPathEnv();
  const std::string wow = env.SysWow64Folder();
  const std::string sys = NormalizeFolderPath(env.SystemFolder());
  // Both folders end in a separator, so a sibling such as "System32x" does not match. With the
  // usual folders, "C:\Windows\System32\a.dll" becomes "C:\Windows\SysWOW64\a.dll".
  if (!wow.empty() && !sys.empty() && StartsText(sys, p)) p = NormalizeFolderPath(wow) + p.substr(sys.size());
  return p;
}

std::string ResolveInSystemFolders(const std::string& text, uint32_t view) {
  const std::string t = Trim(text);
  const std::string p = ViewPath(t, view);
  // Empty text stops here, because the loop below would otherwise test the bare folders
  // themselves.
  if (t.empty()) return p;
  IPathEnv& env = DefaultPathEnv();
  if (env.FileExists(p)) return p;
  std::string sys = env.SystemFolder();
  if (view & kKeyWow64_32Key) {
    const std::string wow = env.SysWow64Folder();
    if (!wow.empty()) sys = wow;
  }
  // For "a.dll" in the 32-bit view the SysWOW64 copy is tried before the one in the Windows
  // folder; the first hit wins.
  for (const std::string& folder : {sys, env.WindowsFolder()}) {
    if (folder.empty()) continue;
    const std::string f = NormalizeFolderPath(folder) + t;
    if (env.FileExists(f)) return f;
  }
  return p;
}

std::vector<uint32_t> SoftwareViews() {
  // The native view comes first because SeenInNativeView compares a 32-bit entry with native
  // entries already in the list.
  std::vector<uint32_t> v{0};
  if (!DefaultPathEnv().SysWow64Folder().empty()) v.push_back(kKeyWow64_32Key);
  return v;
}

void UseRoot(TRegistry& r, RootKey root, uint32_t view) {
  // The mask lets only the view bits through, so nothing else in the argument changes the access
  // asked for.
  r.ExtraAccess = view & kKeyWow64Res;
  r.SetAccess(kKeyAllAccess);
  r.SetRootKey(root);
}

bool ReadTextValue(TRegistry& r, const std::string& name, std::string& out, const std::string& where) {
  // Cleared before anything can fail, so out is empty on each false return, even when ReadString
  // throws.
  out.clear();
  if (!r.ValueExists(name)) return false;
  const TRegDataType t = r.GetDataType(name);
  if (t != rdString && t != rdExpandString) {
    AddToDebugLog("Value " + where + "\\" + (name.empty() ? "(default)" : name) + " is not text: entry skipped");
    return false;
  }
  try {
    out = r.ReadString(name);
  } catch (const ERegistryException& e) {
    AddToDebugLog(std::string("Value not read: ") + e.what());
    return false;
  }
  return true;
}

std::string FileOrMissing(const std::string& fileName, const std::string& id) {
  const std::string f = Trim(fileName);
  return f.empty() ? TranslateStr("$YTK1117, ") + id : f;
}

std::string FolderPath(const std::string& folder) {
#ifdef _WIN32
  return NormalizeFolderPath(folder);
#else
  if (folder.empty() || folder.back() == '/') return folder;
  return folder + "/";
#endif
}

std::string FileNamePart(const std::string& path) {
  // Both separators count on either platform: "C:\a\b.dll" gives "b.dll", and a path that ends in
  // a separator gives an empty name.
  const size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}

void ExtProgressAddMax(int32_t n) {
  // A thread without a progress object does nothing here, so list code can call this
  // unconditionally.
  if (TqProgress* p = ThreadCtx().Progress.get()) p->AddMax(n);
}
void ExtProgressStep(int32_t n) {
  if (TqProgress* p = ThreadCtx().Progress.get()) p->Step(n);
}

}  // namespace ytk
