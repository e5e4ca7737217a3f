// The signature database and the match of file facts against it: main, daily and neural bases,
// 128 size clusters, detection and suspicion by sensitivity, cure scripts and named texts.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/bases/qBaseFormat.h"
#include "engine/qFileScanner.h"

namespace ytk {

// One signature record as the matcher holds it: 28 bytes and no heap, so a million records
// take 28 MB. What only a report needs (the flag byte, the name, the cure script) sits in the
// antivirus's details store and is read when the record wins.
struct TSignRecord {
  uint32_t KeyLow = 0;
  uint32_t KeyHigh = 0;
  uint32_t Sums[4] = {0, 0, 0, 0};  // Head, Tail, 5000, 10000; 0 = not compared
  uint32_t Order : 31 = 0;          // position in load order: of two records, the earlier wins
  uint32_t NoSuspicion : 1 = 0;     // flag 0x10
};

using TSignList = std::vector<TSignRecord>;

// Classes of the width of a record's size range: class W holds widths below 2^W (0 exactly,
// 1, 2 to 3, ..., up to 2^32 - 1); the last class holds the records whose range is empty.
constexpr int kSignNeverClass = 33;

struct TSignListCluster {
  uint32_t Low = 0;   // the sizes whose records go here
  uint32_t High = 0;
  uint32_t MinKey = 0;  // smallest KeyLow and largest KeyHigh of the records
  uint32_t MaxKey = 0;
  int32_t Count = 0;
  // Grouped by width class and sorted by KeyLow (then load order) in each group, so a size
  // finds the records whose range holds it with a binary search per class.
  std::span<const TSignRecord> List;
  // Where each class starts in List (the entry after the last class is List's size), and the
  // largest KeyHigh of each, so a size skips the classes that cannot reach it.
  std::array<uint32_t, kSignNeverClass + 2> ClassStart{};
  std::array<uint32_t, kSignNeverClass + 1> ClassMaxKey{};
};

constexpr int kSignClusterCount = 128;
constexpr uint32_t kSignClusterStep = 2048;

// 67 million records take 1.9 GB, and their sum filter 0.5 GB; no database comes near, and a
// crafted one must not take the machine down. Reading stops there.
constexpr uint32_t kMaxSignatureRecords = 1u << 26;

// Answers of CheckFile.
constexpr int32_t kCheckClean = 0;
constexpr int32_t kCheckDetected = 1;
constexpr int32_t kCheckSuspicious = 2;

struct TStoredBase;

class TAntivirus {
 public:
  explicit TAntivirus(const std::string& baseFolder);
  // The clusters point into the object's own record array.
  TAntivirus(const TAntivirus&) = delete;
  TAntivirus& operator=(const TAntivirus&) = delete;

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
  TSignList Records;  // in load order while loading; empty afterwards
  std::vector<TYTKScript> Scripts;
  std::vector<TYTKNeuro> Neuros;
  std::string LoadErrors;
  int32_t Sensitivity = 0;
  double NewestMainDate = 0;
  double NewestDate = 0;
  std::array<TSignListCluster, kSignClusterCount> Clusters;  // [0] is cluster 1

 private:
  enum class TMainRead { kOk, kIgnored, kDamaged, kTooNew };
  // Stored: the base as FindBaseFile found it. Ignored: a daily base older than the main
  // bases; a file that is no base file at all counts as damaged.
  TMainRead ReadMainBase(const std::string& fileName, bool main, const TStoredBase& stored);
  // The base of that name as FindBaseFile found it (Found; null: not found), read; a file of
  // the base folder that fails is logged and the built-in base read instead. False (with the
  // reason in LoadErrors) only for a built-in base that cannot be read.
  bool ReadUsableMainBase(const std::string& fileName, bool main, const TStoredBase* found);
  bool ReadNeuralBase(const std::string& fileName);
  // Makes room for the records of all the bases found (null: not found).
  void ReserveRecords(const std::vector<std::unique_ptr<TStoredBase>>& stored);
  void AddRecord(const TVirusDescr& r);
  // KeepRoom: the arrays keep their memory for the next load.
  void Empty(bool keepRoom);
  void BuildClusters();
  void BuildSumFilter();
  bool MayHoldSum(int position, uint32_t sum) const;
  // The record as CheckFile reports it, with its details read back.
  TVirusDescr Describe(const TSignRecord& r) const;

  // The records of every cluster, one array.
  TSignList clustered_;
  // Per record in load order: the flag byte, the name as the length of the prefix it shares
  // with the previous record's name and the rest, and the script ID when the flags say so.
  // Every kDetailRestart-th record stores its whole name; detailStarts_ holds where those are.
  std::string details_;
  std::vector<uint64_t> detailStarts_;
  std::string lastName_;  // of the record added last
  // A reload fills the memory of the records it replaces: the bases after an update are about
  // as large as before, and touching fresh memory costs more here than reading the records.
  // The sizes of the largest load since Clear, below which the arrays are not trimmed.
  size_t keptRecords_ = 0;
  size_t keptDetails_ = 0;
  // Two bits for each non-zero sum of every record, by position: every match needs one equal
  // sum, so a file none of whose sums has both its bits set matches nothing, and most files are
  // answered here without a look at the clusters.
  std::vector<uint64_t> sumFilter_;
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
