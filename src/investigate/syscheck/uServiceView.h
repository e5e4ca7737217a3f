// The services and drivers manager's list: the service manager's entries from the service
// control manager or from the Services key, each image judged, sorted by a column, with the
// report table, the XML section, quarantine and the start, stop and delete commands.
#pragma once

#ifdef _WIN32
// First: the service manager's method names are the Windows macros' in every file alike.
#include <memory>
#include <windows.h>
#endif

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/system/qServices.h"
#include "investigate/frame/qManagerFrame.h"
#include "investigate/frame/qReportSection.h"

namespace ytk {

inline constexpr char kServicesRegistryKey[] = "SYSTEM\\CurrentControlSet\\Services";

class TServiceModel : public TManagerList {
 public:
  explicit TServiceModel(TServiceManager& services, TManagerSystem& sys = PlatformManagerSystem());

  // The window's selections: kind 0 services, 1 drivers, 2 both; state 0 active, 1 inactive,
  // 2 all; the registry page instead of the service control manager; the sort column (-1 keeps
  // the loader's order).
  int32_t Kind = 0, StateFilter = 0, SortColumn = 0;
  bool ByRegistry = false;
  // With the active ones (state 0): also those stopped that start with Windows (Start 0 to 2),
  // which malware sets to run at the next start; the report lists them whether running or not.
  bool WithStoppedAutoStart = false;

  // The service control manager's operations; the service manager's on Windows, none natively.
  std::function<void(int kind, int state)> ScmLoad;
  std::function<bool(const std::string& name)> ScmStart, ScmStop, ScmDelete;

  void RefreshList();
  void Sort(int32_t column);

  int32_t Count() const override { return static_cast<int32_t>(Services.Services.size()); }
  // The resolved image file.
  std::string File(int32_t i) const override;
  int32_t CheckResult(int32_t i) const override { return Services.Services[i].CheckResult; }
  std::string CellText(int32_t i, int column) const;

  bool Start(int32_t i);
  bool Stop(int32_t i);
  // A name that names exactly one key below the Services key.
  static bool DeletableName(const std::string& name);
  enum class TDeleteAnswer { kNoItem, kVouchedFor, kBadName, kDeleted, kKeyOnly };
  // After the question: the service control manager's deletion, then the service's own key in
  // any case, then the list read again. A vouched-for entry and a bad name change nothing.
  TDeleteAnswer Delete(int32_t i);

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious, bool driverLinks);
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown();
  void CopyToQuarantine(int32_t i);

  TServiceManager& Services;
  TManagerSystem& Sys;
};

// The system-check section: the services, then the drivers, each in the loader's order, all of
// them or the active ones as ServiceMode (0 active, 1 all) says.
std::unique_ptr<TReportSection> NewServiceReportSection(int32_t serviceMode);
// The automatic quarantine step: services and drivers of the service control manager, the
// active ones (ServiceMode 0) or all.
void AutoQuarantineServices(int32_t serviceMode);

}  // namespace ytk

#ifdef _WIN32
#include "forms/ComCtrls.h"
#include "forms/Grids.h"
#include "forms/StdCtrls.h"
#include "investigate/frame/qManagerForm.h"

namespace ytk {

// The services window: the selections, two pages over the one list.
class TServiceView : public TManagerForm {
 public:
  TServiceView();
  void Execute();
  // The selections and the page read into the model, the list read again.
  void RefreshList();
  bool DiverMode() const { return cbServiceMode->ItemIndex() == 1; }
  // The registry page forces the state selection to all.
  void PageChanged();

  TManagerList& List() override { return *Model; }
  int ColumnCount() const override { return 6; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override { return Model->CellText(item, col); }
  bool StateIcons() const override { return false; }
  void UpdateButtons(int item) override;
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) override {
    Model->AddToHTMLLog(list, onlySuspicious, DiverMode());
  }
  std::string ReportTitleKey() const override { return "$YTK1002"; }
  std::string ReportFileName() const override { return "ytk_services.htm"; }

  // The item of the active page's grid, or -1.
  int CurrentItem() const override;
  void StartClick();
  void StopClick();
  void DeleteClick();

  std::unique_ptr<TServiceManager> Manager;
  std::unique_ptr<TServiceModel> Model;
  forms::TComboBox *cbServiceMode, *cbServiceStatus;
  forms::TPageControl* pcService;
  forms::TTabSheet *tsServiceByAPI, *tsServiceByReg;
  forms::TDrawGrid* dgServiceByReg;  // dgService is the frame's Grid
  forms::TSpeedButton *sbStartService, *mbStopService, *mbKillService;
};

extern TServiceView* ServiceViewForm;
void ExecuteServiceView();

}  // namespace ytk
#endif
