// The memory-scan base: byte signatures searched in process images, and detection rules over
// the counters that the extended process check collects.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/runtime/ByteView.h"

namespace ytk {

struct TMemSign {
  std::string Name;
  uint16_t Number = 0;
  uint8_t RunLength = 0;
  uint32_t Crc = 0;
};
using TMemSignArray = std::vector<TMemSign>;

struct TMemDetectCr {
  std::string CounterName;
  uint8_t Operator = 0;
  uint8_t Value = 0;
};
using TMemDetectCrArray = std::vector<TMemDetectCr>;

struct TMemDetectRec {
  std::string Name;
  int32_t Number1 = 0;
  int32_t Number2 = 0;
  TMemDetectCrArray Criteria1, Criteria2, ExcludeCriteria;
};

// A named counter of the process check's fact list.
struct TCounter {
  std::string Name;
  int32_t Value = 0;
};
using TCounterList = std::vector<TCounter>;

// Record readers and writers of "neuralm.ytk" and "neurald.ytk". A reader appends whole records
// and answers false at the first bad or cut one.
bool ReadMemSigns(ByteView body, int32_t count, std::vector<std::pair<uint16_t, TMemSign>>& signs);
bool WriteMemSigns(const std::vector<std::pair<uint16_t, TMemSign>>& signs, std::string& body, std::string* error);
bool ReadMemRules(ByteView body, int32_t count, std::vector<TMemDetectRec>& rules);
bool WriteMemRules(const std::vector<TMemDetectRec>& rules, std::string& body, std::string* error);

// The checksum of a signature's run: CRC-32 (IEEE 802.3) without the final inversion.
uint32_t MemSignCrc(const uint8_t* folded, size_t len);
// ASCII capitals to small letters; every other byte unchanged.
uint8_t FoldMemByte(uint8_t b);

class TMemScanBase {
 public:
  using SignFoundEvent = std::function<void(const TMemSign& sign, int32_t position)>;
  using RuleDetectedEvent = std::function<void(const std::string& ruleName)>;

  explicit TMemScanBase(std::string baseFolder);
  TMemScanBase(const TMemScanBase&) = delete;
  TMemScanBase& operator=(const TMemScanBase&) = delete;

  // Empties signatures and rules (counters and events stay) and reads both bases; a file that
  // does not load is skipped silently.
  void LoadBases();
  void SetOnSignFound(SignFoundEvent e) { OnSignFound = std::move(e); }
  void SetOnRuleDetected(RuleDetectedEvent e) { OnRuleDetected = std::move(e); }
  // Reports every signature hit in the buffer (nothing below 255 bytes).
  void ScanBuffer(const uint8_t* buffer, size_t length) const;
  // A counter expression: NAME, NAME$ (sum over the prefix), with "#" last for a 0/1 flag.
  int32_t GetCounter(const std::string& name) const;
  // Reports every rule that holds over the counters.
  void EvaluateRules() const;

  // Adds a signature whose run starts after the two bytes B1 and B2.
  void AddSign(uint8_t b1, uint8_t b2, TMemSign sign);

  std::string BaseFolder;
  SignFoundEvent OnSignFound;
  RuleDetectedEvent OnRuleDetected;
  std::vector<TMemDetectRec> Rules;
  // Points at OwnCounters unless a caller installs its own list for the time it runs.
  TCounterList* Counters;
  TCounterList OwnCounters;

 private:
  bool CriteriaHold(const TMemDetectCrArray& list) const;
  // 65536 buckets by the two folded leading bytes.
  std::vector<TMemSignArray> buckets_;
};

}  // namespace ytk
