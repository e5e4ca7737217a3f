// The keyboard-hook modules manager's list: the modules of the program's own process that look
// out of place, read before and after a keylogger-hunter run so that modules a window hook
// injects meanwhile are caught too, each with its reason, keylogger score and the hunter's
// findings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/system/SystemMonitor.h"
#include "investigate/frame/qManagerFrame.h"

namespace ytk {

class IPathEnv;
class TKeyloggerBase;

struct TKeyloggerInfo {
  std::string File;
  std::string Reason;  // translated
  std::string HunterReport;
  int32_t CheckResult = -1;
  double Probability = -1;  // -1: not scored
};

// What the list asks of the machine; tests give their own.
class IKeyloggerSources {
 public:
  virtual ~IKeyloggerSources() = default;
  // The keylogger base read again (and the signature bases the score needs); false when the
  // keylogger base cannot be loaded.
  virtual bool LoadBases() = 0;
  virtual const TKeyloggerBase& Base() = 0;
  virtual void OwnModules(std::vector<TModuleInfo>& list) = 0;
  virtual void RunHunter() = 0;
  virtual std::string OwnExe() = 0;
  // Whether the file Path names is the image mapped at Base; nothing is loaded to find out.
  virtual bool SameImage(const std::string& path, uint64_t base) = 0;
  virtual IPathEnv& Paths() = 0;
  virtual int32_t CheckFile(const std::string& file) = 0;
  virtual double Probability(const std::string& file) = 0;
  // Whether the scoring profile (the keylogger network of the signature bases) is there: without
  // it no module gets a score.
  virtual bool ScoreProfileLoaded() = 0;
  virtual std::string HunterReport(uint64_t base, uint64_t size) = 0;
  virtual void CopyToQuarantine(const std::string& file, const std::string& reason, const std::string& store) = 0;
  // The user's decimal separator.
  virtual char DecimalSeparator() = 0;
};
// Windows only.
IKeyloggerSources& PlatformKeyloggerSources();

class TKeyloggerModel : public TManagerList {
 public:
  explicit TKeyloggerModel(IKeyloggerSources& sources) : Sources(sources) {}

  void RefreshList();
  int32_t Count() const override { return static_cast<int32_t>(Items.size()); }
  std::string File(int32_t i) const override { return Items[i].File; }
  int32_t CheckResult(int32_t i) const override { return Items[i].CheckResult; }
  // "#0.0" and "%" with the user's separator.
  std::string ScoreText(double probability) const;
  std::string CellText(int32_t index, int32_t column) const;

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void QuarantineUnknown();

  std::vector<TKeyloggerInfo> Items;
  IKeyloggerSources& Sources;

 private:
  void Judge(const TModuleInfo& m);
  void Add(const TModuleInfo& m, const char* reasonKey);
};

}  // namespace ytk

#ifdef _WIN32
#include "investigate/frame/qManagerForm.h"

namespace ytk {

class TKeyloggerManager : public TManagerForm {
 public:
  explicit TKeyloggerManager(IKeyloggerSources& sources = PlatformKeyloggerSources());
  bool Execute();
  void RefreshList();

  TManagerList& List() override { return Model; }
  int ColumnCount() const override { return 4; }
  std::string ColumnTitle(int col) const override;
  std::string CellText(int item, int col) const override { return Model.CellText(item, col); }
  bool StateIcons() const override { return false; }
  std::vector<std::pair<int, std::string>> FixedCellTexts() const override;
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) override {
    Model.AddToHTMLLog(list, onlySuspicious);
  }
  std::string ReportTitleKey() const override { return "$YTK0394"; }
  std::string ReportFileName() const override { return "ytk_injdll.htm"; }

  TKeyloggerModel Model;
};

extern TKeyloggerManager* KeyloggerManagerForm;
bool ExecuteKeyloggerManager();

}  // namespace ytk
#endif
