// The signature database and the match of file facts against it: main, daily and neural bases,
// 128 size clusters, detection and suspicion by sensitivity, cure scripts and named texts.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/bases/qBaseFormat.h"
#include "engine/qFileScanner.h"

namespace ytk {

using TSignList = std::vector<TVirusDescr>;

struct TSignListCluster {
  uint32_t Low = 0;   // the sizes whose records go here
  uint32_t High = 0;
  uint32_t MinKey = 0;  // smallest KeyLow and largest KeyHigh of the records
  uint32_t MaxKey = 0;
  int32_t Count = 0;
  TSignList List;
};

constexpr int kSignClusterCount = 128;
constexpr uint32_t kSignClusterStep = 2048;

// Answers of CheckFile.
constexpr int32_t kCheckClean = 0;
constexpr int32_t kCheckDetected = 1;
constexpr int32_t kCheckSuspicious = 2;

class TAntivirus {
 public:
  explicit TAntivirus(const std::string& baseFolder);

  // Clears and reloads everything: the main bases in container order (the first failure stops
  // them and makes the answer False), then the daily and the neural base.
  bool LoadBases();
  void SetSensitivity(int32_t level) { Sensitivity = level; }
  // 0 clean, 1 detected, 2 suspicious; LastName holds the name to report, Descr the record.
  int32_t CheckFile(const TYTKFileInfo& info, TVirusDescr& descr);
  // The expanded cure script of ID; empty for 0 or an unknown ID.
  std::string GetScript(int32_t id) const;
  // The expanded text of the first named text whose name equals Name, ignoring letter case and
  // blanks around Name; empty when there is none.
  std::string GetNeuroText(const std::string& name) const;
  int32_t GetRecordCount() const;
  std::string GetStatText() const;
  void Clear();
  // Never loads the file: a detected library's code must not run in this elevated process.
  // Answers False and logs; the registry clean-up removes its COM registration.
  bool UnregisterDll(const std::string& fileName);

  std::string BaseFolder;
  std::string LastName;
  TSignList Records;  // while loading; empty afterwards
  std::vector<TYTKScript> Scripts;
  std::vector<TYTKNeuro> Neuros;
  std::string LoadErrors;
  int32_t Sensitivity = 0;
  double NewestMainDate = 0;
  double NewestDate = 0;
  std::array<TSignListCluster, kSignClusterCount> Clusters;  // [0] is cluster 1

 private:
  bool ReadMainBase(const std::string& fileName, bool main);
  bool ReadNeuralBase(const std::string& fileName);
  void BuildClusters();
};

// Index (0-based) of the signature cluster that holds size Key.
int SignClusterIndex(uint32_t key);

// A signature record for the file whose facts are Info: its size as the range and its four
// sums. False (with Error) for a file of 2 GiB or more or one whose four sums are all 0, which
// no record can describe.
bool MakeSignature(const TYTKFileInfo& info, const std::string& name, TVirusDescr* record, std::string* error);

// "dd.mm.yyyy hh:nn" of a base date (days since 1899-12-30).
std::string FormatBaseDate(double date);

}  // namespace ytk
