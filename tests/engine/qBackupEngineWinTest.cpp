// The registry backup engine on the real registry: records of every kind made and undone on a
// scratch tree of HKLM\Software, which the two registry views keep apart, with the value types
// and the view of each record kept, through a backup file on disk.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RegistrySnapshot.h"
#include "TestUtil.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/removal/qBackupEngine.h"

namespace ytk {
namespace {

using ytktest::RegistrySnapshot;
using ytktest::SnapshotDiff;

class BackupEngineWinTest : public ::testing::Test {
 protected:
  BackupEngineWinTest() : leaf("YtkTest-backup-" + std::to_string(GetCurrentProcessId())), key("Software\\" + leaf) {
    CleanUp();
  }
  ~BackupEngineWinTest() override { CleanUp(); }
  void CleanUp() {
    for (REGSAM view : {KEY_WOW64_64KEY, KEY_WOW64_32KEY}) {
      HKEY h = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_ALL_ACCESS | view, &h) == ERROR_SUCCESS) {
        RegDeleteTreeA(h, nullptr);
        RegCloseKey(h);
      }
      RegDeleteKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), view, 0);
    }
  }
  // A tree with a value of every type and two levels of sub-keys, told apart by Tag.
  void Tree(uint32_t view, const std::string& tag) {
    TRegistry r;
    r.ExtraAccess = view;
    r.SetAccess(kKeyAllAccess);
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.OpenKey(key, true));
    r.WriteString("", "default " + tag);
    r.WriteString("sz", "C:\\" + tag + ".exe");
    r.WriteExpandString("expand", "%SystemRoot%\\" + tag);
    r.WriteInteger("dword", -7);
    r.WriteMultiString("multi", "a\0" + tag + std::string("\0", 1));
    r.WriteBinaryData("binary", tag.data(), static_cast<uint32_t>(tag.size()));
    r.WriteRawValue("qword", kRegQword, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    r.WriteRawValue("none", kRegNone, std::string());
    r.WriteRawValue("odd", kRegSz, std::string("no terminator"));
    r.WriteRawValue("big", kRegBinary, std::string(100000, 'b'));
    ASSERT_TRUE(r.OpenKey("\\" + key + "\\Sub\\Deeper", true));
    r.WriteString("at", tag);
    ASSERT_TRUE(r.OpenKey("\\" + key + "\\Empty", true));
  }
  std::vector<std::string> Snap(uint32_t view) { return RegistrySnapshot(kHkeyLocalMachine, key, view); }
  bool Writable() {
    HKEY h = nullptr;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr) !=
        ERROR_SUCCESS)
      return false;
    RegCloseKey(h);
    return true;
  }

  std::string leaf, key;
  ytktest::TempDir tmp;
};

TEST_F(BackupEngineWinTest, EveryKindComesBackInItsOwnViewThroughAFile) {
  if (!Writable()) GTEST_SKIP() << "HKLM\\Software is not writable here";
  Tree(0, "native");
  Tree(kKeyWow64_32Key, "wow32");
  const std::vector<std::string> native = Snap(0), wow = Snap(kKeyWow64_32Key);
  if (native == wow) GTEST_SKIP() << "this registry keeps no separate 32-bit view of HKLM\\Software";

  TQBackupEngine e;
  e.SetBackupID("TSW.12");
  e.BackupKey("HKEY_LOCAL_MACHINE", key, kKeyWow64_32Key);
  e.BackupValue("HKLM", key, "sz", kKeyWow64_32Key);
  e.BackupValue("HKLM", key, "made", kKeyWow64_32Key);
  e.BackupExistingValue("HKLM", key, "expand", kKeyWow64_32Key);
  e.BackupMissingKey("HKLM", key + "\\Created", kKeyWow64_32Key);
  e.SetBackupID("TSW.13");
  e.BackupValue("HKLM", key, "dword");
  const std::string file = tmp.File("tsw.zbk");
  ASSERT_TRUE(SaveBackupFile(e, file));

  // The repairs: in the 32-bit view the tree goes, then comes partly back changed; in the native
  // view one value changes.
  {
    TRegistry r;
    r.ExtraAccess = kKeyWow64_32Key;
    r.SetAccess(kKeyAllAccess);
    r.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(r.DeleteKey(key));
    ASSERT_TRUE(Snap(kKeyWow64_32Key).empty());
    ASSERT_TRUE(r.OpenKey(key + "\\Created\\Below", true));
    ASSERT_TRUE(r.OpenKey("\\" + key, false));
    r.WriteInteger("sz", 1);
    r.WriteString("made", "by a repair");
    TRegistry n;
    n.ExtraAccess = 0;
    n.SetRootKey(kHkeyLocalMachine);
    ASSERT_TRUE(n.OpenKey(key, false));
    n.WriteString("dword", "not a number any more");
  }
  ASSERT_NE(Snap(kKeyWow64_32Key), wow);

  TQBackupEngine loaded;
  ASSERT_TRUE(LoadBackupFile(loaded, file));
  ASSERT_EQ(loaded.Records().size(), e.Records().size());
  loaded.Restore("tsw.12", true);
  EXPECT_EQ(SnapshotDiff(wow, Snap(kKeyWow64_32Key)), "");
  // The other ID's change in the native view is still there, and nothing else of that view moved.
  const std::string nativeDiff = SnapshotDiff(native, Snap(0));
  EXPECT_NE(nativeDiff, "");
  for (const std::string& line : ytk::SplitText(nativeDiff, "\n"))
    EXPECT_TRUE(line.empty() || line.find("| dword |") != std::string::npos) << line;
  EXPECT_FALSE(loaded.HasBackupID("TSW.12"));
  loaded.Restore("TSW.13", true);
  EXPECT_EQ(SnapshotDiff(native, Snap(0)), "");
  EXPECT_EQ(SnapshotDiff(wow, Snap(kKeyWow64_32Key)), "");

  // The types as the registry reports them, not only as our snapshot reads them.
  HKEY h = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &h), ERROR_SUCCESS);
  const std::pair<const char*, DWORD> types[] = {
      {"expand", REG_EXPAND_SZ}, {"qword", REG_QWORD}, {"none", REG_NONE}, {"multi", REG_MULTI_SZ}, {"dword", REG_DWORD}};
  for (const auto& [name, type] : types) {
    DWORD got = 0xdeadbeef;
    EXPECT_EQ(RegQueryValueExA(h, name, nullptr, &got, nullptr, nullptr), ERROR_SUCCESS) << name;
    EXPECT_EQ(got, static_cast<DWORD>(type)) << name;
  }
  RegCloseKey(h);
}

}  // namespace
}  // namespace ytk
