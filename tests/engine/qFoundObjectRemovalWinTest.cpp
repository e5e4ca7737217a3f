// The removal acts on the object that was found, not on what its name means later: a folder
// swapped for a link after the scan, a file replaced at the same name; the forced delete, the
// restart entry, the quarantine copy and the wipe each refuse with one line, and the found file
// still there under its name goes.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "AdminOwnedSecurity.h"
#include "LinkTestUtil.h"
#include "TestUtil.h"
#include "common/RemovalSettingsTestUtil.h"
#include "core/files/qFileIdentity.h"
#include "core/files/qObjectAccess.h"
#include "core/runtime/qLogSystem.h"
#include "core/security/qNTSecurity.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/qFileReader.h"
#include "engine/qVirFileList.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {
namespace {

using FoLogs = std::vector<std::pair<std::string, int32_t>>;

std::string FoRead(const std::string& path) {
  std::string b;
  return ytktest::ReadFileBytes(path, b) ? b : std::string("<gone>");
}

// The names the system will delete at the next start, as it spells them.
std::vector<std::string> FoScheduled() {
  std::vector<std::string> out;
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager", 0, KEY_READ, &k) !=
      ERROR_SUCCESS)
    return out;
  DWORD type = 0, size = 0;
  std::string buf;
  if (RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
    buf.assign(size, '\0');
    if (RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                         &size) != ERROR_SUCCESS)
      buf.clear();
  }
  RegCloseKey(k);
  for (size_t pos = 0; pos < buf.size();) {
    const size_t end = buf.find('\0', pos);
    if (end == std::string::npos || end == pos) break;
    out.push_back(buf.substr(pos, end - pos));
    pos = end + 1;
  }
  return out;
}

bool FoIsScheduledUnder(const std::string& folder) {
  for (const std::string& s : FoScheduled())
    if (StartsText("\\??\\" + folder, s)) return true;
  return false;
}

// A tree as the scan found it: Work\evil\important.dll, the found file, and Work\victim with a
// file of the same name that no one asked to remove.
class FoundObjectRemovalWin : public ::testing::Test {
 protected:
  FoundObjectRemovalWin() {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    settings.WorkFolderRoot = store_.Path();
    settings.ProgramFolderLower = AnsiLowerCase(program_.Path());
    settings.Today = [] { return WorkFolderDate{2014, 3, 5}; };
    CreateDirectoryA(Path("evil").c_str(), nullptr);
    CreateDirectoryA(Path("victim").c_str(), nullptr);
    found = Path("evil\\important.dll");
    victim = Path("victim\\important.dll");
    ytktest::WriteFileBytes(found, "MZ found");
    ytktest::WriteFileBytes(victim, "MZ precious");
    EXPECT_TRUE(FileIdentityOfN(found, &foundId));
  }
  ~FoundObjectRemovalWin() override {
    if (swapped_) ytktest::RemoveLink(Path("evil"));
    InitLogSystem();  // the log handler points into this fixture
  }
  std::string Path(const std::string& rel) const { return files_.File(rel); }
  // The user's move after the scan: the found folder aside, a link to the victim's in its place.
  bool SwapFolderForLink() {
    if (!MoveFileA(Path("evil").c_str(), Path("evil-aside").c_str())) return false;
    swapped_ = true;
    return ytktest::PlantLink(Path("evil"), Path("victim"), true) && FoRead(found) == "MZ precious";
  }
  std::string StoreFolder() const { return store_.File("Quarantine\\2014-03-05\\"); }

  std::string found, victim;
  TFileIdentity foundId;
  FoLogs logs;
  ytktest::OwnRemovalSettings settings;

 private:
  ytktest::TempDir files_, store_, program_;
  bool swapped_ = false;
};

TEST_F(FoundObjectRemovalWin, AFolderSwappedForALinkAfterTheScanLeavesTheVictim) {
  if (!SwapFolderForLink()) GTEST_SKIP() << "no folder link can be made here";
  const struct {
    const char* what;
    const TFileIdentity* id;
  } rows[] = {{"found by the scan", &foundId}, {"a technician's own name", nullptr}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    logs.clear();
    EXPECT_FALSE(ForceDeleteFile(settings, found, r.id));
    EXPECT_EQ(FoRead(victim), "MZ precious");
    EXPECT_EQ(FoRead(Path("evil-aside\\important.dll")), "MZ found");
    EXPECT_EQ(logs, (FoLogs{{"$YTK7800 " + found + " $YTK7802", kLogWarning}}));
    EXPECT_FALSE(settings.RebootNeeded);
    EXPECT_FALSE(FoIsScheduledUnder(Path(""))) << "no restart entry through the link either";
  }
  // The infected-file deletion: neither copied, nor listed, nor deleted.
  logs.clear();
  settings.CopyDeletedToInfected = true;
  const size_t listed = settings.DeletedFilesList.size();
  EXPECT_FALSE(DeleteInfectedFile(settings, found, "Trojan.Test", 0, false, &foundId));
  settings.CopyDeletedToInfected = false;
  EXPECT_EQ(FoRead(victim), "MZ precious");
  EXPECT_EQ(settings.DeletedFilesList.size(), listed);
  EXPECT_EQ(logs, (FoLogs{{"$YTK7800 " + found + " $YTK7802", kLogWarning}}));
}

TEST_F(FoundObjectRemovalWin, TheFoundFileStillThereUnderItsNameIsDeleted) {
  ASSERT_TRUE(SetFileAttributesA(found.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  EXPECT_TRUE(ForceDeleteFile(settings, found, &foundId));
  EXPECT_EQ(FoRead(found), "<gone>");
  EXPECT_EQ(FoRead(victim), "MZ precious");
  EXPECT_TRUE(logs.empty());
}

TEST_F(FoundObjectRemovalWin, AnotherFileAtTheSameNameIsRefusedByIdentity) {
  ASSERT_TRUE(MoveFileA(found.c_str(), Path("evil\\moved.dll").c_str()));
  ASSERT_TRUE(ytktest::WriteFileBytes(found, "MZ someone else's"));
  EXPECT_FALSE(ForceDeleteFile(settings, found, &foundId));
  EXPECT_EQ(FoRead(found), "MZ someone else's");
  EXPECT_EQ(logs, (FoLogs{{"$YTK7800 " + found + " $YTK7801", kLogWarning}}));
  logs.clear();
  TQuarantineResult q;
  CopyToInfected(settings, found, "$YTK0376", kQuarantineFolderName, &q, &foundId);
  EXPECT_EQ(q.Outcome, TQuarantineOutcome::kNotTheFound);
  EXPECT_EQ(logs, (FoLogs{{"$YTK7804 " + found + " $YTK7801", kLogWarning}}));
}

TEST_F(FoundObjectRemovalWin, TheRestartEntryIsMadeOnlyForANameWithoutALink) {
  if (!SwapFolderForLink()) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_FALSE(DeleteOnReboot(found, &foundId));
  EXPECT_FALSE(DeleteOnReboot(found));
  EXPECT_FALSE(FoIsScheduledUnder(Path("")));
  EXPECT_EQ(logs, (FoLogs{{"$YTK7806 " + found + " $YTK7802", kLogWarning},
                          {"$YTK7806 " + found + " $YTK7802", kLogWarning}}));
}

TEST_F(FoundObjectRemovalWin, TheQuarantineCopyIsNeverReadThroughALink) {
  if (!SwapFolderForLink()) GTEST_SKIP() << "no folder link can be made here";
  for (const TFileIdentity* id :
       {static_cast<const TFileIdentity*>(&foundId), static_cast<const TFileIdentity*>(nullptr)}) {
    logs.clear();
    TQuarantineResult q;
    CopyToInfected(settings, found, "$YTK0376", kQuarantineFolderName, &q, id);
    EXPECT_EQ(q.Outcome, TQuarantineOutcome::kNotTheFound);
    EXPECT_EQ(logs, (FoLogs{{"$YTK7804 " + found + " $YTK7802", kLogWarning}}));
  }
  EXPECT_EQ(GetFileAttributesA(StoreFolder().c_str()), INVALID_FILE_ATTRIBUTES) << "nothing was stored";
  // Quarantine first, then delete: one line, and the caller leaves everything as it is.
  logs.clear();
  EXPECT_FALSE(QuarantineBeforeDeletion(settings, found, &foundId));
  EXPECT_EQ(logs, (FoLogs{{"$YTK7804 " + found + " $YTK7802", kLogWarning}}));
  EXPECT_EQ(FoRead(victim), "MZ precious");
}

TEST_F(FoundObjectRemovalWin, TheFoundFileIsQuarantinedFromItsOwnBytes) {
  TQuarantineResult q;
  CopyToInfected(settings, found, "$YTK0376", kQuarantineFolderName, &q, &foundId);
  ASSERT_EQ(q.Outcome, TQuarantineOutcome::kStored);
  EXPECT_EQ(FoRead(q.DataFile), "MZ found");
}

TEST_F(FoundObjectRemovalWin, TheWipeAndTheAccessResetRefuseALinkOnTheWay) {
  if (!SwapFolderForLink()) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_FALSE(DeleteFileSecure(settings, found, "0D", &foundId));
  EXPECT_FALSE(DeleteFileSecure(settings, found, "R1X"));
  EXPECT_EQ(FoRead(victim), "MZ precious");
  EXPECT_EQ(logs, (FoLogs{{"$YTK7805 " + found + " $YTK7802", kLogWarning},
                          {"$YTK7805 " + found + " $YTK7802", kLogWarning}}));
  TObjectCheck check = TObjectCheck::kSame;
  EXPECT_FALSE(FSResetSecurity(found, &check));
  EXPECT_EQ(check, TObjectCheck::kLinkOnPath);
  std::string saved;
  EXPECT_FALSE(FSResetSecurityKeeping(found, &saved));
}

TEST_F(FoundObjectRemovalWin, TheWipeOfTheFoundFileStillRunsEveryStep) {
  EXPECT_TRUE(DeleteFileSecure(settings, found, "0YD", &foundId));
  EXPECT_EQ(FoRead(found), "<gone>");
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA(Path("evil\\*.*").c_str(), &fd);
  int left = 0;
  if (h != INVALID_HANDLE_VALUE) {
    do left += fd.cFileName[0] != '.';
    while (FindNextFileA(h, &fd));
    FindClose(h);
  }
  EXPECT_EQ(left, 0) << "renamed to a random name, then deleted by it";
  EXPECT_EQ(FoRead(victim), "MZ precious");
}

TEST_F(FoundObjectRemovalWin, ARestoreIsNeverWrittenThroughALinkNorOverAFile) {
  ASSERT_TRUE(CopyFileMasked(found, Path("evil\\masked.dte"), true));
  const std::string stored = Path("evil\\masked.dte");
  TObjectCheck check = TObjectCheck::kSame;
  // Back to a name of its own: made, unmasked.
  EXPECT_TRUE(RestoreFileMasked(stored, Path("evil\\restored.dll"), true, &check));
  EXPECT_EQ(FoRead(Path("evil\\restored.dll")), "MZ found");
  // Never over a file that is there.
  EXPECT_FALSE(RestoreFileMasked(stored, victim, true, &check));
  EXPECT_EQ(check, TObjectCheck::kNotSame);
  EXPECT_EQ(FoRead(victim), "MZ precious");
  if (!SwapFolderForLink()) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_FALSE(RestoreFileMasked(Path("evil-aside\\masked.dte"), Path("evil\\new.dll"), true, &check));
  EXPECT_EQ(check, TObjectCheck::kLinkOnPath);
  EXPECT_EQ(FoRead(Path("victim\\new.dll")), "<gone>") << "nothing made in the link's target";
}

// A second name the user gave a file of someone else's (here the victim's, hidden and system):
// the forced deletion and the infected-file deletion take this name away and leave the object's
// attributes and access list as they were, for they are the victim's too.
TEST_F(FoundObjectRemovalWin, AFileWithAnotherNameLosesOnlyThisName) {
  const DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const struct {
    const char* what;
    bool infected;
  } rows[] = {{"forced deletion", false}, {"infected-file deletion", true}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string alias = Path("evil\\alias.dll");
    ASSERT_TRUE(SetFileAttributesA(victim.c_str(), kept));
    ASSERT_TRUE(CreateHardLinkA(alias.c_str(), victim.c_str(), nullptr));
    EXPECT_TRUE(r.infected ? DeleteInfectedFile(settings, alias, "Trojan.Test", 0, false)
                           : ForceDeleteFile(settings, alias));
    EXPECT_EQ(GetFileAttributesA(alias.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(FoRead(victim), "MZ precious");
    EXPECT_EQ(GetFileAttributesA(victim.c_str()) & kept, kept);
    EXPECT_FALSE(settings.RebootNeeded);
  }
  // The access reset of such a name is refused with its reason.
  const std::string alias = Path("evil\\alias.dll");
  ASSERT_TRUE(CreateHardLinkA(alias.c_str(), victim.c_str(), nullptr));
  TObjectCheck check = TObjectCheck::kSame;
  EXPECT_FALSE(FSResetSecurity(alias, &check));
  EXPECT_EQ(check, TObjectCheck::kSharedName);
  std::string saved;
  EXPECT_FALSE(FSResetSecurityKeeping(alias, &saved));
  SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A junction only administrators could have made, as the system's "C:\Documents and
// Settings": the path through it is the file's own, and the file goes.
TEST_F(FoundObjectRemovalWin, AJunctionOfTheAdministratorsOnTheWayIsFollowed) {
  struct TAdministratorsOwn {
    TSecurityReaderFn saved = ObjectSecurityReader;
    TAdministratorsOwn() { ObjectSecurityReader = ytktest::AdminOwnedSecurityLinksToo; }
    ~TAdministratorsOwn() { ObjectSecurityReader = saved; }
  } administratorsOwn;
  const std::string junction = Path("system");
  if (!ytktest::PlantLink(junction, Path("evil"), true)) GTEST_SKIP() << "no folder link can be made here";
  const std::string through = junction + "\\important.dll";
  TFileIdentity throughId;
  EXPECT_TRUE(FileIdentityOfN(through, &throughId));
  EXPECT_TRUE(ForceDeleteFile(settings, through, &throughId));
  ytktest::RemoveLink(junction);
  EXPECT_EQ(FoRead(found), "<gone>");
  EXPECT_EQ(FoRead(victim), "MZ precious");
  EXPECT_TRUE(logs.empty());
}

TEST(FoundObjectList, KeepsTheIdentityTheScanReadByName) {
  TVirFileList list;
  TFileIdentity id;
  id.Volume = 3;
  id.IndexLow = 99;
  id.Known = true;
  list.Add("C:\\x\\evil.dll", "Trojan", 1, 0);
  EXPECT_EQ(list.FoundIdentity("C:\\x\\evil.dll"), nullptr) << "listed without one";
  list.Add("C:\\x\\evil.dll", "Trojan", 1, 0, &id);
  ASSERT_NE(list.FoundIdentity("c:\\X\\EVIL.DLL"), nullptr);
  EXPECT_TRUE(SameFileIdentity(*list.FoundIdentity("C:\\x\\evil.dll"), id));
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(list.FoundIdentity("C:\\x\\other.dll"), nullptr);
}

TEST(FoundObjectList, TheScanReadsTheIdentityFromItsOwnHandle) {
  ytktest::TempDir dir;
  const std::string f = dir.File("scanned.bin");
  ASSERT_TRUE(ytktest::WriteFileBytes(f, "bytes"));
  std::unique_ptr<TScanFile> opened = OpenScanFile(f, 0);
  ASSERT_TRUE(opened);
  TFileIdentity fromScan, byName;
  ASSERT_TRUE(opened->Identity(&fromScan));
  ASSERT_TRUE(FileIdentityOfN(f, &byName));
  EXPECT_TRUE(SameFileIdentity(fromScan, byName));
}

}  // namespace
}  // namespace ytk
