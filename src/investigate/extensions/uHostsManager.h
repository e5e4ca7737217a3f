// Windows only: the hosts window, one grid of the file's lines.
#pragma once

#include "investigate/extensions/qHostsFile.h"

#ifdef _WIN32
#include "investigate/frame/qManagerForm.h"

namespace ytk {

// The hosts window: one grid of the file's lines.
class THostsManager : public TManagerForm {
 public:
  explicit THostsManager(const std::string& path = std::string());
  bool Execute();
  void RefreshList();
  // After the question: the line deleted, the file saved and read again.
  void DeleteCurrent();

  TManagerList& List() override { return rows_; }
  int ColumnCount() const override { return 1; }
  std::string ColumnTitle(int) const override { return "$YTK0272"; }
  std::string CellText(int item, int) const override { return Hosts.Records[item].Line; }
  bool StateIcons() const override { return false; }
  forms::TColor RowColour(int item) const override;
  void UpdateButtons(int) override {}
  void AddToHTMLLog(std::vector<std::string>& list, bool) override { Hosts.AddToHTMLLog(list); }
  std::string ReportTitleKey() const override { return "$YTK1112"; }
  std::string ReportFileName() const override { return "ytk_hosts.htm"; }

  THostsFile Hosts;

 private:
  // Lines have no file and no verdict: nothing is drawn green or offered for quarantine.
  class TRows : public TManagerList {
   public:
    explicit TRows(THostsFile& h) : h_(h) {}
    int32_t Count() const override { return static_cast<int32_t>(h_.Records.size()); }
    std::string File(int32_t) const override { return {}; }
    int32_t CheckResult(int32_t) const override { return -1; }

   private:
    THostsFile& h_;
  } rows_{Hosts};
};

extern THostsManager* HostsManagerForm;
bool ExecuteHostsManager();

}  // namespace ytk
#endif
