// What the extension lists share: an entry's file judged and described, registry reading in the
// views a place lives in, a value read as text without ending a refresh, the progress object.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/registry/qRegistry.h"
#include "investigate/frame/qManagerFrame.h"

namespace ytk {

// The check result and the version texts of an entry's file, whatever the entry's type.
template <class T>
void JudgeEntryFile(TManagerSystem& sys, T& e) {
  e.CheckResult = sys.CheckFile(e.FileName);
  sys.VersionTexts(e.FileName, e.Descr, e.LegalCopyright);
}

// NormalizePath; in the 32-bit view a path into the system folder names the SysWOW64 file.
std::string ViewPath(const std::string& text, uint32_t view);
// ViewPath of the trimmed text; when no such file exists, the view's system folder and then the
// Windows folder followed by the text, the first that exists (else the path as normalised).
std::string ResolveInSystemFolders(const std::string& text, uint32_t view);

// The views a place under SOFTWARE is read in: the native one, and the 32-bit one on a Windows
// that keeps one (SysWOW64 exists).
std::vector<uint32_t> SoftwareViews();
// Root and view set, full access asked for.
void UseRoot(TRegistry& r, RootKey root, uint32_t view);
// "x64" or "x32" for the grids.
inline const char* ViewText(uint32_t view) { return view & kKeyWow64_32Key ? "x32" : "x64"; }

// The value as text when it is a string or an expandable string. Missing: false, Out empty.
// Another type: false with a debug line naming Where, so one odd value skips only its entry.
bool ReadTextValue(TRegistry& r, const std::string& name, std::string& out, const std::string& where);

// Column 0 of a grid: the file trimmed, or the translated "$YTK1117, " and the identifier.
std::string FileOrMissing(const std::string& fileName, const std::string& id);

// A folder of the file system with its closing separator ("\" on Windows, "/" natively, where
// tests use real folders).
std::string FolderPath(const std::string& folder);
// The name part of a path of the file system.
std::string FileNamePart(const std::string& path);

void ExtProgressAddMax(int32_t n);
void ExtProgressStep(int32_t n);

// Whether an entry of the 32-bit view repeats one the native view gave: where both views show
// one key (shared keys, a machine with one view) it is one entry. Same compares two entries.
template <class Info, class Same>
bool SeenInNativeView(const std::vector<Info>& items, const Info& e, Same same) {
  if (e.View == 0) return false;
  for (const Info& o : items)
    if (o.View == 0 && same(o, e)) return true;
  return false;
}

// The array of one list and the frame's three facts over it; Info has FileName and CheckResult.
template <class Info>
class TExtListOf : public TManagerList {
 public:
  explicit TExtListOf(TManagerSystem& sys) : Sys(sys) {}
  int32_t Count() const override { return static_cast<int32_t>(Items.size()); }
  std::string File(int32_t i) const override { return Items[i].FileName; }
  int32_t CheckResult(int32_t i) const override { return Items[i].CheckResult; }
  bool Has(int32_t i) const { return i >= 0 && i < Count(); }
  // The copy of one entry the window asks for: only a file the check does not vouch for.
  void CopyToQuarantine(int32_t i, const std::string& reason) {
    if (Has(i) && Items[i].CheckResult != 0 && !Items[i].FileName.empty())
      Sys.CopyToQuarantine(Items[i].FileName, reason, "Quarantine");
  }
  // Every entry the check does not vouch for, its file as listed, without a question.
  void CopyUnknown(const std::string& reason) {
    for (int32_t i = 0; i < Count(); ++i) CopyToQuarantine(i, reason);
  }

  std::vector<Info> Items;
  TManagerSystem& Sys;
};

}  // namespace ytk
