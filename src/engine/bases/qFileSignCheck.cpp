// The known-files check.
#include "engine/bases/qFileSignCheck.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/runtime/qLogSystem.h"
#include "core/runtime/qThreadContext.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qContainer.h"

namespace ytk {

int32_t SleepScanTime = 0;
std::function<void(int32_t)> SleepBeforeItemWait;

void SleepBeforeItem() {
  if (SleepScanTime <= 0 || ThreadCtx().StopFlag) return;
  if (SleepBeforeItemWait)
    SleepBeforeItemWait(SleepScanTime);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(SleepScanTime));
}

namespace {
std::mutex g_checkMutex;
TSignatureCheck g_defaultCheck;
}  // namespace

void SetDefaultSignatureCheck(TSignatureCheck check) {
  std::lock_guard<std::mutex> lock(g_checkMutex);
  g_defaultCheck = std::move(check);
}

TSignatureCheck DefaultSignatureCheck() {
  std::lock_guard<std::mutex> lock(g_checkMutex);
  return g_defaultCheck;
}

int FileSignClusterIndex(uint32_t size) {
  if (size <= kFileSignClusterStep) return 0;
  uint32_t i = (size - 1) / kFileSignClusterStep;
  return i >= kFileSignClusterCount - 1 ? kFileSignClusterCount - 1 : static_cast<int>(i);
}

TFileSignCheck::TFileSignCheck(const std::string& baseFolder)
    : BaseFolder(NormalizeFolderPath(baseFolder)),
      SignatureCheck(DefaultSignatureCheck()),
      OpenFile([](const std::string& f) { return OpenReadFile(f, TFileShare::kReadWrite); }) {
  BuildClusters();
}

bool TFileSignCheck::LoadBases() {
  Records.clear();
  for (TFileSignListCluster& c : Clusters) c.List.clear();
  LoadErrors.clear();
  bool ok = true;
  std::vector<std::string> names;
  ListBaseFiles(BaseFolder, "signf*.ytk", names);
  // A file of the base folder that cannot be used was named when it was refused and is left;
  // only a built-in base that cannot be read fails the load.
  for (const std::string& n : names) {
    const size_t before = LoadErrors.size();
    if (ReadSignBase(n) || !IsBuiltInBase(n)) continue;
    ok = false;
    // An entry that is no base file says nothing itself; the load error still names it.
    if (LoadErrors.size() == before) AddLoadError(LoadErrors, BaseDamagedText(n));
  }
  BuildClusters();
  return ok;
}

bool TFileSignCheck::ReadSignBase(const std::string& fileName) {
  std::string stream;
  TBaseHeader h;
  if (!LoadBaseFileKeepingErrors(BaseFolder + fileName, 0, stream, &h, LoadErrors)) return false;
  if (!CheckBaseVersionKeepingErrors(h, fileName, LoadErrors)) return false;
  if (ReadFileSignBody(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, Records) != TBodyRead::kComplete)
    AddToDebugLog(fileName + ": body ends early");
  return true;
}

void TFileSignCheck::BuildClusters() {
  for (int i = 0; i < kFileSignClusterCount; ++i) {
    TFileSignListCluster& c = Clusters[static_cast<size_t>(i)];
    c.Low = i == 0 ? 0 : kFileSignClusterStep * static_cast<uint32_t>(i) + 1;
    c.High = i == kFileSignClusterCount - 1 ? 0xFFFFFFFFu : kFileSignClusterStep * static_cast<uint32_t>(i + 1);
    c.Count = 0;
    c.List.clear();
  }
  for (const TFileSign& p : Records) ++Clusters[static_cast<size_t>(FileSignClusterIndex(p.Size))].Count;
  for (TFileSignListCluster& c : Clusters) c.List.reserve(static_cast<size_t>(c.Count));
  for (const TFileSign& p : Records) Clusters[static_cast<size_t>(FileSignClusterIndex(p.Size))].List.push_back(p);
  Records.clear();
  Records.shrink_to_fit();
}

int32_t TFileSignCheck::GetCount() const {
  size_t n = Records.size();
  for (const TFileSignListCluster& c : Clusters) n += c.List.size();
  return static_cast<int32_t>(n);
}

bool TFileSignCheck::ComputeFileChecksum(const std::string& fileName, uint32_t& checksum, uint32_t& size,
                                         void* handle) {
  checksum = 0;
  size = 0;
  if (fileName.empty() || (!OpenFile && !handle)) return false;
  std::unique_ptr<TReadFile> f;
#ifdef _WIN32
  if (handle) f = BorrowedHandleReadFile(handle);
#endif
  if (!handle) f = OpenFile(fileName);
  uint64_t total = 0;
  if (!f || !f->GetSize(&total) || total >= (1ull << 32)) return false;
  size = static_cast<uint32_t>(total);
  buffer_.resize(kChecksumBlockBytes);
  uint32_t n = 1;
  uint64_t done = 0;
  while (done < total) {
    uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(kChecksumBlockBytes, total - done));
    uint32_t got = 0;
    if (!f->ReadAt(done, buffer_.data(), want, &got)) return false;
    if (got == 0) break;  // the file shrank meanwhile: the bytes there are all there is
    for (uint32_t i = 0; i < got; ++i) checksum += n++ * buffer_[i];
    done += got;
  }
  return true;
}

int32_t TFileSignCheck::CheckFile(const std::string& fileName, bool allowSignatureCheck, void* handle) {
  int32_t result = -1;
  SleepBeforeItem();
  if (OnCheckFile && (CheckFlags & kCheckOnCheckFileFirst)) {
    OnCheckFile(fileName, result);
    if (result == 0) return 0;
  }
  if (CheckFlags & kCheckDatabase) {
    // A file that cannot be read (held open without sharing, missing, 4 GiB or more) skips
    // only the lookup: a signed system file in use is still vouched for by its signature.
    uint32_t checksum = 0, size = 0;
    if (ComputeFileChecksum(fileName, checksum, size, handle))
      for (const TFileSign& p : Clusters[static_cast<size_t>(FileSignClusterIndex(size))].List)
        if (p.Size == size && p.Checksum == checksum) return 0;
  }
  if (OnCheckFile && (CheckFlags & kCheckOnCheckFileAfter)) {
    OnCheckFile(fileName, result);
    if (result == 0) return 0;
  }
  if ((CheckFlags & kCheckCodeSignature) && result != 0 && allowSignatureCheck && SignatureCheck &&
      SignatureCheck(fileName, handle))
    result = 0;
  return result;
}

}  // namespace ytk
