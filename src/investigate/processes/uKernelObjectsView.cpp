// The kernel modules manager's list.
#include "investigate/processes/uKernelObjectsView.h"

#include <algorithm>
#include <exception>

#include "core/text/qHex.h"
#include "core/runtime/qLogSystem.h"
#include "core/report/qReportHelpers.h"
#include "core/text/qText.h"
#include "core/runtime/qThreadContext.h"
#include "core/runtime/qTranslate.h"
#include "core/files/qFileNames.h"
#include "engine/drivers/qDriverProtocol.h"
#include "engine/drivers/qYTKDriver.h"
#include "engine/drivers/qYTKDriverRK.h"

namespace ytk {

namespace {

// Builds and reports the list of loaded kernel modules. RefreshList fills Items from the system's
// module list and adds what only the rootkit-detection driver reports. It then runs the file check
// and reads the version texts for each row, and the cells, HTML table, XML section and quarantine
// all read those stored results. Everything shares Items, and a row's index changes whenever Sort
// runs, so an index must not be kept across a sort or refresh. ReadImage works apart from this: it
// starts the main driver, copies one module's memory and takes the driver down again.
std::string Hex(uint64_t v) { return HexText(v, 6); }

std::string SizeText(uint32_t size) { return Hex(size) + " (" + std::to_string(size) + ")"; }

// Returns negative, zero or positive like a string compare. Base and MemSize are compared rather
// than subtracted, since a 64-bit or unsigned difference would not fit the int result.
int Compare(const TKernelModuleInformation& a, const TKernelModuleInformation& b, int32_t column) {
  switch (column) {
    case 0: return AnsiLowerCase(ExtractFileName(a.File)).compare(AnsiLowerCase(ExtractFileName(b.File)));
    case 1: return a.Base < b.Base ? -1 : a.Base > b.Base ? 1 : 0;
    case 2: return a.MemSize < b.MemSize ? -1 : a.MemSize > b.MemSize ? 1 : 0;
    case 3: return AnsiLowerCase(a.File).compare(AnsiLowerCase(b.File));
    default: return 0;
  }
}

}  // namespace

void TKernelModulesModel::Sort(int32_t column) {
  if (column < 0 || column > 3) return;
  // A plain exchange sort, and not a stable one: with sizes 2a, 2b, 1 the first pass swaps 2a with
  // 1 and gives 1, 2b, 2a. Whole rows are swapped, so check results and texts move with their
  // module.
  for (size_t i = 0; i + 1 < Items.size(); ++i)
    for (size_t j = i + 1; j < Items.size(); ++j)
      if (Compare(Items[i], Items[j], column) > 0) std::swap(Items[i], Items[j]);
}

// The index is not checked here, so callers must pass one below Count().
std::string TKernelModulesModel::ResolvedFile(int32_t i) const { return Sources.ResolveFile(Items[i].File); }

void TKernelModulesModel::RefreshList() {
  Items.clear();
  std::vector<TKernelModule> system;
  // A failed query leaves the list empty: a partial list would look like hidden modules.
  if (!Sources.SystemModules(system)) return;
  for (const TKernelModule& m : system) {
    TKernelModuleInformation r;
    r.Base = m.ImageBase;
    r.MemSize = m.ImageSize;
    r.LoadCount = m.LoadCount;
    r.File = Sources.ResolveFile(m.FileName);
    Items.push_back(std::move(r));
  }
  // The driver pass only adds to the system's list. Without a ready driver the rows gathered so
  // far go on to the checks as they are.
  TYTKDriverRK* rk = Sources.DriverRK();
  if (rk && rk->IsDriverReady()) {
    try {
      rk->RegisterClient();
      std::string table;
      if (rk->GetModuleTable(table)) {
        // Fixes the number of system rows before driver rows are appended, so driver entries are
        // compared with the system's list and not with each other.
        const size_t listed = Items.size();
        for (const driverv1::TPMModule& e : driverv1::ReadModuleTable(ByteView(table))) {
          if (e.Base == 0) continue;
          // The driver's table holds 32-bit addresses: the low half of a listed base matches.
          bool known = false;
          // The cast keeps the low 32 bits: a listed base of 0xFFFFF80012340000 becomes 0x12340000
          // and matches a driver entry with that Base.
          for (size_t i = 0; i < listed && !known; ++i) known = static_cast<uint32_t>(Items[i].Base) == e.Base;
          if (known) continue;
          TKernelModuleInformation r;
          r.Base = e.Base;
          r.MemSize = e.Size;
          r.LoadCount = 1;
          r.Hidden = 1;
          const std::string path = rk->GetModulePath(e.Base);
          r.File = path.empty() ? "??" : path;
          Items.push_back(std::move(r));
        }
      }
    } catch (const std::exception& ex) {
      // The exception ends only the driver pass. Rows added before it stay in the list, and the
      // checks below still run for them.
      AddToDebugLog(std::string("Kernel modules by driver: ") + ex.what());
    }
  }
  // Puts system and driver rows into one address order before the checks. This order also remains
  // at the end when SortColumn is one that Sort ignores.
  Sort(1);
  TqProgress* progress = ThreadCtx().Progress.get();
  // The maximum grows by one step per row, matching the Step call in the loop.
  if (progress) progress->AddMax(Count());
  for (int32_t i = 0; i < Count(); ++i) {
    if (progress) progress->Step(1);
    const std::string file = ResolvedFile(i);
    Items[i].CheckResult = Sources.CheckFile(file);
    // Both texts are emptied first because VersionTexts may return without writing to them.
    Items[i].Descr.clear();
    Items[i].LegalCopyright.clear();
    Sources.VersionTexts(file, Items[i].Descr, Items[i].LegalCopyright);
  }
  Sort(SortColumn);
}

std::string TKernelModulesModel::CellText(int32_t index, int32_t column) const {
  if (index < 0 || index >= Count()) return {};
  const TKernelModuleInformation& r = Items[index];
  switch (column) {
    case 0: return ExtractFileName(r.File);
    // Marked as hex on screen, so a base or size is not read as a decimal number.
    case 1: return "0x" + Hex(r.Base);
    case 2: return "0x" + SizeText(r.MemSize);
    case 3: return r.File;
    case 4: return r.Descr;
    case 5: return r.LegalCopyright;
    default: return {};
  }
}

// Writes one table row per module, with text keys that the closing TranslateStrings call turns
// into words. The table has no separate file name column: the whole file is the link text.
void TKernelModulesModel::AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
  std::string header = std::string("<TR ") + HtmlHeaderRowAttrs + ">";
  for (const char* t : {"$YTK0437", "$YTK0073", "$YTK0895", "$YTK0581", "$YTK0852"}) header += HtmlHeaderCell + std::string(t);
  list.push_back(header);
  int32_t trusted = 0;
  TFileFactsSource& facts = Sources.Facts();
  // Addresses and sizes as the window writes them, with "0x".
  for (int32_t i = 0; i < Count(); ++i) {
    const TKernelModuleInformation& r = Items[i];
    // Counted before the filter, so the footer gives the totals of the whole list even when
    // trusted rows are left out.
    if (r.CheckResult == 0) ++trusted;
    if (onlySuspicious && r.CheckResult == 0) continue;
    // Hidden is tested first, so a hidden module gets the danger colour even if its file passes
    // the check.
    const char* colour = r.Hidden > 0 ? HtmlColorDanger : r.CheckResult == 0 ? HtmlColorTrusted : HtmlColorNormal;
    list.push_back(std::string("<TR bgColor=") + colour + "><TD><a title=\"" +
                   HtmlEscape(TranslateStr(FileInfoHtml(facts, ResolvedFile(i), ", "))) + "\" href=\"\">" +
                   HtmlCellText(r.File) + "</a>" + HTMLFileActionLinks(r.File, nullptr, "32") + "<TD>0x" + Hex(r.Base) +
                   "<TD>0x" + SizeText(r.MemSize) + "<TD>" + HtmlCellText(RemoveLineBreaks(r.Descr)) + "<TD>" +
                   HtmlCellText(RemoveLineBreaks(r.LegalCopyright)));
  }
  list.push_back(HtmlFooterRow(5, "$YTK0540", Count(), trusted));
  list.push_back("</TABLE>");
  TranslateStrings(&list);
}

void TKernelModulesModel::AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) {
  TqProgress* progress = ThreadCtx().Progress.get();
  if (progress) progress->AddMax(Count());
  // The callback supplies the attributes of one item. Base and MemSize are written here as bare
  // hex, without the "0x" that the window and the HTML table put in front.
  AddManagerXmlSection(list, *this, onlySuspicious, "KERNELOBJ", [this, progress](int32_t i) {
    if (progress) progress->Step(1);
    const TKernelModuleInformation& r = Items[i];
    return "Base=\"" + Hex(r.Base) + "\" MemSize=\"" + Hex(r.MemSize) + "\" Hidden=\"" +
           std::string(r.Hidden > 0 ? "1" : "0") + "\" " + XmlAttr("Descr", RemoveLineBreaks(r.Descr)) +
           XmlAttr("LegalCopyright", RemoveLineBreaks(r.LegalCopyright)) +
           FileInfoXmlAttrs(Sources.Facts(), ResolvedFile(i), false) + " ";
  });
}

// Any result other than 0 counts as unknown, including the -1 of a file that was not checked.
void TKernelModulesModel::QuarantineUnknown() {
  for (int32_t i = 0; i < Count(); ++i)
    if (Items[i].CheckResult != 0) Sources.CopyToQuarantine(ResolvedFile(i), "$YTK0985", "Quarantine");
}

// Only the last extension is replaced: "a.b.sys" gives "a.b.dmp", and a name without a dot just
// gains ".dmp". Modules of the same name from different folders get the same target.
std::string TKernelModulesModel::ImageFile(const std::string& folder, const std::string& moduleFile) {
  std::string name = ExtractFileName(moduleFile);
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return NormalizeFolderPath(folder) + name + ".dmp";
}

bool TKernelModulesModel::ReadImage(int32_t i, std::string& image) {
  image.clear();
  if (i < 0 || i >= Count()) return false;
  const TKernelModuleInformation& m = Items[i];
  // The driver's requests carry 32-bit addresses: a module above them cannot be read.
  if (m.Base + m.MemSize > 0x100000000ull) return false;
  TYTKDriver* d = Sources.Driver();
  if (!d) return false;
  bool ok = true;
  try {
    // The driver must be installed, loaded and registered before the first read. An exception in
    // any of these steps skips the reading and goes to the cleanup below.
    d->Install();
    d->Load();
    d->RegisterClient();
    std::string piece;
    for (uint32_t done = 0; done < m.MemSize && ok; done += static_cast<uint32_t>(piece.size())) {
      // The last piece is cut to the bytes that remain, so no read runs past MemSize. The buffer
      // is sized first because the driver writes straight into it.
      piece.assign(std::min(kKernelImagePiece, m.MemSize - done), '\0');
      ok = d->ReadKernelMemory(piece.data(), static_cast<uint32_t>(m.Base) + done, static_cast<uint32_t>(piece.size()));
      if (ok) image += piece;
    }
  } catch (const std::exception& ex) {
    AddToDebugLog(std::string("Kernel module image: ") + ex.what());
    ok = false;
  }
  // Reached after success, a failed read or a caught exception alike, so each way out of the
  // reading takes the driver down.
  d->Unload();
  d->Uninstall();
  // Pieces read before a failure are dropped, so a caller never gets a partial image.
  if (!ok) image.clear();
  return ok;
}

}  // namespace ytk
