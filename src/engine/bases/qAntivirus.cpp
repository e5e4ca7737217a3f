// The signature database: loading the main, daily and neural bases, clustering by size and
// matching file facts.
#include "engine/bases/qAntivirus.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/qCompressedText.h"
#include "core/qLogSystem.h"
#include "core/qText.h"
#include "core/qutil.h"
#include "engine/bases/qContainer.h"

namespace ytk {

int SignClusterIndex(uint32_t key) {
  if (key <= kSignClusterStep) return 0;
  uint32_t i = (key - 1) / kSignClusterStep;  // cluster i+1 holds 2048*i+1 .. 2048*(i+1)
  return i >= kSignClusterCount - 1 ? kSignClusterCount - 1 : static_cast<int>(i);
}

TAntivirus::TAntivirus(const std::string& baseFolder) : BaseFolder(NormalizeFolderPath(baseFolder)) {
  BuildClusters();
}

void TAntivirus::Clear() {
  Records.clear();
  Neuros.clear();
  Scripts.clear();
  for (TSignListCluster& c : Clusters) c.List.clear();
}

bool TAntivirus::LoadBases() {
  NewestMainDate = 0;
  NewestDate = 0;
  Clear();
  LoadErrors.clear();
  bool ok = true;
  std::vector<std::string> mains;
  if (ListContainerFiles("main*.ytk", mains)) {
    for (const std::string& name : mains) {
      if (!ReadMainBase(name, true)) {
        ok = false;
        break;
      }
    }
  }
  ReadMainBase("daily.ytk", false);
  ReadNeuralBase("neural.ytk");
  BuildClusters();
  return ok;
}

bool TAntivirus::ReadMainBase(const std::string& fileName, bool main) {
  std::string stream;
  TBaseHeader h;
  if (!LoadBaseFileKeepingErrors(BaseFolder + fileName, 0, stream, &h, LoadErrors)) return false;
  // A daily base older than the newest main base is stale: its records are in the main bases.
  if (!main && h.Date < NewestMainDate) return false;
  if (!CheckBaseVersionKeepingErrors(h, fileName, LoadErrors)) return false;
  // Only a base that is really loaded may move the dates: a rejected base must neither show
  // its date in the statistics nor silence the database-age warning.
  if (h.Date > NewestDate) NewestDate = h.Date;
  if (main && h.Date > NewestMainDate) NewestMainDate = h.Date;

  std::vector<TYTKScript> scripts;
  ByteView body = ByteView(stream).From(kBaseHeaderSize);
  TBodyRead r = ReadSignatureBody(body, h.RecordCount, Records, scripts);
  if (r != TBodyRead::kComplete)
    AddToDebugLog(fileName + (r == TBodyRead::kEndMark ? ": reading ended by a zero length" : ": body ends early"));
  // A script of a known ID replaces it, so the daily base can mend a main base's cure script.
  std::unordered_map<int32_t, size_t> index;
  for (size_t i = 0; i < Scripts.size(); ++i) index.emplace(Scripts[i].ID, i);
  for (TYTKScript& s : scripts) {
    auto it = index.find(s.ID);
    if (it != index.end()) {
      Scripts[it->second].Text = std::move(s.Text);
    } else {
      index.emplace(s.ID, Scripts.size());
      Scripts.push_back(std::move(s));
    }
  }
  return true;
}

bool TAntivirus::ReadNeuralBase(const std::string& fileName) {
  std::string stream;
  TBaseHeader h;
  if (!LoadBaseFileKeepingErrors(BaseFolder + fileName, 0, stream, &h, LoadErrors)) return false;
  if (!CheckBaseVersionKeepingErrors(h, fileName, LoadErrors)) return false;
  return ReadNeuroBody(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, Neuros);
}

void TAntivirus::BuildClusters() {
  for (int i = 0; i < kSignClusterCount; ++i) {
    TSignListCluster& c = Clusters[static_cast<size_t>(i)];
    c.Low = i == 0 ? 0 : kSignClusterStep * static_cast<uint32_t>(i) + 1;
    c.High = i == kSignClusterCount - 1 ? 0xFFFFFFFFu : kSignClusterStep * static_cast<uint32_t>(i + 1);
    c.MinKey = 0xFFFFFFFFu;
    c.MaxKey = 0;
    c.Count = 0;
    c.List.clear();
  }
  for (const TVirusDescr& r : Records) ++Clusters[static_cast<size_t>(SignClusterIndex(r.KeyLow))].Count;
  for (TSignListCluster& c : Clusters) c.List.reserve(static_cast<size_t>(c.Count));
  for (TVirusDescr& r : Records) {
    TSignListCluster& c = Clusters[static_cast<size_t>(SignClusterIndex(r.KeyLow))];
    if (r.KeyLow < c.MinKey) c.MinKey = r.KeyLow;
    if (r.KeyHigh > c.MaxKey) c.MaxKey = r.KeyHigh;
    c.List.push_back(std::move(r));
  }
  Records.clear();
  Records.shrink_to_fit();
}

int32_t TAntivirus::CheckFile(const TYTKFileInfo& info, TVirusDescr& descr) {
  LastName.clear();
  int32_t result = kCheckClean;
  // A negative size (2 GiB or more) matches nothing.
  if (info.Size < 0) return result;
  uint32_t key = static_cast<uint32_t>(info.Size);
  const uint32_t sums[4] = {info.HeadSum, info.TailSum, info.Sum5000, info.Sum10000};
  for (const TSignListCluster& c : Clusters) {
    if (key < c.MinKey || key > c.MaxKey) continue;
    for (const TVirusDescr& r : c.List) {
      if (key < r.KeyLow || key > r.KeyHigh) continue;
      int k = 0, j = 0;
      for (int s = 0; s < 4; ++s) {
        if (r.Sums[s] == 0) continue;
        ++k;
        if (r.Sums[s] == sums[s]) ++j;
      }
      if (k == 0) continue;
      if (j == k) {
        LastName = r.Name;
        descr = r;
        return kCheckDetected;
      }
      if (j > 0 && j >= 3 - Sensitivity && !(r.Flags & kSigNoSuspicion)) {
        std::string t;
        char buf[16];
        for (uint32_t s : sums) {
          std::snprintf(buf, sizeof(buf), " %08X", s);
          t += buf;
        }
        t += " " + std::to_string(key);
        LastName = r.Name + " (" + t + ")";
        descr = r;
        result = kCheckSuspicious;
      }
    }
  }
  return result;
}

std::string TAntivirus::GetScript(int32_t id) const {
  if (id == 0) return std::string();
  for (const TYTKScript& s : Scripts)
    if (s.ID == id) return ExpandCompressedText(s.Text);
  return std::string();
}

std::string TAntivirus::GetNeuroText(const std::string& name) const {
  std::string want = AnsiLowerCase(Trim(name));
  for (const TYTKNeuro& n : Neuros)
    if (AnsiLowerCase(n.Name) == want) return ExpandCompressedText(n.Text);
  return std::string();
}

int32_t TAntivirus::GetRecordCount() const {
  size_t n = Records.size();
  for (const TSignListCluster& c : Clusters) n += c.List.size();
  return static_cast<int32_t>(n);
}

std::string TAntivirus::GetStatText() const {
  return "$YTK0954 - " + std::to_string(GetRecordCount()) + ", $YTK0493 - " + std::to_string(Neuros.size()) +
         ", $YTK0426 - " + std::to_string(Scripts.size()) + ", $YTK0071 " + FormatBaseDate(NewestDate);
}

bool TAntivirus::UnregisterDll(const std::string& fileName) {
  AddToLog("UnregisterDll: " + fileName + " is not loaded (its code would run in this process)", kLogInfo);
  return false;
}

bool MakeSignature(const TYTKFileInfo& info, const std::string& name, TVirusDescr* record, std::string* error) {
  *record = TVirusDescr();
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (name.empty() || name.size() > 255) return fail("a signature name has 1 to 255 characters");
  if (info.Size < 0) return fail("files of 2 GiB or more are never scanned");
  const uint32_t sums[4] = {info.HeadSum, info.TailSum, info.Sum5000, info.Sum10000};
  if (!sums[0] && !sums[1] && !sums[2] && !sums[3]) return fail("all four sums are 0: no signature can describe the file");
  record->Name = name;
  record->KeyLow = record->KeyHigh = static_cast<uint32_t>(info.Size);
  for (int s = 0; s < 4; ++s) record->Sums[s] = sums[s];
  return true;
}

std::string FormatBaseDate(double date) {
  if (!std::isfinite(date) || std::fabs(date) > 3e6) date = 0;
  // Whole minutes, rounded, so 23:59:59.9 does not show as 23:59 of a day that has passed.
  int64_t minutes = std::llround(date * 1440.0);
  int64_t days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
  int64_t mod = minutes - days * 1440;
  // Civil date of day number Days (0 = 1899-12-30), by the civil-from-days method.
  int64_t z = days + 693899;  // 1899-12-30 is day 693899 after 0000-03-01
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[40];
  std::snprintf(buf, sizeof(buf), "%02d.%02d.%04d %02d:%02d", static_cast<int>(d), static_cast<int>(m),
                static_cast<int>(y), static_cast<int>(mod / 60), static_cast<int>(mod % 60));
  return buf;
}

}  // namespace ytk
