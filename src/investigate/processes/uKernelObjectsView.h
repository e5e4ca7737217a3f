// The kernel modules manager's list: the system's module list, plus the modules that only the
// rootkit-detection driver still sees, each judged by the known-files check; its report table,
// XML section, quarantine and a module's memory image through the main kernel driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/system/qKernelMode.h"
#include "engine/report/qReportFileFacts.h"
#include "investigate/frame/qManagerFrame.h"

namespace ytk {

class TYTKDriver;
class TYTKDriverRK;

struct TKernelModuleInformation {
  uint64_t Base = 0;
  uint32_t MemSize = 0;
  int32_t LoadCount = 0;  // 1 for a module found only through the driver
  std::string File;       // as listed ("??" when the driver cannot name it)
  int32_t CheckResult = -1;
  int32_t Hidden = 0;  // 1: only the rootkit-detection driver reports it
  std::string Descr;
  std::string LegalCopyright;
};

// What the list asks of the machine; tests give their own.
class IKernelSources {
 public:
  virtual ~IKernelSources() = default;
  // The system's module list (class 11); false when the query fails.
  virtual bool SystemModules(std::vector<TKernelModule>& list) = 0;
  // ResolveFileFromCommand (path, ".sys").
  virtual std::string ResolveFile(const std::string& path) = 0;
  virtual int32_t CheckFile(const std::string& file) = 0;
  virtual void VersionTexts(const std::string& file, std::string& descr, std::string& copyright) = 0;
  virtual void CopyToQuarantine(const std::string& file, const std::string& reason, const std::string& store) = 0;
  virtual TFileFactsSource& Facts() = 0;
  // The thread's driver objects; null when there are none.
  virtual TYTKDriverRK* DriverRK() = 0;
  virtual TYTKDriver* Driver() = 0;
};
// Windows only: the machine's, with the thread's drivers.
IKernelSources& PlatformKernelSources();

// The largest piece of a memory image read at once.
constexpr uint32_t kKernelImagePiece = 1025;

class TKernelModulesModel : public TManagerList {
 public:
  explicit TKernelModulesModel(IKernelSources& sources) : Sources(sources) {}

  void RefreshList();
  // Ascending: 0 file name and 3 whole file without regard to case, 1 Base and 2 MemSize as
  // numbers; other columns keep the order.
  void Sort(int32_t column);
  // The grid's cell: 0 file name, 1 Base, 2 MemSize with its decimal, 3 File, 4 Descr, 5 copyright.
  std::string CellText(int32_t index, int32_t column) const;
  // The file of item I as the known-files check and the quarantine see it.
  std::string ResolvedFile(int32_t i) const;

  int32_t Count() const override { return static_cast<int32_t>(Items.size()); }
  std::string File(int32_t i) const override { return Items[i].File; }
  int32_t CheckResult(int32_t i) const override { return Items[i].CheckResult; }

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown();
  // The memory image of item I through the main driver (installed, loaded, registered, read in
  // pieces, unloaded and removed). False, with Image emptied, when a piece cannot be read or
  // the module lies beyond the driver's 32-bit addresses.
  bool ReadImage(int32_t i, std::string& image);
  // <file name>.dmp in Folder (DumpFolder).
  static std::string ImageFile(const std::string& folder, const std::string& moduleFile);

  std::vector<TKernelModuleInformation> Items;
  int32_t SortColumn = 0;
  IKernelSources& Sources;
};

}  // namespace ytk

#ifdef _WIN32
#include "investigate/frame/qManagerForm.h"

namespace ytk {

class TKernelObjectsView : public TManagerForm {
 public:
  explicit TKernelObjectsView(IKernelSources& sources = PlatformKernelSources());
  void Execute();
  void RefreshList();

  TManagerList& List() override { return Model; }
  int ColumnCount() const override { return 6; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override { return Model.CellText(item, col); }
  bool StateIcons() const override { return false; }
  forms::TColor RowColour(int item) const override;
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) override {
    Model.AddToHTMLLog(list, onlySuspicious);
  }
  std::string ReportTitleKey() const override { return "$YTK0430"; }
  std::string ReportFileName() const override { return "ytk_kernel_mod.htm"; }
  std::string WebSearchText(int item) override;
  // The memory image of the current row, after the question; the boxes tell the outcome.
  void CreateDump();

  TKernelModulesModel Model;
  forms::TSpeedButton* sbCreateDump;
};

extern TKernelObjectsView* KernelObjectsViewForm;
void ExecuteKernelObjectsView();

}  // namespace ytk
#endif
