// The known-files check: (size, whole-file checksum) pairs of files known to be clean, and the
// operating system's code-signature check behind an injectable function.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/bases/qBaseFormat.h"
#include "engine/qFileReader.h"

namespace ytk {

using TFileSignList = std::vector<TFileSign>;

struct TFileSignListCluster {
  uint32_t Low = 0;
  uint32_t High = 0;
  int32_t Count = 0;
  TFileSignList List;
};

constexpr int kFileSignClusterCount = 128;
constexpr uint32_t kFileSignClusterStep = 4096;
constexpr size_t kChecksumBlockBytes = 60001;

// CheckFlags bits.
constexpr uint8_t kCheckOnCheckFileFirst = 0x01;
constexpr uint8_t kCheckDatabase = 0x02;
constexpr uint8_t kCheckOnCheckFileAfter = 0x04;
constexpr uint8_t kCheckCodeSignature = 0x08;
constexpr uint8_t kDefaultCheckFlags = 11;

// Milliseconds every known-files check, quarantine copy and batch script sleeps first.
extern int32_t SleepScanTime;
// The pause of SleepScanTime before an item, through SleepBeforeItemWait when set (the program
// sets one that keeps its window answering, so Stop ends the pause at once); nothing while the
// thread's stop flag is set.
void SleepBeforeItem();
extern std::function<void(int32_t milliseconds)> SleepBeforeItemWait;

// True when the file is signed in a system catalogue or by Authenticode. Process-wide; the
// file-signature module installs the real check at start-up. Without one every file counts
// as not signed. Handle, when not null, is the file's open Windows handle: what is checked.
using TSignatureCheck = std::function<bool(const std::string& fileName, void* handle)>;
void SetDefaultSignatureCheck(TSignatureCheck check);
TSignatureCheck DefaultSignatureCheck();

class TFileSignCheck {
 public:
  using TOnCheckFile = std::function<void(const std::string& fileName, int32_t& result)>;
  using TFileOpener = std::function<std::unique_ptr<TReadFile>(const std::string& fileName)>;

  explicit TFileSignCheck(const std::string& baseFolder);

  // Reads every "signf*.ytk" of the container, each even after another failed; False when
  // one failed (its message is in LoadErrors).
  bool LoadBases();
  // -1 unknown, 0 trusted. Handle, when not null, is the Windows handle the caller opened and
  // checked the file by: the sums and the signature are read through it, so a name swapped
  // meanwhile vouches for nothing (OnCheckFile is still told the name).
  int32_t CheckFile(const std::string& fileName, bool allowSignatureCheck, void* handle = nullptr);
  // Size and Σ n·byte (n from 1) over the whole file (read through Handle when not null); False
  // for an empty name, a file that cannot be opened or read, or one of 4 GiB or more.
  bool ComputeFileChecksum(const std::string& fileName, uint32_t& checksum, uint32_t& size, void* handle = nullptr);
  int32_t GetCount() const;
  void SetCheckFlags(uint8_t flags) { CheckFlags = flags; }

  std::string BaseFolder;
  std::string LoadErrors;
  TFileSignList Records;  // while loading; empty afterwards
  std::array<TFileSignListCluster, kFileSignClusterCount> Clusters;  // [0] is cluster 1
  TOnCheckFile OnCheckFile;
  uint8_t CheckFlags = kDefaultCheckFlags;
  // The code-signature check (the process-wide default at creation) and the file opener (read
  // and write sharing); tests replace them.
  TSignatureCheck SignatureCheck;
  TFileOpener OpenFile;

 private:
  bool ReadSignBase(const std::string& fileName);
  void BuildClusters();
  std::vector<uint8_t> buffer_;  // the checksum's read buffer: one object serves one thread
};

// Index (0-based) of the known-files cluster that holds Size.
int FileSignClusterIndex(uint32_t size);

}  // namespace ytk
