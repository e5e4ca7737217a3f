// The script bases: load errors, reloads, the wizard databases and damaged records.
#include "engine/bases/qScriptBases.h"

#include <gtest/gtest.h>

#include "BaseFixtures.h"

namespace ytk {
namespace {

using ytktest::BaseFile;
using ScriptBase = ytktest::ContainerTest;

// Installs script bases, loads them through the base classes and checks the resulting Scripts and
// LoadErrors. ScriptFile serialises records and wraps them with their count and lowest version;
// cases that need another row group pack the body themselves. A later Install changes what the
// next LoadBase of an existing object reads, while its error text carries over from load to load.
// The last case calls the record writers and a reader directly, without files.
std::string ScriptFile(const std::vector<TYTKSysChkScript>& s, double minVersion = 4.0) {
  std::string body;
  EXPECT_TRUE(WriteSysChkScripts(s, body, nullptr));
  return BaseFile(body, static_cast<int32_t>(s.size()), 0, minVersion);
}

TEST_F(ScriptBase, EachClassReadsItsOwnFile) {
  Install({{"syscheck.ytk", ScriptFile({{"check", "begin end."}})},
           {"sysipu.ytk", ScriptFile({{"ipu", "s"}})},
           {"repair.ytk", ScriptFile({{"repair", "s"}})},
           {"scripts.ytk", ScriptFile({{"std", "s"}})},
           {"neurale.ytk", ScriptFile({{"rule", "s"}})}});
  TSystemCheck check(Base());
  TSystemIPU ipu(Base());
  TSystemRepair repair(Base());
  TStdScripts std_(Base());
  TESSystem es(Base());
  struct Row {
    TScriptBase* base;
    const char* name;
  } rows[] = {{&check, "check"}, {&ipu, "ipu"}, {&repair, "repair"}, {&std_, "std"}, {&es, "rule"}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(r.base->LoadBase());
    // The second load must replace the records of the first: appending would leave two scripts
    // instead of one.
    ASSERT_TRUE(r.base->LoadBase());
    ASSERT_EQ(r.base->Scripts.size(), 1u);
    EXPECT_EQ(r.base->Scripts[0].Name, r.name);
    EXPECT_EQ(r.base->LoadErrors, "");
  }
}

TEST_F(ScriptBase, LoadErrorsAccumulateAndAreNeverEmptied) {
  std::string damaged = ScriptFile({{"a", "b"}});
  // XOR with a nonzero value always changes the byte, so the file differs from what was packed
  // whatever its last byte was.
  damaged.back() ^= 0x11;
  Install({{"syscheck.ytk", damaged}, {"sysipu.ytk", ScriptFile({{"a", "b"}}, 4.4)}});
  TSystemCheck check(Base());
  EXPECT_FALSE(check.LoadBase());
  // Failing again adds the same message a second time, joined with a semicolon.
  EXPECT_FALSE(check.LoadBase());
  EXPECT_EQ(check.LoadErrors, "YTK-001 $YTK1109 syscheck.ytk $YTK0721;YTK-001 $YTK1109 syscheck.ytk $YTK0721");
  TSystemIPU ipu(Base());
  EXPECT_FALSE(ipu.LoadBase());
  EXPECT_EQ(ipu.LoadErrors, "YTK-002 $YTK1109 sysipu.ytk $YTK0477");
  EXPECT_TRUE(ipu.Scripts.empty());

  Install({{"syscheck.ytk", ScriptFile({{"a", "b"}})}});
  EXPECT_TRUE(check.LoadBase());
  // The successful load leaves the old text in place, so LoadErrors cannot tell whether the latest
  // load worked; only the return value can.
  EXPECT_EQ(check.LoadErrors.find("YTK-001"), 0u);
  TSystemRepair missing(Base());
  // A missing file fails without adding any text, unlike a damaged or too new one.
  EXPECT_FALSE(missing.LoadBase());
  EXPECT_EQ(missing.LoadErrors, "");
}

TEST_F(ScriptBase, ZeroRecordsLoadAndDamagedRecordsKeepNoEmptyEntries) {
  std::string body;
  ASSERT_TRUE(WriteSysChkScripts({{"a", "b"}}, body, nullptr));
  PutU16(body, 0);  // a second record with an empty name
  PutU16(body, 1);
  body += "x";
  Install({{"scripts.ytk", BaseFile(body, 2)}, {"repair.ytk", BaseFile("", 0)}});
  TStdScripts s(Base());
  EXPECT_FALSE(s.LoadBase());
  // The load answers false, yet the whole record read before the damaged one stays usable.
  EXPECT_EQ(s.Scripts.size(), 1u);
  EXPECT_EQ(s.LoadErrors, "YTK-001 $YTK1109 scripts.ytk $YTK0721");
  TSystemRepair r(Base());
  EXPECT_TRUE(r.LoadBase());
  EXPECT_TRUE(r.Scripts.empty());
}

TEST_F(ScriptBase, BackupScriptsUseTheirOwnRowGroup) {
  std::string body;
  ASSERT_TRUE(WriteSysChkScripts({{"b", "s"}}, body, nullptr));
  TBaseWriteOptions opt;
  opt.RecordCount = 1;
  opt.RowGroup = 3;
  // Both names get identical bytes, so only the row group each class reads with can make one load
  // succeed and the other fail.
  Install({{"backup.ytk", PackBaseFile(body, opt)}, {"neurale.ytk", PackBaseFile(body, opt)}});
  TBackupScripts b(Base());
  EXPECT_TRUE(b.LoadBase());
  TESSystem es(Base());
  EXPECT_FALSE(es.LoadBase());  // group 0 cannot unscramble a group 3 file
}

TEST_F(ScriptBase, WizardDatabaseIsFoundByFileNameAlone) {
  std::string body;
  ASSERT_TRUE(WriteCustomScripts({{7, "n1", "s1"}, {65535, "n2", "s2"}}, body, nullptr));
  TBaseWriteOptions opt;
  opt.RecordCount = 2;
  opt.RowGroup = 4;
  Install({{"tsw.ytk", PackBaseFile(body, opt)}});
  TCustomScripts w;
  for (const char* path : {"tsw.ytk", "C:\\Elsewhere\\tsw.ytk", "..\\..\\tsw.ytk"}) {
    SCOPED_TRACE(path);
    ASSERT_TRUE(w.LoadBase(path));
    ASSERT_EQ(w.Scripts.size(), 2u);
    EXPECT_EQ(w.Scripts[1].Id, 65535);
    EXPECT_EQ(w.Scripts[1].Script, "s2");
  }
  EXPECT_FALSE(w.LoadBase("bt.ytk"));
  // A failed load also drops the two scripts left by the previous successful one.
  EXPECT_TRUE(w.Scripts.empty());
}

TEST(ScriptRecords, WritersRefuseWhatReadersCannotTakeBack) {
  std::string body;
  EXPECT_FALSE(WriteSysChkScripts({{"", "s"}}, body, nullptr));
  // Lengths and ids are stored in 16 bits: 65536 is one more than fits, and 70000 is beyond the
  // largest id, 65535.
  EXPECT_FALSE(WriteSysChkScripts({{"n", std::string(65536, 's')}}, body, nullptr));
  EXPECT_FALSE(WriteCustomScripts({{70000, "n", "s"}}, body, nullptr));
  ASSERT_TRUE(WriteCustomScripts({{1, "n", "s"}}, body, nullptr));
  std::vector<TYTKCustomScript> out;
  // One byte short, the only record is incomplete, so nothing is handed out.
  EXPECT_FALSE(ReadCustomScripts(ByteView(body).Sub(0, body.size() - 1), 1, out));
  EXPECT_TRUE(out.empty());
}

}  // namespace
}  // namespace ytk
