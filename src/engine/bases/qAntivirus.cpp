// The signature database: loading the main, daily and neural bases, clustering by size and
// matching file facts.
#include "engine/bases/qAntivirus.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qContainer.h"

namespace ytk {

int SignClusterIndex(uint32_t key) {
  if (key <= kSignClusterStep) return 0;
  uint32_t i = (key - 1) / kSignClusterStep;  // cluster i+1 holds 2048*i+1 .. 2048*(i+1)
  return i >= kSignClusterCount - 1 ? kSignClusterCount - 1 : static_cast<int>(i);
}

namespace {

// A record's details hold its whole name at every 16th record, so reading one back walks at
// most 15 others.
constexpr uint32_t kDetailRestart = 16;

// Lengths in the details store: one byte below 255, else 255 and two bytes.
void PutLength(std::string& out, size_t n) {
  if (n < 0xFF) {
    out.push_back(static_cast<char>(n));
    return;
  }
  out.push_back(static_cast<char>(0xFF));
  PutU16(out, static_cast<uint16_t>(n));
}
size_t GetLength(const std::string& in, uint64_t& pos) {
  uint8_t b = static_cast<uint8_t>(in[pos++]);
  if (b < 0xFF) return b;
  size_t n = static_cast<uint8_t>(in[pos]) | (static_cast<size_t>(static_cast<uint8_t>(in[pos + 1])) << 8);
  pos += 2;
  return n;
}

// The index of a cluster: its records grouped by the width of their size range (KeyHigh -
// KeyLow), in classes of widths below 1, 2, 4, ..., 2^32, and sorted by KeyLow in each. The
// records of a class that can hold a size start at most the class's widest width below it, so
// a binary search finds the first, and every one that starts within half that width holds it:
// with sizes spread evenly, at least half of those scanned are records that hold it.
// Exact-size records, most of any base, are class 0 and cost one search.
int WidthClass(const TSignRecord& r) {
  if (r.KeyHigh < r.KeyLow) return kSignNeverClass;  // an empty range holds no size
  return static_cast<int>(std::bit_width(r.KeyHigh - r.KeyLow));
}
uint64_t WidestOfClass(int c) { return (uint64_t{1} << c) - 1; }

// Calls Visit for every record of the cluster with KeyLow <= Key <= KeyHigh.
template <typename F>
void ForEachHolding(const TSignListCluster& c, uint32_t key, F&& visit) {
  for (int w = 0; w < kSignNeverClass; ++w) {
    const TSignRecord* first = c.List.data() + c.ClassStart[static_cast<size_t>(w)];
    const TSignRecord* last = c.List.data() + c.ClassStart[static_cast<size_t>(w) + 1];
    if (first == last || key < first->KeyLow || key > c.ClassMaxKey[static_cast<size_t>(w)]) continue;
    uint64_t lowest = key >= WidestOfClass(w) ? key - WidestOfClass(w) : 0;
    const TSignRecord* r =
        std::partition_point(first, last, [lowest](const TSignRecord& x) { return x.KeyLow < lowest; });
    for (; r != last && r->KeyLow <= key; ++r)
      if (key <= r->KeyHigh) visit(*r);
  }
}

// Bits of the sum filter for each stored sum: sixteen, with two set in one 64-bit word (one
// memory access for each sum, which is what building the filter of a large base costs), let
// about one file sum in 60 pass the filter by chance.
constexpr uint64_t kSumFilterBitsPerSum = 16;

// A well-mixed hash of a sum at its position: the upper half picks the word, the lower the
// two bits in it.
uint64_t SumHash(int position, uint32_t sum) {
  uint64_t x = (uint64_t{sum} << 2) | static_cast<uint64_t>(position);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}
// Words is below 2^32, so the product fits.
size_t FilterWord(uint64_t h, size_t words) { return static_cast<size_t>(((h >> 32) * words) >> 32); }
uint64_t FilterBits(uint64_t h) { return (uint64_t{1} << (h & 63)) | (uint64_t{1} << ((h >> 6) & 63)); }

// The number of the record's non-zero sums, and how many of those equal the file's.
void CountSums(const TSignRecord& r, const uint32_t sums[4], int* k, int* j) {
  *k = *j = 0;
  for (int s = 0; s < 4; ++s) {
    if (r.Sums[s] == 0) continue;
    ++*k;
    if (r.Sums[s] == sums[s]) ++*j;
  }
}

}  // namespace

TAntivirus::TAntivirus(const std::string& baseFolder) : BaseFolder(NormalizeFolderPath(baseFolder)) {
  BuildClusters();
}

void TAntivirus::Clear() { Empty(false); }

void TAntivirus::Empty(bool keepRoom) {
  if (keepRoom) {
    Records.clear();
    Records.swap(clustered_);
    Records.clear();
    details_.clear();
    detailStarts_.clear();
  } else {
    TSignList().swap(Records);
    TSignList().swap(clustered_);
    std::string().swap(details_);
    std::vector<uint64_t>().swap(detailStarts_);
    std::vector<uint64_t>().swap(sumFilter_);
    keptRecords_ = keptDetails_ = 0;
  }
  sumFilter_.clear();
  lastName_.clear();
  Neuros.clear();
  Scripts.clear();
  for (TSignListCluster& c : Clusters) {
    c.List = {};
    c.ClassStart.fill(0);
    c.ClassMaxKey.fill(0);
    c.Count = 0;
  }
}

bool TAntivirus::LoadBases() {
  NewestMainDate = 0;
  NewestDate = 0;
  keptRecords_ = std::max(keptRecords_, static_cast<size_t>(GetRecordCount()));
  keptDetails_ = std::max(keptDetails_, details_.size());
  Empty(true);
  LoadErrors.clear();
  bool ok = true;
  std::vector<std::string> mains;
  // An update may bring a main base under a new name: the folder's count as much as the built-in ones.
  bool listed = ListBaseFiles(BaseFolder, "main*.ytk", mains);
  std::vector<std::string> all = mains;
  all.push_back("daily.ytk");
  // Each base is found (a loose one read and its checksum summed) once, for the room and the
  // records alike; a base not found stays null.
  std::vector<std::unique_ptr<TStoredBase>> stored;
  for (const std::string& name : all) {
    auto base = std::make_unique<TStoredBase>();
    stored.push_back(FindBaseFile(BaseFolder + name, base.get(), true) ? std::move(base) : nullptr);
  }
  ReserveRecords(stored);
  if (listed) {
    for (size_t i = 0; i < mains.size(); ++i) {
      if (!ReadUsableMainBase(mains[i], true, stored[i].get())) {
        ok = false;
        break;
      }
    }
  }
  ReadUsableMainBase("daily.ytk", false, stored.back().get());
  stored.clear();
  ReadNeuralBase("neural.ytk");
  BuildClusters();
  return ok;
}

// Room for the records of all signature bases at once, so loading never copies the array to
// grow it. A header's count is trusted as far as four stored bytes per record: a record's sums
// do not compress below that. A base that holds more still loads; the array then grows.
void TAntivirus::ReserveRecords(const std::vector<std::unique_ptr<TStoredBase>>& stored) {
  uint64_t n = 0;
  for (const auto& base : stored) {
    TBaseHeader h;
    if (!base || !ReadStoredBaseHeader(base->Bytes, base->Key, &h) || h.RecordCount <= 0) continue;
    n += std::min<uint64_t>(static_cast<uint64_t>(h.RecordCount), base->Bytes.size() / 4);
  }
  Records.reserve(static_cast<size_t>(std::min<uint64_t>(n, kMaxSignatureRecords)));
  // A record's details take some ten bytes when names follow each other in order, as they do
  // in a maintained base; more only grows the store once. A reload has the room of the last.
  if (keptDetails_ == 0) details_.reserve(Records.capacity() * 10);
  detailStarts_.reserve(Records.capacity() / kDetailRestart + 1);
}

void TAntivirus::AddRecord(const TVirusDescr& d) {
  uint32_t order = static_cast<uint32_t>(Records.size());
  TSignRecord r;
  r.KeyLow = d.KeyLow;
  r.KeyHigh = d.KeyHigh;
  for (int s = 0; s < 4; ++s) r.Sums[s] = d.Sums[s];
  r.Order = order;
  r.NoSuspicion = (d.Flags & kSigNoSuspicion) != 0;
  Records.push_back(r);

  size_t shared = 0;
  if (order % kDetailRestart == 0) {
    detailStarts_.push_back(details_.size());
  } else {
    size_t most = std::min(lastName_.size(), d.Name.size());
    while (shared < most && lastName_[shared] == d.Name[shared]) ++shared;
  }
  details_.push_back(static_cast<char>(d.Flags));
  PutLength(details_, shared);
  PutLength(details_, d.Name.size() - shared);
  details_.append(d.Name, shared);
  if (d.Flags & kSigHasScript) PutU32(details_, static_cast<uint32_t>(d.ScriptID));
  lastName_ = d.Name;
}

bool TAntivirus::ReadUsableMainBase(const std::string& fileName, bool main, const TStoredBase* found) {
  auto fail = [this, &fileName](TMainRead r) {
    AddLoadError(LoadErrors, r == TMainRead::kTooNew ? BaseTooNewText(fileName) : BaseDamagedText(fileName));
    return false;
  };
  // The container's entry could not be read; a refused file of the folder was named already.
  if (!found) return IsBuiltInBase(fileName) ? fail(TMainRead::kDamaged) : true;
  TMainRead r = ReadMainBase(fileName, main, *found);
  if (r == TMainRead::kOk || r == TMainRead::kIgnored) return true;
  if (!found->FromFolder) return fail(r);
  // One bad file of the base folder must not stop every scan: it is named and left, and the
  // built-in base of its name, if any, is read instead.
  LogFolderBaseRejected(BaseFolder + fileName,
                        r == TMainRead::kTooNew ? TFolderBaseRejection::kTooNew : TFolderBaseRejection::kDamaged);
  if (!IsBuiltInBase(fileName)) return true;
  TStoredBase builtIn;
  if (!FindBaseFile(BaseFolder + fileName, &builtIn, true, true)) return fail(TMainRead::kDamaged);
  r = ReadMainBase(fileName, main, builtIn);
  return r == TMainRead::kOk || r == TMainRead::kIgnored ? true : fail(r);
}

TAntivirus::TMainRead TAntivirus::ReadMainBase(const std::string& fileName, bool main, const TStoredBase& stored) {
  TBaseBodyReader reader(stored.Bytes, stored.Key, 0);
  TBaseHeader h;
  bool hasHeader = reader.ReadHeader(&h);
  // A daily base older than the newest main base is stale: its records are in the main bases.
  bool stale = !main && h.Date < NewestMainDate;
  bool newer = !BaseVersionAccepted(Real48ToDouble(h.MinVersion));
  if (!hasHeader || !h.MagicOk || stale || newer) {
    // A base is judged damaged before anything else its header says.
    if (!reader.Finish()) return TMainRead::kDamaged;
    if (stale) return TMainRead::kIgnored;
    // Not a base file at all: as good as damaged, and named so.
    if (!h.MagicOk) return TMainRead::kDamaged;
    return TMainRead::kTooNew;
  }

  // The records go straight from the stream into the array. The checksum is known only at the
  // end: a damaged base then takes back everything it added.
  const size_t records0 = Records.size(), details0 = details_.size(), starts0 = detailStarts_.size();
  const std::string lastName0 = lastName_;
  TStreamBody body(reader);
  TSignatureReader records(body, h.RecordCount);
  TVirusDescr r;
  bool capped = false;
  while (records.Next(r)) {
    if (Records.size() >= kMaxSignatureRecords) {
      capped = true;
      break;
    }
    AddRecord(r);
  }
  std::vector<TYTKScript> scripts;
  TBodyRead status = capped ? TBodyRead::kTruncated : records.ReadScripts(scripts);
  if (!reader.Finish()) {
    Records.resize(records0);
    details_.resize(details0);
    detailStarts_.resize(starts0);
    lastName_ = lastName0;
    return TMainRead::kDamaged;
  }
  // Only a base that is really loaded may move the dates: a rejected base must neither show
  // its date in the statistics nor silence the database-age warning.
  if (h.Date > NewestDate) NewestDate = h.Date;
  if (main && h.Date > NewestMainDate) NewestMainDate = h.Date;
  if (capped)
    AddToDebugLog(fileName + ": more than " + std::to_string(kMaxSignatureRecords) + " signature records; the rest is not read");
  else if (status != TBodyRead::kComplete)
    AddToDebugLog(fileName + (status == TBodyRead::kEndMark ? ": reading ended by a zero length" : ": body ends early"));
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
  return TMainRead::kOk;
}

bool TAntivirus::ReadNeuralBase(const std::string& fileName) {
  std::string stream;
  TBaseHeader h;
  if (!LoadBaseFileKeepingErrors(BaseFolder + fileName, 0, stream, &h, LoadErrors)) return false;
  if (!CheckBaseVersionKeepingErrors(h, fileName, LoadErrors)) return false;
  return ReadNeuroBody(ByteView(stream).From(kBaseHeaderSize), h.RecordCount, Neuros);
}

void TAntivirus::BuildClusters() {
  // The records go in groups by cluster, then width class, each group sorted by KeyLow (then
  // load order). The groups are made by counting and swapping records into place, which costs
  // much less than sorting them all by one key: only the groups are sorted.
  constexpr size_t kGroups = kSignClusterCount * (kSignNeverClass + 1);
  auto group = [](const TSignRecord& r) {
    return static_cast<size_t>(SignClusterIndex(r.KeyLow)) * (kSignNeverClass + 1) + static_cast<size_t>(WidthClass(r));
  };
  std::vector<size_t> start(kGroups + 1, 0);
  for (const TSignRecord& r : Records) ++start[group(r) + 1];
  for (size_t g = 0; g < kGroups; ++g) start[g + 1] += start[g];
  std::vector<size_t> next(start.begin(), start.end() - 1);
  for (size_t g = 0; g < kGroups; ++g) {
    while (next[g] < start[g + 1]) {
      size_t to = group(Records[next[g]]);
      if (to == g) ++next[g];
      else std::swap(Records[next[g]], Records[next[to]++]);
    }
  }
  for (size_t g = 0; g < kGroups; ++g)
    std::sort(Records.begin() + static_cast<ptrdiff_t>(start[g]), Records.begin() + static_cast<ptrdiff_t>(start[g + 1]),
              [](const TSignRecord& a, const TSignRecord& b) {
                return ((uint64_t{a.KeyLow} << 32) | a.Order) < ((uint64_t{b.KeyLow} << 32) | b.Order);
              });
  clustered_.swap(Records);
  TSignList().swap(Records);
  // Copying the arrays to give back room costs more than the room unless there is much of it;
  // the room of the largest load since Clear stays for the next.
  auto trim = [](auto& v, size_t kept) {
    size_t want = std::max(v.size(), kept);
    if (v.capacity() - want > want / 4) v.shrink_to_fit();
  };
  trim(clustered_, keptRecords_);
  trim(details_, keptDetails_);
  trim(detailStarts_, keptRecords_ / kDetailRestart + 1);
  size_t begin = 0;
  for (int i = 0; i < kSignClusterCount; ++i) {
    TSignListCluster& c = Clusters[static_cast<size_t>(i)];
    c.Low = i == 0 ? 0 : kSignClusterStep * static_cast<uint32_t>(i) + 1;
    c.High = i == kSignClusterCount - 1 ? 0xFFFFFFFFu : kSignClusterStep * static_cast<uint32_t>(i + 1);
    c.MinKey = 0xFFFFFFFFu;
    c.MaxKey = 0;
    size_t end = begin;
    for (int w = 0; w <= kSignNeverClass; ++w) {
      c.ClassStart[static_cast<size_t>(w)] = static_cast<uint32_t>(end - begin);
      uint32_t& classMax = c.ClassMaxKey[static_cast<size_t>(w)];
      classMax = 0;
      for (; end < clustered_.size() && clustered_[end].KeyLow <= c.High && WidthClass(clustered_[end]) == w; ++end) {
        c.MinKey = std::min(c.MinKey, clustered_[end].KeyLow);
        c.MaxKey = std::max(c.MaxKey, clustered_[end].KeyHigh);
        classMax = std::max(classMax, clustered_[end].KeyHigh);
      }
    }
    c.ClassStart[kSignNeverClass + 1] = static_cast<uint32_t>(end - begin);
    c.List = std::span<const TSignRecord>(clustered_.data() + begin, end - begin);
    c.Count = static_cast<int32_t>(c.List.size());
    begin = end;
  }
  BuildSumFilter();
}

void TAntivirus::BuildSumFilter() {
  uint64_t sums = 0;
  for (const TSignRecord& r : clustered_)
    for (uint32_t v : r.Sums) sums += v != 0;
  const uint64_t words = std::min<uint64_t>((sums * kSumFilterBitsPerSum + 63) / 64, 0xFFFFFFFFu);
  sumFilter_.assign(static_cast<size_t>(words), 0);
  for (const TSignRecord& r : clustered_) {
    for (int s = 0; s < 4; ++s) {
      if (r.Sums[s] == 0) continue;
      uint64_t h = SumHash(s, r.Sums[s]);
      sumFilter_[FilterWord(h, sumFilter_.size())] |= FilterBits(h);
    }
  }
}

bool TAntivirus::MayHoldSum(int position, uint32_t sum) const {
  if (sum == 0 || sumFilter_.empty()) return false;  // a sum of 0 is never compared
  uint64_t h = SumHash(position, sum);
  uint64_t bits = FilterBits(h);
  return (sumFilter_[FilterWord(h, sumFilter_.size())] & bits) == bits;
}

TVirusDescr TAntivirus::Describe(const TSignRecord& r) const {
  TVirusDescr d;
  d.KeyLow = r.KeyLow;
  d.KeyHigh = r.KeyHigh;
  for (int s = 0; s < 4; ++s) d.Sums[s] = r.Sums[s];
  uint64_t pos = detailStarts_[r.Order / kDetailRestart];
  for (uint32_t i = r.Order / kDetailRestart * kDetailRestart;; ++i) {
    uint8_t flags = static_cast<uint8_t>(details_[pos++]);
    size_t shared = GetLength(details_, pos);
    size_t rest = GetLength(details_, pos);
    d.Name.resize(shared);
    d.Name.append(details_, pos, rest);
    pos += rest;
    int32_t script = 0;
    if (flags & kSigHasScript) {
      uint32_t v = 0;
      ByteView(details_).U32(pos, &v);
      script = static_cast<int32_t>(v);
      pos += 4;
    }
    if (i == r.Order) {
      d.Flags = flags;
      d.ScriptID = script;
      return d;
    }
  }
}

int32_t TAntivirus::CheckFile(const TYTKFileInfo& info, TVirusDescr& descr) {
  LastName.clear();
  // A negative size (2 GiB or more) matches nothing.
  if (info.Size < 0) return kCheckClean;
  const uint32_t key = static_cast<uint32_t>(info.Size);
  const uint32_t sums[4] = {info.HeadSum, info.TailSum, info.Sum5000, info.Sum10000};
  if (!MayHoldSum(0, sums[0]) && !MayHoldSum(1, sums[1]) && !MayHoldSum(2, sums[2]) && !MayHoldSum(3, sums[3]))
    return kCheckClean;
  const int64_t needed = 3 - static_cast<int64_t>(Sensitivity);  // equal sums a suspicion needs
  // Clusters are searched in order and their records in load order: the first detection ends
  // the search, and a later suspicion replaces an earlier one. So the answer is the detection
  // of the lowest cluster that has one, earliest in load order there; failing that, the
  // suspicion of the highest cluster that has one, latest in load order there.
  const TSignRecord* suspicion = nullptr;
  for (const TSignListCluster& c : Clusters) {
    if (key < c.MinKey || key > c.MaxKey) continue;
    const TSignRecord* detection = nullptr;
    const TSignRecord* suspicionHere = nullptr;
    ForEachHolding(c, key, [&](const TSignRecord& r) {
      int k = 0, j = 0;
      CountSums(r, sums, &k, &j);
      if (k == 0) return;
      if (j == k) {
        if (!detection || r.Order < detection->Order) detection = &r;
      } else if (j > 0 && j >= needed && !r.NoSuspicion) {
        if (!suspicionHere || r.Order > suspicionHere->Order) suspicionHere = &r;
      }
    });
    if (detection) {
      descr = Describe(*detection);
      LastName = descr.Name;
      return kCheckDetected;
    }
    if (suspicionHere) suspicion = suspicionHere;
  }
  if (!suspicion) return kCheckClean;
  descr = Describe(*suspicion);
  std::string t;
  char buf[16];
  for (uint32_t s : sums) {
    std::snprintf(buf, sizeof(buf), " %08X", s);
    t += buf;
  }
  t += " " + std::to_string(key);
  LastName = descr.Name + " (" + t + ")";
  return kCheckSuspicious;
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
  AddToLog("$YTK3748 " + fileName, kLogInfo);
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
