// The indexed signature match against the plain walk over the clusters: generated bases (one of
// a million records) and generated file facts; for every file and every sensitivity the
// verdict, the reported name and the record must be the walk's.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "EngineTestUtil.h"
#include "TestUtil.h"
#include "engine/bases/qAntivirus.h"

using namespace ytk;
using ytktest::ScopedContainer;

namespace {

struct TGenBase {
  std::string Name;
  size_t Records = 0;
  bool Compact = true;
  size_t Scripts = 0;
};

// Sizes that make the index work: cluster edges, ties, small sizes shared by many records.
class TGenerator {
 public:
  explicit TGenerator(uint64_t seed, uint32_t keySpan) : rng_(seed), keySpan_(keySpan) {
    for (uint32_t& v : pool_) v = Word();
  }

  uint32_t Word() {
    uint32_t v = static_cast<uint32_t>(rng_());
    return v ? v : 1;
  }
  double Unit() { return static_cast<double>(rng_() >> 11) * 0x1p-53; }
  bool Chance(double p) { return Unit() < p; }
  uint32_t Below(uint64_t n) { return static_cast<uint32_t>(rng_() % n); }
  // A sum shared by many records, so that files equal some of a record's sums but not all.
  uint32_t PoolWord() { return pool_[Below(pool_.size())]; }

  uint32_t Key(const std::vector<TVirusDescr>& so_far) {
    double p = Unit();
    if (p < 0.75) return Below(keySpan_);
    if (p < 0.83) {
      uint32_t edge = kSignClusterStep * (1 + Below(kSignClusterCount));
      return edge - 1 + Below(3);
    }
    if (p < 0.93) return static_cast<uint32_t>(std::exp(Unit() * std::log(4294967295.0)));
    if (p < 0.98 && !so_far.empty()) return so_far[Below(so_far.size())].KeyLow;
    return Below(65);
  }

  TVirusDescr Record(const std::vector<TVirusDescr>& so_far) {
    TVirusDescr r;
    if (!so_far.empty() && Chance(0.3)) {
      r.Name = so_far.back().Name;
    } else if (Chance(0.001)) {
      r.Name.assign(200 + Below(56), static_cast<char>('a' + Below(26)));
    } else {
      static const char* const kKinds[] = {"Trojan.Win32", "Trojan-Spy.Win32", "Backdoor.Win32", "Worm.MSIL", "Virus.Win64"};
      char name[64];
      std::snprintf(name, sizeof(name), "%s.Family%u.%u", kKinds[Below(5)], Below(2000), Below(100000));
      r.Name = name;
    }
    r.KeyLow = Key(so_far);
    double w = Unit();
    uint64_t high = r.KeyLow;
    if (w < 0.08) high += 1 + Below(2048);
    else if (w < 0.082) high += 1 + Below(65536);
    else if (w < 0.08205) high = 0xFFFFFFFFu;
    else if (w < 0.085 && r.KeyLow > 0) high = r.KeyLow - 1 - Below(r.KeyLow);  // an empty range never matches
    r.KeyHigh = static_cast<uint32_t>(std::min<uint64_t>(high, 0xFFFFFFFFu));
    bool allZero = Chance(0.001);
    for (uint32_t& s : r.Sums) {
      double q = Unit();
      s = allZero || q < 0.3 ? 0 : q < 0.65 ? PoolWord() : Word();
    }
    if (!allZero && !r.Sums[0] && !r.Sums[1] && !r.Sums[2] && !r.Sums[3]) r.Sums[Below(4)] = PoolWord();
    if (Chance(0.1)) r.Flags = kSigNoSuspicion;
    if (Chance(0.01)) r.ScriptID = static_cast<int32_t>(1 + Below(50));
    return r;
  }

  // Facts of a file that meets the base somewhere: near a record, on a cluster edge, at a
  // shared sum, or nowhere.
  TYTKFileInfo File(const std::vector<TVirusDescr>& records) {
    TYTKFileInfo f;
    uint32_t* sums[4] = {&f.HeadSum, &f.TailSum, &f.Sum5000, &f.Sum10000};
    double p = Unit();
    if (p < 0.55) {
      const TVirusDescr& r = records[Below(records.size())];
      double q = Unit();
      uint64_t key = r.KeyLow;
      if (r.KeyHigh > r.KeyLow) {
        if (q < 0.2) key = r.KeyHigh;
        else if (q < 0.6) key = r.KeyLow + Below(static_cast<uint64_t>(r.KeyHigh) - r.KeyLow + 1);
      }
      f.Size = static_cast<int32_t>(static_cast<uint32_t>(key));  // a key of 2 GiB or more is a negative size
      for (int s = 0; s < 4; ++s) *sums[s] = r.Sums[s] && Chance(0.7) ? r.Sums[s] : Chance(0.5) ? PoolWord() : Word();
      return f;
    }
    if (p < 0.75) f.Size = static_cast<int32_t>(Below(keySpan_));
    else if (p < 0.85) f.Size = static_cast<int32_t>(kSignClusterStep * Below(kSignClusterCount + 1) - 1 + Below(3));
    else if (p < 0.95) f.Size = static_cast<int32_t>(Below(65));
    else f.Size = static_cast<int32_t>(0x80000000u + Below(0x7FFFFFFF));
    for (uint32_t* s : sums) *s = Chance(0.8) ? PoolWord() : Chance(0.5) ? 0 : Word();
    return f;
  }

 private:
  std::mt19937_64 rng_;
  uint32_t keySpan_;
  std::array<uint32_t, 16> pool_;
};

int WalkCluster(uint32_t key) {
  if (key <= 2048) return 0;
  return static_cast<int>(std::min<uint32_t>((key - 1) / 2048, 127));
}

struct TVerdict {
  int32_t Result = 0;
  size_t Record = 0;  // in load order
};

// The plain walk: clusters 1 to 128, each record of a cluster in load order, for every file
// at once. The loops are turned inside out (records outside, the files whose size the record
// holds inside), which leaves each file's order of records as the walk's. Verdicts[f][s] is
// file f at sensitivity s.
std::vector<std::array<TVerdict, 4>> PlainWalk(const std::vector<TVirusDescr>& records,
                                               const std::vector<TYTKFileInfo>& files) {
  std::vector<std::array<TVerdict, 4>> verdicts(files.size());
  std::vector<std::pair<uint32_t, size_t>> byKey;
  for (size_t f = 0; f < files.size(); ++f)
    if (files[f].Size >= 0) byKey.push_back({static_cast<uint32_t>(files[f].Size), f});
  std::sort(byKey.begin(), byKey.end());
  std::vector<std::vector<size_t>> clusters(128);
  for (size_t i = 0; i < records.size(); ++i) clusters[static_cast<size_t>(WalkCluster(records[i].KeyLow))].push_back(i);
  for (const std::vector<size_t>& cluster : clusters) {
    for (size_t i : cluster) {
      const TVirusDescr& r = records[i];
      auto from = std::lower_bound(byKey.begin(), byKey.end(), std::make_pair(r.KeyLow, size_t{0}));
      for (auto it = from; it != byKey.end() && it->first <= r.KeyHigh; ++it) {
        const TYTKFileInfo& file = files[it->second];
        const uint32_t sums[4] = {file.HeadSum, file.TailSum, file.Sum5000, file.Sum10000};
        int k = 0, j = 0;
        for (int s = 0; s < 4; ++s) {
          if (r.Sums[s] == 0) continue;
          ++k;
          if (r.Sums[s] == sums[s]) ++j;
        }
        if (k == 0) continue;
        for (int sens = 0; sens < 4; ++sens) {
          TVerdict& v = verdicts[it->second][static_cast<size_t>(sens)];
          if (v.Result == 1) continue;  // the search ended there
          if (j == k) v = {1, i};
          else if (j > 0 && j >= 3 - sens && !(r.Flags & kSigNoSuspicion)) v = {2, i};
        }
      }
    }
  }
  return verdicts;
}

std::string SuspicionName(const std::string& name, const TYTKFileInfo& f) {
  char buf[80];
  std::snprintf(buf, sizeof(buf), " %08X %08X %08X %08X %u", f.HeadSum, f.TailSum, f.Sum5000, f.Sum10000,
                static_cast<uint32_t>(f.Size));
  return name + " (" + buf + ")";
}

// Builds the bases, loads them (into Reuse when given, else a new object) and checks every file
// against the walk. Returns the number of files that were detected and suspicious (at
// sensitivity 3), so a caller can see the generated facts did reach the records.
std::pair<size_t, size_t> ExpectIndexMatchesWalk(TGenerator& gen, const std::vector<TGenBase>& bases, size_t fileCount,
                                                 TAntivirus* reuse = nullptr) {
  std::vector<std::pair<std::string, std::string>> entries;
  std::vector<TVirusDescr> loadOrder;  // as the reader reads them back: the walk's records
  std::vector<TVirusDescr> generated;
  std::vector<TYTKScript> allScripts;
  for (const TGenBase& b : bases) {
    std::vector<TVirusDescr> recs;
    for (size_t i = 0; i < b.Records; ++i) {
      recs.push_back(gen.Record(generated));
      generated.push_back(recs.back());
    }
    // Scripts of up to 64 KiB, so the script section too crosses the pieces the body is
    // inflated in.
    std::vector<TYTKScript> scripts;
    for (size_t i = 0; i < b.Scripts; ++i) {
      TYTKScript t;
      t.ID = static_cast<int32_t>(allScripts.size() + 1);
      t.Text.assign(1 + gen.Below(65535), static_cast<char>('A' + gen.Below(26)));
      scripts.push_back(t);
      allScripts.push_back(t);
    }
    std::string body, error;
    EXPECT_TRUE(WriteSignatureBody(recs, scripts, b.Compact, body, &error)) << error;
    size_t first = loadOrder.size();
    std::vector<TYTKScript> readScripts;
    EXPECT_EQ(ReadSignatureBody(body, static_cast<int32_t>(recs.size()), loadOrder, readScripts), TBodyRead::kComplete);
    EXPECT_EQ(readScripts.size(), scripts.size());
    EXPECT_EQ(loadOrder.size() - first, recs.size());
    size_t differ = 0;
    for (size_t i = 0; i < recs.size() && first + i < loadOrder.size(); ++i) {
      const TVirusDescr &a = recs[i], &r = loadOrder[first + i];
      differ += a.Name != r.Name || a.KeyLow != r.KeyLow || a.KeyHigh != r.KeyHigh || !std::equal(a.Sums, a.Sums + 4, r.Sums) ||
                a.ScriptID != r.ScriptID || (a.Flags & kSigNoSuspicion) != (r.Flags & kSigNoSuspicion);
    }
    EXPECT_EQ(differ, 0u) << b.Name << ": records that did not read back as written";
    entries.push_back({b.Name, ytktest::PackBase(body, static_cast<int32_t>(recs.size()))});
  }
  std::vector<TYTKFileInfo> files;
  for (size_t i = 0; i < fileCount; ++i) files.push_back(gen.File(generated));
  generated.clear();

  ytktest::TempDir dir;
  ScopedContainer sc(ytktest::Container(entries));
  std::unique_ptr<TAntivirus> own;
  if (!reuse) own = std::make_unique<TAntivirus>(dir.Path());
  TAntivirus& av = reuse ? *reuse : *own;
  EXPECT_TRUE(av.LoadBases()) << av.LoadErrors;
  EXPECT_EQ(static_cast<size_t>(av.GetRecordCount()), loadOrder.size());
  EXPECT_EQ(av.Scripts.size(), allScripts.size());
  for (size_t i = 0; i < std::min(av.Scripts.size(), allScripts.size()); ++i) {
    EXPECT_EQ(av.Scripts[i].ID, allScripts[i].ID);
    EXPECT_TRUE(av.Scripts[i].Text == allScripts[i].Text) << "script " << allScripts[i].ID;
  }
  std::vector<std::array<TVerdict, 4>> walk = PlainWalk(loadOrder, files);

  size_t wrong = 0, detected = 0, suspicious = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    for (int sens = 0; sens < 4; ++sens) {
      const TVerdict& want = walk[f][static_cast<size_t>(sens)];
      av.SetSensitivity(sens);
      TVirusDescr d;
      int32_t got = av.CheckFile(files[f], d);
      std::string name;
      bool same = got == want.Result;
      if (want.Result) {
        const TVirusDescr& r = loadOrder[want.Record];
        name = want.Result == 1 ? r.Name : SuspicionName(r.Name, files[f]);
        same = same && d.Name == r.Name && d.KeyLow == r.KeyLow && d.KeyHigh == r.KeyHigh &&
               std::equal(d.Sums, d.Sums + 4, r.Sums) && d.Flags == r.Flags && d.ScriptID == r.ScriptID;
      }
      same = same && av.LastName == name;
      if (!same && ++wrong <= 10)
        ADD_FAILURE() << "file " << f << " (size " << files[f].Size << ") at sensitivity " << sens << ": walk says "
                      << want.Result << " " << name << ", index says " << got << " " << av.LastName;
      if (sens == 3) {
        detected += got == 1;
        suspicious += got == 2;
      }
    }
  }
  EXPECT_EQ(wrong, 0u);
  return {detected, suspicious};
}

#ifndef _WIN32
// The index is portable code: the native run of the million records covers it, and under Wine
// the same run would only repeat it.
TEST(IndexedMatch, SameVerdictsAsThePlainWalkOverAMillionRecords) {
  TGenerator gen(0x5EED0040, kSignClusterStep * kSignClusterCount + 4096);
  // Four main bases in both record forms, then the daily base, whose records come after theirs
  // in every cluster.
  std::vector<TGenBase> bases = {{"main001.ytk", 250000, true, 12},
                                 {"main002.ytk", 250000, false},
                                 {"main003.ytk", 250000, true},
                                 {"main004.ytk", 150000, true},
                                 {"daily.ytk", 100000, true, 5}};
  auto [detected, suspicious] = ExpectIndexMatchesWalk(gen, bases, 10000);
  EXPECT_GT(detected, 3000u);
  EXPECT_GT(suspicious, 1000u);
}
#endif

TEST(IndexedMatch, ReloadsIntoTheRoomOfEarlierLoadsWithTheSameVerdicts) {
  // One object loaded again and again, as every scan start does: each load fills the memory the
  // largest one left, so records of an earlier, larger load lie beyond the new ones.
  ytktest::TempDir dir;
  TAntivirus av(dir.Path());
  TGenerator gen(0x5EED0041, 300000);
  for (size_t n : {60000u, 40u, 60000u, 3000u}) {
    SCOPED_TRACE(n);
    ExpectIndexMatchesWalk(gen, {{"main001.ytk", n, true}}, 4000, &av);
  }
  {
    std::string body, error;
    ASSERT_TRUE(WriteSignatureBody({}, {}, true, body, &error)) << error;
    ScopedContainer none(ytktest::Container({{"main001.ytk", ytktest::PackBase(body, 0)}}));
    EXPECT_TRUE(av.LoadBases()) << av.LoadErrors;
    EXPECT_EQ(av.GetRecordCount(), 0);
    TYTKFileInfo f;
    f.Size = 1000;
    f.HeadSum = f.TailSum = f.Sum5000 = f.Sum10000 = 1;
    TVirusDescr d;
    EXPECT_EQ(av.CheckFile(f, d), kCheckClean);
  }
}

TEST(IndexedMatch, SameVerdictsAsThePlainWalkInClustersOfEverySmallSize) {
  // Few records, so that clusters hold from one to a few hundred: the shapes of the index where
  // most width classes are empty or hold one record.
  for (uint32_t span : {2048u, 5000u, 40000u}) {
    SCOPED_TRACE(span);
    for (size_t n : {1u, 2u, 3u, 7u, 8u, 40u, 300u}) {
      SCOPED_TRACE(n);
      TGenerator gen(n * 7919 + span, span);
      ExpectIndexMatchesWalk(gen, {{"main001.ytk", n, true}}, 3000);
    }
  }
}

}  // namespace
