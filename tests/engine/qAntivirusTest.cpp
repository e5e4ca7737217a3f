// Signature matching and the load sequence of the main, daily and neural bases, over
// builder-made containers and crafted file facts.
#include "engine/bases/qAntivirus.h"

#include <gtest/gtest.h>

#include "EngineTestUtil.h"
#include "TestUtil.h"
#include "core/text/qCompressedText.h"
#include "core/runtime/qLogSystem.h"

#include <tuple>

using namespace ytk;
using ytktest::Reseal;
using ytktest::kTestDate;
using ytktest::ScopedContainer;
using ytktest::Sig;
using ytktest::SigBase;

namespace {

// Builds file facts by hand, so a test can set each sum without a real file. A sum left out is 0,
// and a record leaves its own zero sums out of the comparison, so Facts(100, 0xA) fully matches a
// record of size 100 whose only sum is 0xA.
TYTKFileInfo Facts(int32_t size, uint32_t h, uint32_t t = 0, uint32_t s5 = 0, uint32_t s10 = 0) {
  TYTKFileInfo f;
  f.Size = size;
  f.HeadSum = h;
  f.TailSum = t;
  f.Sum5000 = s5;
  f.Sum10000 = s10;
  return f;
}

// Packs the neural entries with their real number as the count given to PackBase. EXPECT is used
// because the function returns a string, and the ASSERT macros only work in functions that return
// void.
std::string NeuralBase(const std::vector<TYTKNeuro>& ns) {
  std::string body, error;
  EXPECT_TRUE(WriteNeuroBody(ns, body, &error)) << error;
  return ytktest::PackBase(body, static_cast<int32_t>(ns.size()));
}

// A container with one main base and a daily base of the same date.
struct Loaded {
  // Loads the bases on construction, so a test starts with a filled av. With daily left out the
  // container still holds a daily base, only one without records. A constructor cannot use ASSERT,
  // so a failed load is reported and the test goes on.
  Loaded(const std::vector<TVirusDescr>& main, const std::vector<TVirusDescr>& daily = {})
      : sc(ytktest::Container({{"main001.ytk", SigBase(main)}, {"daily.ytk", SigBase(daily)}})), av(dir.Path()) {
    EXPECT_TRUE(av.LoadBases()) << av.LoadErrors;
  }
  // The order of these members matters. dir is built first because av takes its path, and sc must
  // have put the container in place before the constructor body calls LoadBases. Destruction runs
  // backwards, so av goes before the container and the folder it was given.
  ytktest::TempDir dir;
  ScopedContainer sc;
  TAntivirus av;
};

TEST(LoadSequence, AMainBaseAnUpdateBroughtUnderANewNameIsLoaded) {
  ytktest::TempDir dir;
  ScopedContainer sc(ytktest::Container({{"main001.ytk", SigBase({Sig("Built.In", 100, 100, 0xA, 0xB)})},
                                         {"daily.ytk", SigBase({})}}));
  // This base lies only in the base folder and has no entry in the container, so it can be loaded
  // only if the folder is searched for names the container does not know.
  ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("main002.ytk"), SigBase({Sig("From.Update", 200, 200, 1, 2, 3, 4)})));
  TAntivirus av(dir.Path());
  EXPECT_TRUE(av.LoadBases()) << av.LoadErrors;
  TVirusDescr d;
  EXPECT_EQ(av.CheckFile(Facts(100, 0xA, 0xB), d), 1);
  EXPECT_EQ(av.LastName, "Built.In");
  EXPECT_EQ(av.CheckFile(Facts(200, 1, 2, 3, 4), d), 1);
  EXPECT_EQ(av.LastName, "From.Update");
}

// One base of the base folder that cannot be used must not stop every scan: it is named with
// its reason and left, a built-in base of its name is read in its place, and the rest load.
// Only a built-in base that cannot be read fails the load, with its name and reason.
TEST(LoadSequence, ABaseOfTheFolderThatCannotBeUsedFailsAlone) {
  InitLogSystem();
  std::vector<std::string> logs;
  // The handler keeps a reference to the local logs, so it must be taken off the logger before
  // this test returns. InitLogSystem comes first because it gives the thread's context the Logger
  // used here.
  Ctx().Logger->SetOnLog([&](const std::string& t, int32_t) { logs.push_back(t); });
  const TReal48 v433{0x83, 0xF6, 0x28, 0x5C, 0x8F, 0x0A};
  // Being a day newer than the built-in bases, a folder copy cannot be passed over for its age.
  // Only its being unusable explains why the built-in one is read.
  const std::string extra = SigBase({Sig("From.Folder", 300, 300, 7)}, kTestDate + 1);  // newer than the built-in
  std::string damaged = extra;
  // One bit is flipped and the checksum is left as it was, so the two no longer agree.
  damaged.back() ^= 0x10;
  std::string foreign = extra;
  foreign[1] = 'X';
  // The checksum is made right again after the change, so the wrong magic is the only thing left
  // to reject.
  Reseal(foreign);
  // Whole by its checksum, but its body does not inflate: only the reader can tell.
  std::string badBody = extra.substr(0, kBaseHeaderSize) + std::string(16, '\xFF');
  Reseal(badBody);
  // The first four rows put a bad file under a name the container lacks, so nothing takes its
  // place. The last three use the name of a built-in base, which must then be read instead. Each
  // row gives the code that starts its log line: $YTK3501 for a base that needs a newer program,
  // $YTK3500 for the others.
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    const char* logged;  // the line that names it
  } rows[] = {
      {"a damaged extra base", "main003.ytk", damaged, "$YTK3500 "},
      {"an extra base for a newer program", "main003.ytk", SigBase({Sig("New", 300, 300, 7)}, kTestDate, {}, false, v433),
       "$YTK3501 "},
      {"an extra file that is no base", "main003.ytk", foreign, "$YTK3500 "},
      {"an extra base whose body does not inflate", "main003.ytk", badBody, "$YTK3500 "},
      {"a damaged copy of a built-in base", "main001.ytk", damaged, "$YTK3500 "},
      {"a copy of a built-in base whose body does not inflate", "main001.ytk", badBody, "$YTK3500 "},
      {"a damaged daily base", "daily.ytk", damaged, "$YTK3500 "},
  };
  ScopedContainer sc(ytktest::Container({{"main001.ytk", SigBase({Sig("Built.In", 100, 100, 0xA)})},
                                         {"daily.ytk", SigBase({Sig("Daily", 150, 150, 0xD)})}}));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // Each row gets its own folder, so the bad file of one row cannot add a log line to the next.
    ytktest::TempDir dir;
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File("main002.ytk"), SigBase({Sig("Good.Extra", 200, 200, 1)})));
    ASSERT_TRUE(ytktest::WriteFileBytes(dir.File(r.file), r.bytes));
    logs.clear();
    TAntivirus av(dir.Path());
    EXPECT_TRUE(av.LoadBases()) << av.LoadErrors;
    // A bad file in the folder goes to the log alone. LoadErrors stays empty and the result stays
    // true, which is how a caller tells this case from a built-in base that failed.
    EXPECT_EQ(av.LoadErrors, "");
    // The whole list is compared, so a second line, or a line about the good main002.ytk, would
    // fail the row too.
    EXPECT_EQ(logs, std::vector<std::string>{r.logged + av.BaseFolder + r.file});
    TVirusDescr d;
    // The same three records must be found in every row: two from the built-in bases and one from
    // the good extra file. In the main001.ytk and daily.ytk rows this proves that the built-in
    // base stood in for the bad copy.
    for (const auto& [size, sum, name] : {std::tuple<int32_t, uint32_t, const char*>{100, 0xA, "Built.In"},
                                          {200, 1, "Good.Extra"},
                                          {150, 0xD, "Daily"}}) {
      EXPECT_EQ(av.CheckFile(Facts(size, sum), d), 1) << name;
      EXPECT_EQ(av.LastName, name);
    }
  }
  Ctx().Logger->SetOnLog(nullptr);
}

// A record's zero sums do not count. If all its other sums are equal, the file is detected (1).
// Otherwise, with j equal sums, it is suspicious (2) when j is above 0 and at least 3 minus the
// sensitivity. For Two.Sums with one equal sum, sensitivity 2 asks for 1 and gives a suspicion,
// while sensitivity 1 asks for 2 and gives nothing. At sensitivity 3 the threshold is 0, so only
// the demand that j be above 0 keeps a file with no equal sum out.
TEST(Matching, DetectionAndSuspicionBySensitivity) {
  Loaded l({Sig("Two.Sums", 100, 100, 0xA, 0xB), Sig("Four.Sums", 200, 200, 1, 2, 3, 4),
            Sig("Never.Suspicious", 300, 300, 1, 2, 3, 4, kSigNoSuspicion), Sig("Zero.Sums", 400, 400, 0)});
  struct Row {
    const char* name;
    TYTKFileInfo file;
    int sens;
    int32_t result;
    // For a detection this is the bare record name. A suspicion adds the file's own four sums in
    // hex and its size in decimal, and no match leaves the name empty, so nothing may linger from
    // the row before.
    const char* lastName;
  } rows[] = {
      {"(A,B,0,0) against (A,B,x,y) detects", Facts(100, 0xA, 0xB, 77, 88), 0, 1, "Two.Sums"},
      {"one of two at sensitivity 2", Facts(100, 0xA, 0xC), 2, 2, "Two.Sums ( 0000000A 0000000C 00000000 00000000 100)"},
      {"one of two at sensitivity 1", Facts(100, 0xA, 0xC), 1, 0, ""},
      {"3 of 4 at sensitivity 0", Facts(200, 1, 2, 3, 9), 0, 2, "Four.Sums ( 00000001 00000002 00000003 00000009 200)"},
      {"3 of 4 at sensitivity 3", Facts(200, 1, 2, 3, 9), 3, 2, "Four.Sums ( 00000001 00000002 00000003 00000009 200)"},
      {"2 of 4 at sensitivity 0", Facts(200, 1, 2, 9, 9), 0, 0, ""},
      {"2 of 4 at sensitivity 1", Facts(200, 1, 2, 9, 9), 1, 2, "Four.Sums ( 00000001 00000002 00000009 00000009 200)"},
      {"1 of 4 at sensitivity 1", Facts(200, 0, 2, 9, 0xFFFFFFFF), 1, 0, ""},
      {"1 of 4 at sensitivity 2", Facts(200, 0, 2, 9, 0xFFFFFFFF), 2, 2, "Four.Sums ( 00000000 00000002 00000009 FFFFFFFF 200)"},
      {"1 of 4 at sensitivity 5", Facts(200, 0, 2, 9, 0xFFFFFFFF), 5, 2, "Four.Sums ( 00000000 00000002 00000009 FFFFFFFF 200)"},
      {"0 of 4 is never suspicious", Facts(200, 9, 9, 9, 9), 3, 0, ""},
      {"flag 0x10: never a suspicion", Facts(300, 1, 2, 3, 9), 3, 0, ""},
      {"flag 0x10: still a detection", Facts(300, 1, 2, 3, 4), 3, 1, "Never.Suspicious"},
      {"four zero sums never match", Facts(400, 0, 0, 0, 0), 3, 0, ""},
      {"size out of range", Facts(101, 0xA, 0xB), 3, 0, ""},
      {"a negative size matches nothing", Facts(-100, 0xA, 0xB), 3, 0, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    l.av.SetSensitivity(r.sens);
    TVirusDescr d;
    EXPECT_EQ(l.av.CheckFile(r.file, d), r.result);
    EXPECT_EQ(l.av.LastName, r.lastName);
    if (r.result) {
      // A suspicion's text begins with the record name, so cutting it to the length of d.Name
      // compares the names for both kinds of result. With result 0 there is no record to compare.
      EXPECT_EQ(d.Name, std::string(r.lastName).substr(0, d.Name.size()));
    }
  }
}

// Three of the four sums agree, which is enough even at sensitivity 0. The second number printed
// is the file's tail sum, 0, and not the record's 0x1234. The blank after the bracket belongs to
// the text.
TEST(Matching, SuspicionExampleText) {
  Loaded l({Sig("X", 4096, 4096, 0xABCD, 0x1234, 0x1F00A, 0x10)});
  TVirusDescr d;
  EXPECT_EQ(l.av.CheckFile(Facts(4096, 0xABCD, 0, 0x1F00A, 0x10), d), 2);
  EXPECT_EQ(l.av.LastName, "X ( 0000ABCD 00000000 0001F00A 00000010 4096)");
}

// All four records hold size 500 and lie in one cluster, so they are tried in load order. For the
// file ending in 6, S1 and S2 each agree in three sums and set a suspicion, then D agrees in all
// four and ends the search. For the file ending in 9 no record agrees in full, each suspicion
// replaces the one before, and S3 remains.
TEST(Matching, LaterSuspicionReplacesAndDetectionWins) {
  Loaded l({Sig("S1", 500, 500, 1, 2, 3, 4), Sig("S2", 500, 500, 1, 2, 3, 5), Sig("D", 500, 500, 1, 2, 3, 6),
            Sig("S3", 500, 500, 1, 2, 3, 7)});
  TVirusDescr d;
  EXPECT_EQ(l.av.CheckFile(Facts(500, 1, 2, 3, 6), d), 1);
  EXPECT_EQ(l.av.LastName, "D");
  EXPECT_EQ(l.av.CheckFile(Facts(500, 1, 2, 3, 9), d), 2);
  EXPECT_EQ(d.Name, "S3") << "the last suspicion's record";
  EXPECT_EQ(l.av.LastName, "S3 ( 00000001 00000002 00000003 00000009 500)");
}

TEST(Matching, ClusterPrecedenceAndWideRanges) {
  // The daily record sits in cluster 1 (KeyLow 100) with a range up to 10000; the main record
  // sits in cluster 2. Clusters are searched in order, so the daily record wins, which a flat
  // list in load order would get wrong.
  Loaded l({Sig("Main.Cluster2", 3000, 6000, 7, 8), Sig("Main.Wide", 2048, 6000, 5)},
           {Sig("Daily.Cluster1", 100, 10000, 7, 8), Sig("Daily.Late", 2048, 6000, 5)});
  // A record is filed by its KeyLow: 3000 gives (3000 - 1) / 2048 = 1, so Main.Cluster2 is in
  // Clusters[1], while 100 and 2048 both go to Clusters[0]. The file with sums 7 and 8 passes
  // Main.Wide, whose sum is 5, and is detected by Daily.Cluster1 before Clusters[1] is reached.
  TVirusDescr d;
  EXPECT_EQ(l.av.CheckFile(Facts(5000, 7, 8), d), 1);
  EXPECT_EQ(l.av.LastName, "Daily.Cluster1");
  EXPECT_EQ(l.av.CheckFile(Facts(5000, 5), d), 1);
  EXPECT_EQ(l.av.LastName, "Main.Wide") << "in one cluster the main base comes first";
  // MinKey and MaxKey span the sizes the cluster's records cover, not the band their KeyLow falls
  // in. Clusters[0] takes KeyLow up to 2048, yet its MaxKey is 10000. A search that stopped at the
  // band would miss the file of size 5000.
  EXPECT_EQ(l.av.Clusters[0].MinKey, 100u);
  EXPECT_EQ(l.av.Clusters[0].MaxKey, 10000u);
  EXPECT_EQ(l.av.Clusters[1].List.size(), 1u);
  // With MinKey above MaxKey no size can lie between them, so the range test alone skips an empty
  // cluster.
  EXPECT_GT(l.av.Clusters[5].MinKey, l.av.Clusters[5].MaxKey) << "an empty cluster is never searched";
  EXPECT_EQ(l.av.GetRecordCount(), 4);
}

TEST(Matching, ClusterRanges) {
  struct Row {
    uint32_t key;
    int cluster;
  } rows[] = {{0, 0}, {2048, 0}, {2049, 1}, {4096, 1}, {4097, 2}, {2048 * 127, 126}, {2048 * 127 + 1, 127}, {0xFFFFFFFF, 127}};
  for (const Row& r : rows) EXPECT_EQ(SignClusterIndex(r.key), r.cluster) << r.key;
  Loaded l({Sig("Zero.Size", 0, 0, 5), Sig("Huge", 0x7FFFFFF0, 0xFFFFFFFF, 5)});
  EXPECT_EQ(l.av.Clusters[0].List.size(), 1u);
  EXPECT_EQ(l.av.Clusters[127].List.size(), 1u);
  EXPECT_EQ(l.av.Clusters[127].High, 0xFFFFFFFFu);
  EXPECT_EQ(l.av.Clusters[1].Low, 2049u);
  TVirusDescr d;
  // 0x7FFFFFFF is the largest size the signed field can hold, and it lies inside the range of
  // Huge. The upper part of that range, up to 0xFFFFFFFF, must not upset the comparison.
  EXPECT_EQ(l.av.CheckFile(Facts(0x7FFFFFFF, 5), d), 1);
  EXPECT_EQ(l.av.CheckFile(Facts(0, 0), d), 0) << "an empty file has no sum to equal";
}

// ---- Load sequence ----

TEST(LoadBases, DailyDateRule) {
  ytktest::TempDir dir;
  // The daily base counts only when it is no older than the newest main base. The three dates try
  // one day older, the same day and two days newer, so the equal case is covered as well.
  for (double dailyDate : {kTestDate - 1, kTestDate, kTestDate + 2}) {
    SCOPED_TRACE(dailyDate);
    ScopedContainer sc(ytktest::Container({{"main001.ytk", SigBase({Sig("M", 10, 10, 1)})},
                                           {"main002.ytk", SigBase({Sig("M2", 10, 10, 2)}, kTestDate - 3)},
                                           {"daily.ytk", SigBase({Sig("D", 20, 20, 1)}, dailyDate)}}));
    TAntivirus av(dir.Path());
    EXPECT_TRUE(av.LoadBases());
    TVirusDescr d;
    bool loaded = dailyDate >= kTestDate;
    EXPECT_EQ(av.CheckFile(Facts(20, 1), d), loaded ? 1 : 0);
    // main002.ytk is read second and is three days older, so this would fail if the last main base
    // read set the date instead of the newest one.
    EXPECT_EQ(av.NewestMainDate, kTestDate);
    // NewestDate also takes in the daily base, but only when that base was loaded. A daily base
    // that is left out for its age moves neither date.
    EXPECT_EQ(av.NewestDate, loaded ? dailyDate : kTestDate);
    EXPECT_EQ(av.GetRecordCount(), loaded ? 3 : 2);
  }
}

TEST(LoadBases, DamagedSecondMainBaseStopsTheMainBases) {
  ytktest::TempDir dir;
  std::string damaged = SigBase({Sig("Two", 20, 20, 1)});
  // The flipped bit lies near the end of the file and the checksum is not renewed, so the base is
  // damaged while its name and place in the sequence are normal.
  damaged[damaged.size() - 2] ^= 0x08;
  ScopedContainer sc(ytktest::Container({{"main001.ytk", SigBase({Sig("One", 10, 10, 1)})},
                                         {"main002.ytk", damaged},
                                         {"main003.ytk", SigBase({Sig("Three", 30, 30, 1)})},
                                         {"daily.ytk", SigBase({Sig("Daily", 40, 40, 1)})}}));
  TAntivirus av(dir.Path());
  EXPECT_FALSE(av.LoadBases());
  // The error is made of a code, the name of the base and the reason. main003.ytk is not
  // mentioned, because the main bases stop at the first bad one.
  EXPECT_EQ(av.LoadErrors, "YTK-001 $YTK1109 main002.ytk $YTK0721");
  TVirusDescr d;
  EXPECT_EQ(av.CheckFile(Facts(10, 1), d), 1);
  EXPECT_EQ(av.CheckFile(Facts(30, 1), d), 0) << "the third main base is not loaded";
  EXPECT_EQ(av.CheckFile(Facts(40, 1), d), 1) << "the daily base still is";
  EXPECT_EQ(av.GetRecordCount(), 2);
  // A second load starts from nothing.
  EXPECT_FALSE(av.LoadBases());
  EXPECT_EQ(av.LoadErrors, "YTK-001 $YTK1109 main002.ytk $YTK0721");
  EXPECT_EQ(av.GetRecordCount(), 2);
}

TEST(LoadBases, VersionChecksAndTheDatesOfRejectedBases) {
  ytktest::TempDir dir;
  // Two program versions in the form the header stores them. A base marked v432 is still accepted,
  // and one marked v433 is refused as needing a newer program.
  const TReal48 v432{0x83, 0xD7, 0xA3, 0x70, 0x3D, 0x0A}, v433{0x83, 0xF6, 0x28, 0x5C, 0x8F, 0x0A};
  ScopedContainer sc(ytktest::Container({{"main001.ytk", SigBase({Sig("One", 10, 10, 1)}, kTestDate, {}, false, v432)},
                                         {"daily.ytk", SigBase({Sig("New", 40, 40, 1)}, kTestDate + 5, {}, false, v433)}}));
  TAntivirus av(dir.Path());
  // The result is true although LoadErrors has text. Only a failed main base makes it false, so a
  // caller who wants to know about the daily base has to look at LoadErrors too.
  EXPECT_TRUE(av.LoadBases()) << "the daily base does not count";
  EXPECT_EQ(av.LoadErrors, "YTK-002 $YTK1109 daily.ytk $YTK0477");
  EXPECT_EQ(av.NewestDate, kTestDate) << "a rejected base must not move the date";
  EXPECT_EQ(av.GetRecordCount(), 1);

  // The same av is loaded again from a new container. Its only main base is refused, so
  // NewestMainDate must fall from kTestDate back to 0 and not keep the value of the first load.
  ScopedContainer tooNewMain(ytktest::Container({{"main001.ytk", SigBase({Sig("One", 10, 10, 1)}, kTestDate, {}, false, v433)}}));
  EXPECT_FALSE(av.LoadBases());
  EXPECT_EQ(av.NewestMainDate, 0.0);
  EXPECT_EQ(av.LoadErrors, "YTK-002 $YTK1109 main001.ytk $YTK0477");
}

TEST(LoadBases, DamageIsJudgedBeforeWhatTheHeaderSays) {
  const TReal48 v433{0x83, 0xF6, 0x28, 0x5C, 0x8F, 0x0A};
  const std::string good = SigBase({Sig("One", 10, 10, 1)});
  std::string foreign = good, foreignDamaged = good, damaged = good;
  foreign[1] = 'X';  // byte 0 has weight 0 in the checksum
  Reseal(foreign);
  // There is no Reseal here, so both the magic and the checksum are wrong. Byte 1 is changed
  // because a change in byte 0 would not show in the checksum.
  foreignDamaged[1] = 'X';
  damaged[kBaseChecksumOffset] ^= 0x01;  // every record still reads; only the checksum tells
  std::string tooNewDamaged = SigBase({Sig("One", 10, 10, 1)}, kTestDate, {}, false, v433);
  // This base is both too new and damaged. It must be reported as $YTK0721, the damage, and not as
  // $YTK0477, the version, because a damaged header cannot be believed about the version it asks
  // for.
  tooNewDamaged[kBaseChecksumOffset] ^= 0x01;
  struct Row {
    const char* name;
    std::string main;
    std::string errors;
  } rows[] = {
      {"a foreign magic is damaged: the load error names the file", foreign, "YTK-001 $YTK1109 main001.ytk $YTK0721"},
      {"a damaged file with a foreign magic is damaged", foreignDamaged, "YTK-001 $YTK1109 main001.ytk $YTK0721"},
      {"a damaged file that needs a newer program is damaged", tooNewDamaged, "YTK-001 $YTK1109 main001.ytk $YTK0721"},
      {"a checksum that fails after every record was read", damaged, "YTK-001 $YTK1109 main001.ytk $YTK0721"},
  };
  ytktest::TempDir dir;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ScopedContainer sc(ytktest::Container({{"main001.ytk", r.main}}));
    TAntivirus av(dir.Path());
    EXPECT_FALSE(av.LoadBases()) << "a main base that does not load stops the main bases";
    EXPECT_EQ(av.LoadErrors, r.errors);
    EXPECT_EQ(av.GetRecordCount(), 0);
    EXPECT_EQ(av.NewestMainDate, 0.0);
    TVirusDescr d;
    EXPECT_EQ(av.CheckFile(Facts(10, 1), d), 0);
  }
  // A damaged daily base is damaged even when it is older than the main bases.
  std::string oldDaily = SigBase({Sig("D", 20, 20, 1)}, kTestDate - 1);
  // By its date this base would just be left out, being a day older than the main base. The damage
  // is looked for first, so it is reported all the same, and the load still succeeds because only
  // the daily base is affected.
  oldDaily[kBaseChecksumOffset] ^= 0x01;
  ScopedContainer sc(ytktest::Container({{"main001.ytk", good}, {"daily.ytk", oldDaily}}));
  TAntivirus av(dir.Path());
  EXPECT_TRUE(av.LoadBases());
  EXPECT_EQ(av.LoadErrors, "YTK-001 $YTK1109 daily.ytk $YTK0721");
}

TEST(LoadBases, ABaseFoundDamagedTakesBackItsRecordsAndLaterBasesReadRight) {
  // The damaged base's records are read (only its checksum is wrong) before the damage is
  // known; the bases after it must not inherit any of them, nor their names: the daily base's
  // names share a longer prefix with the damaged base's last name than with the first base's.
  std::vector<TVirusDescr> first, second, daily;
  // The three bases use sizes that do not overlap, 100 to 104, 200 to 239 and 300 to 319, and each
  // record has one size and one sum of its own. A detection therefore points to exactly one
  // record.
  for (uint32_t i = 0; i < 5; ++i) first.push_back(Sig("Alpha." + std::to_string(i), 100 + i, 100 + i, 1000 + i));
  for (uint32_t i = 0; i < 40; ++i)
    second.push_back(Sig("Family.Beta." + std::to_string(i), 200 + i, 200 + i, 2000 + i, 0, 0, 0, 0, static_cast<int32_t>(i + 1)));
  // The script numbers switch between 9 and 0, while those of the damaged base run from 1 to 40. A
  // daily record that took over a value from a withdrawn one would show it in ScriptID.
  for (uint32_t i = 0; i < 20; ++i)
    daily.push_back(Sig("Family.Gamma." + std::to_string(i), 300 + i, 300 + i, 3000 + i, 0, 0, 0, 0, i % 2 ? 9 : 0));
  std::string damaged = SigBase(second, kTestDate, {}, true);
  damaged[kBaseChecksumOffset] ^= 0x01;
  ytktest::TempDir dir;
  ScopedContainer sc(ytktest::Container({{"main001.ytk", SigBase(first, kTestDate, {}, true)},
                                         {"main002.ytk", damaged},
                                         {"daily.ytk", SigBase(daily, kTestDate, {}, true)}}));
  TAntivirus av(dir.Path());
  EXPECT_FALSE(av.LoadBases());
  EXPECT_EQ(av.LoadErrors, "YTK-001 $YTK1109 main002.ytk $YTK0721");
  // 5 records of the first base and 20 of the daily base. The 40 that were read from the damaged
  // base are gone again.
  EXPECT_EQ(av.GetRecordCount(), 25);
  TVirusDescr d;
  for (const std::vector<TVirusDescr>* base : {&first, &daily}) {
    for (const TVirusDescr& r : *base) {
      SCOPED_TRACE(r.Name);
      EXPECT_EQ(av.CheckFile(Facts(static_cast<int32_t>(r.KeyLow), r.Sums[0]), d), 1);
      EXPECT_EQ(av.LastName, r.Name);
      EXPECT_EQ(d.ScriptID, r.ScriptID);
    }
  }
  // Size 200 with sum 2000 is Family.Beta.0, the first record of the damaged base.
  EXPECT_EQ(av.CheckFile(Facts(200, 2000), d), 0) << "the damaged base is not loaded";
}

TEST(LoadBases, NoContainerLoadsNothingButSucceeds) {
  ytktest::TempDir dir;
  // The source reports that there is no container at all, which is not an error: the load succeeds
  // with nothing in it. The source is global, so ResetContainerSource has to run at the end, or
  // later tests would find no container either.
  SetContainerSource([](ByteView*) { return false; });
  TAntivirus av(dir.Path());
  EXPECT_TRUE(av.LoadBases());
  EXPECT_EQ(av.NewestMainDate, 0.0);
  EXPECT_EQ(av.GetRecordCount(), 0);
  ResetContainerSource();
}

TEST(LoadBases, TruncatedBaseKeepsOnlyWhatWasRead) {
  ytktest::TempDir dir;
  std::string body, error;
  // The body is written separately so that PackBase can be given a record count that does not fit
  // it.
  ASSERT_TRUE(WriteSignatureBody({Sig("One", 10, 10, 1), Sig("Two", 20, 20, 1)}, {}, false, body, &error));
  // The header promises 1000 records; the body holds two, and then a record cut short.
  ScopedContainer sc(ytktest::Container({{"main001.ytk", ytktest::PackBase(body + "\x04\x05Thr", 1000)}}));
  TAntivirus av(dir.Path());
  // Running out of data before the promised count is not treated as damage. The two whole records
  // stay, the cut one is dropped, and the count reports what was read, not the 1000 of the header.
  EXPECT_TRUE(av.LoadBases());
  EXPECT_EQ(av.GetRecordCount(), 2);
}

TEST(LoadBases, ScriptsNeuroTextsAndStatistics) {
  ytktest::TempDir dir;
  // The texts are stored compressed, and GetScript and GetNeuroText give them back unpacked.
  // Script 8 is stored as a plain "x" and comes back unchanged, so uncompressed text is accepted
  // too.
  std::string cure, newCure, neuro;
  ASSERT_TRUE(CompressText("begin\r\n  FileDel(AFileName);\r\nend.", &cure));
  ASSERT_TRUE(CompressText("begin end.", &newCure));
  ASSERT_TRUE(CompressText("if Keylogger then Result := 1;", &neuro));
  ScopedContainer sc(ytktest::Container(
      {{"main001.ytk", SigBase({Sig("A", 10, 10, 1, 0, 0, 0, 0, 7), Sig("B", 11, 11, 1)}, kTestDate, {{7, cure}, {8, "x"}})},
       {"daily.ytk", SigBase({Sig("C", 12, 12, 1)}, kTestDate + 12.5 / 24, {{7, newCure}})},
       {"neural.ytk", NeuralBase({{"Keylogger", neuro}, {"keylogger", "second"}})}}));
  TAntivirus av(dir.Path());
  ASSERT_TRUE(av.LoadBases());
  EXPECT_EQ(av.GetScript(7), "begin end.") << "the daily base replaces the main base's script";
  EXPECT_EQ(av.GetScript(8), "x");
  EXPECT_EQ(av.GetScript(0), "");
  EXPECT_EQ(av.GetScript(9), "");
  // The name is looked up without regard to case or to blanks around it. Two entries differ only
  // in case, and the first one in the base answers.
  EXPECT_EQ(av.GetNeuroText("  KEYLOGGER "), "if Keylogger then Result := 1;");
  EXPECT_EQ(av.GetNeuroText("spy"), "");
  EXPECT_EQ(av.GetStatText(), "$YTK0954 - 3, $YTK0493 - 2, $YTK0426 - 2, $YTK0071 01.12.2026 12:30");
  TVirusDescr d;
  EXPECT_EQ(av.CheckFile(Facts(10, 1), d), 1);
  // The record comes from the main base and carries only the script's number. Since the daily base
  // replaced script 7, this detection now leads to the new text, so a cure can be updated without
  // touching its record.
  EXPECT_EQ(d.ScriptID, 7);
  av.Clear();
  EXPECT_EQ(av.GetRecordCount(), 0);
  EXPECT_EQ(av.GetScript(7), "");
}

TEST(Antivirus, UnregisterDllNeverLoadsTheFile) {
  ytktest::TempDir dir;
  TAntivirus av(dir.Path());
  EXPECT_FALSE(av.UnregisterDll(dir.File("detected.dll")));
}

// A base date counts days from 30.12.1899, with the time of day as the fraction: 0.75 is 18:00,
// and 12.5 / 24 is 12:30. Rounding to the minute has to happen before the day is split off,
// because 45351.9999999 lies a hundredth of a second before midnight and must carry over from
// 29.02.2024 to 01.03.2024.
TEST(Antivirus, BaseDateText) {
  EXPECT_EQ(FormatBaseDate(0), "30.12.1899 00:00");
  EXPECT_EQ(FormatBaseDate(36526.75), "01.01.2000 18:00");
  EXPECT_EQ(FormatBaseDate(46357 + 12.5 / 24), "01.12.2026 12:30");
  EXPECT_EQ(FormatBaseDate(45351.9999999), "01.03.2024 00:00") << "rounded to the minute";
  EXPECT_EQ(FormatBaseDate(45351.5), "29.02.2024 12:00");
  EXPECT_EQ(FormatBaseDate(UnixTimeToBaseDate(0)), "01.01.1970 00:00");
}

// ---- End to end ----

std::string DecodedTestFile() {
  std::string x;
  // A missing data file is reported here, and the empty string that follows then fails the size
  // check of the caller.
  EXPECT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "eicar_test_file.xor"), x));
  for (char& c : x) c = static_cast<char>(c ^ 0xA5);  // stored encoded so the tree is never quarantined
  return x;
}

TEST(EndToEnd, SignatureFromASampleDetectsIt) {
  ytktest::TempDir dir;
  std::string sample = dir.File("sample.bin");
  std::string bytes(12345, '\0');
  // The bytes vary with their position, so the windows that are summed do not consist of one
  // repeated value.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + 3);
  ASSERT_TRUE(ytktest::WriteFileBytes(sample, bytes));
  TFileScanner sc;
  ASSERT_TRUE(sc.ScanFile(sample));
  TVirusDescr r;
  std::string error;
  ASSERT_TRUE(MakeSignature(sc.FileInfo, "Test.Sample", &r, &error)) << error;
  ScopedContainer c(ytktest::Container({{"main001.ytk", SigBase({r})}}));
  TAntivirus av(dir.Path());
  ASSERT_TRUE(av.LoadBases());
  // A second scanner reads the file anew, so the match rests on what the file holds and not on
  // facts left in the object the signature was made from.
  TFileScanner again;
  ASSERT_TRUE(again.ScanFile(sample));
  TVirusDescr d;
  EXPECT_EQ(av.CheckFile(again.FileInfo, d), 1);
  EXPECT_EQ(av.LastName, "Test.Sample");
  bytes[3000] ^= 1;  // outside every window: still detected
  ASSERT_TRUE(ytktest::WriteFileBytes(sample, bytes));
  ASSERT_TRUE(again.ScanFile(sample));
  EXPECT_EQ(av.CheckFile(again.FileInfo, d), 1);
  // Byte 3000 stays changed as well, but it is in no window. Only the 10000 sum differs now, and
  // three equal sums of four make a suspicion, not a detection.
  bytes[10050] ^= 1;  // inside the 10000 window: three of four
  ASSERT_TRUE(ytktest::WriteFileBytes(sample, bytes));
  ASSERT_TRUE(again.ScanFile(sample));
  EXPECT_EQ(av.CheckFile(again.FileInfo, d), 2);

  // A record with four zero sums has nothing to compare and could never match, so MakeSignature
  // refuses to build one.
  TYTKFileInfo none;
  none.Size = 10;
  EXPECT_FALSE(MakeSignature(none, "Zero", &r, &error)) << "four zero sums";
}

TEST(EndToEnd, DefaultDatabaseDetectsTheStandardTestFile) {
  std::string db;
  ASSERT_TRUE(ytktest::ReadFileBytes(YTK_DEFAULT_DB, db)) << YTK_DEFAULT_DB;
  ScopedContainer c(db);
  ytktest::TempDir dir;
  TAntivirus av(dir.Path());
  ASSERT_TRUE(av.LoadBases()) << av.LoadErrors;
  EXPECT_GT(av.NewestMainDate, 46000.0) << "dated at build time";
  std::string sample = dir.File("eicar.com");
  ASSERT_TRUE(ytktest::WriteFileBytes(sample, DecodedTestFile()));
  TFileScanner sc;
  ASSERT_TRUE(sc.ScanFile(sample));
  // The length is checked before the verdict, so a test file that was decoded wrongly is not
  // mistaken for a fault in the database.
  EXPECT_EQ(sc.FileInfo.Size, 68);
  TVirusDescr d;
  EXPECT_EQ(av.CheckFile(sc.FileInfo, d), 1);
  EXPECT_EQ(av.LastName, "EICAR-Test-File");
}

}  // namespace
