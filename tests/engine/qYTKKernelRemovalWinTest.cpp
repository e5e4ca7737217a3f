// The removal engine under Wine on temporary trees: quarantine copies and their side files,
// forced deletion of protected and busy files with the system's restart entries, the deletion of
// infected files with their cure scripts, and every step of the secure wipe.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestUtil.h"
#include "TestUtil.h"
#include "common/RemovalSettingsTestUtil.h"
#include "core/files/qFileNames.h"
#include "core/text/qCompressedText.h"
#include "core/files/qFileSearch.h"
#include "core/runtime/qLogSystem.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/bases/qAntivirus.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qFileSignCheck.h"
#include "engine/qAVKernel.h"
#include "engine/report/qReportFileFacts.h"
#include "engine/qUserScriptIntf.h"
#include "engine/removal/qYTKKernel.h"

namespace ytk {
namespace {

using Logs = std::vector<std::pair<std::string, int32_t>>;

std::string Read(const std::string& path) {
  std::string b;
  return ytktest::ReadFileBytes(path, b) ? b : std::string("<unreadable>");
}

bool Exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The names in a folder, sorted; empty when it does not exist.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> out;
  WIN32_FIND_DATAA fd;
  HANDLE h = FindFirstFileA((folder + "*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return out;
  do {
    const std::string n = fd.cFileName;
    if (n != "." && n != "..") out.push_back(n);
  } while (FindNextFileA(h, &fd));
  FindClose(h);
  std::sort(out.begin(), out.end());
  return out;
}

std::string Mask(std::string s) {
  for (char& c : s) c = static_cast<char>(c ^ kQuarantineMask);
  return s;
}

// The side file's keys in their order, and their values.
std::vector<std::pair<std::string, std::string>> Keys(const std::string& side) {
  std::vector<std::pair<std::string, std::string>> out;
  const std::string text = Read(side);
  for (const std::string& line : SplitText(text, "\r\n")) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) out.emplace_back(line.substr(0, eq), line.substr(eq + 1));
  }
  return out;
}

std::string Key(const std::string& side, const std::string& key) { return IniTextValue(Read(side), "InfectedFile", key); }

bool Contains(const Logs& logs, const std::string& text, int32_t level) {
  return std::find(logs.begin(), logs.end(), std::make_pair(text, level)) != logs.end();
}

// Bytes the fake raw copy writes (the file it copies is held locked by the test).
std::string g_rawBytes;
bool FakeRawCopy(const std::string&, const std::string& target) { return ytktest::WriteFileBytes(target, g_rawBytes); }
bool FailingRawCopy(const std::string&, const std::string&) { return false; }

// The settings of the removal chain are the fixture's own; the engine context's objects are
// emptied again.
class RemovalWinTest : public ::testing::Test {
 protected:
  RemovalWinTest() {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
    settings.WorkFolderRoot = root.Path();
    settings.ProgramFolderLower = AnsiLowerCase(program.Path());
    settings.Today = [] { return WorkFolderDate{2014, 3, 5}; };
  }
  ~RemovalWinTest() override {
    Ctx().FileSignCheck = nullptr;
    Ctx().Antivirus = nullptr;
    Ctx().UserScript = nullptr;
    InitLogSystem();  // the log handler points into this fixture
  }

  std::string Store(const std::string& name = kQuarantineFolderName) const {
    return root.Path() + name + "\\2014-03-05\\";
  }
  std::string Put(const std::string& name, const std::string& bytes) {
    const std::string path = files.File(name);
    EXPECT_TRUE(ytktest::WriteFileBytes(path, bytes)) << path;
    return path;
  }

  ytktest::TempDir root, program, files;
  ytktest::OwnRemovalSettings settings;
  Logs logs;
};

const std::string kExe = "MZ\x90\x00\x03\x00 this program cannot be run in a test" + std::string(5000, '\x7f');

// 2013-01-02 03:04:05 UTC.
FILETIME FixedTime() {
  SYSTEMTIME st{2013, 1, 0, 2, 3, 4, 5, 0};
  FILETIME ft;
  SystemTimeToFileTime(&st, &ft);
  return ft;
}

TEST_F(RemovalWinTest, StoredEntryHasVerifiedDataAndItsSideFileKeysInOrder) {
  const std::string src = Put("evil.exe", kExe);
  HANDLE h = CreateFileA(src.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  const FILETIME t = FixedTime();
  ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &t));
  CloseHandle(h);
  ASSERT_TRUE(SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));

  TQuarantineResult r;
  EXPECT_TRUE(CopyToInfected(settings, src, "Trojan.Test", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kStored);
  const std::string data = Store() + "ytk00001.dta", side = Store() + "ytk00001.ini";
  EXPECT_EQ(r.DataFile, data);
  EXPECT_EQ(Read(data), kExe);
  WIN32_FILE_ATTRIBUTE_DATA d{};
  ASSERT_TRUE(GetFileAttributesExA(data.c_str(), GetFileExInfoStandard, &d));
  EXPECT_EQ(CompareFileTime(&d.ftLastWriteTime, &t), 0) << "the data file keeps the source's time";

  const auto keys = Keys(side);
  std::vector<std::string> names;
  for (const auto& k : keys) names.push_back(k.first);
  EXPECT_EQ(names, (std::vector<std::string>{"Src", "Infected", "Virus", "QDate", "Size", "MD5", "FileDate", "YTKVer",
                                             "Attr", "MainAVBase", "Encrypted", "Is64"}));
  const uint64_t ft = (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  const std::map<std::string, std::string> want = {
      {"Src", src},
      {"Infected", "ytk00001.dta"},
      {"Virus", "Trojan.Test"},
      {"Size", std::to_string(kExe.size())},
      {"MD5", GetFileMD5(src)},
      {"FileDate", ReportDateTimeText(LocalDateTimeFromFileTime(ft))},
      {"YTKVer", "4.43"},
      {"Attr", "RsAH"},
      {"MainAVBase", ""},
      {"Encrypted", "0"},
      {"Is64", "1"}};
  for (const auto& [k, v] : keys) {
    if (k == "QDate") {
      EXPECT_EQ(v.size(), 19u) << "DD.MM.YYYY HH:NN:SS: " << v;
    } else {
      EXPECT_EQ(v, want.at(k)) << k;
    }
  }
  EXPECT_EQ(Key(side, "MD5").size(), 32u);
  EXPECT_TRUE(Contains(logs, "$YTK1113 (" + src + ")", kLogInfo));

  // The restore the quarantine viewer makes gives back the exact bytes.
  const std::string back = files.File("restored.exe");
  ASSERT_TRUE(CopyFileMasked(data, back, Key(side, "Encrypted") == "1"));
  EXPECT_EQ(Read(back), kExe);
}

TEST_F(RemovalWinTest, NumbersAreReusedAndTheSameFileIsStoredOncePerDay) {
  const std::string a = Put("a.exe", kExe + "a"), b = Put("b.exe", kExe + "b"), c = Put("c.exe", kExe + "c");
  for (const std::string& f : {a, b, c}) EXPECT_TRUE(CopyToInfected(settings, f, "x", kQuarantineFolderName));
  ASSERT_TRUE(DeleteFileA((Store() + "ytk00002.ini").c_str()));
  ASSERT_TRUE(ytktest::WriteFileBytes(Store() + "ytk00004.dta", "a data file without a side file holds no number"));

  TQuarantineResult r;
  const std::string d = Put("d.exe", kExe + "d");
  EXPECT_TRUE(CopyToInfected(settings, d, "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.DataFile, Store() + "ytk00002.dta");
  EXPECT_EQ(Key(Store() + "ytk00002.ini", "Src"), d);
  EXPECT_EQ(Read(Store() + "ytk00002.dta"), kExe + "d");
  const std::string e = Put("e.exe", kExe + "e");
  EXPECT_TRUE(CopyToInfected(settings, e, "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.DataFile, Store() + "ytk00004.dta");
  EXPECT_EQ(Read(r.DataFile), kExe + "e") << "the stray data file is replaced";

  // The same path in other letter case: found by its side file's Src, not stored again.
  const std::vector<std::string> before = Names(Store());
  EXPECT_TRUE(CopyToInfected(settings, AnsiUpperCase(a), "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kAlreadyStored);
  EXPECT_EQ(r.DataFile, Store() + "ytk00001.dta");
  EXPECT_EQ(Names(Store()), before);
}

TEST_F(RemovalWinTest, FilteredOwnAndTrustedFilesAreNotStored) {
  settings.QuarantineFilterList = {"*.tmp"};
  const std::string filtered = Put("x.tmp", kExe);
  TQuarantineResult r;
  EXPECT_FALSE(CopyToInfected(settings, filtered, "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kFiltered);
  EXPECT_EQ(logs, (Logs{{"[CopyToInfected]: $YTK3736 " + filtered, kLogPlain}}));

  const std::string own = program.File("ytk.exe");
  ASSERT_TRUE(ytktest::WriteFileBytes(own, kExe));
  EXPECT_TRUE(CopyToInfected(settings, AnsiUpperCase(own), "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kOwnFile);

  const std::string known = Put("known.exe", kExe);
  TFileSignCheck check(files.Path());
  check.OnCheckFile = [&](const std::string& name, int32_t& result) {
    if (SameText(name, known)) result = 0;
  };
  Ctx().FileSignCheck = &check;
  EXPECT_TRUE(CopyToInfected(settings, known, "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kTrusted);
  EXPECT_TRUE(Names(Store()).empty());

  const std::string unknown = Put("unknown.exe", kExe);
  EXPECT_TRUE(CopyToInfected(settings, unknown, "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kStored) << "the check answers for its file only";
}

// The known-files base vouches for a program's bytes; while the check runs, the name of the file
// to store is given to a copy of that program. The check reads the file the copy reads, through
// its handle: it vouches for nothing, and the file's own bytes are stored.
TEST_F(RemovalWinTest, TheTrustCheckReadsTheFileTheCopyReads) {
  const std::string program = kExe + " a vouched-for program";
  uint32_t sum = 0;
  for (size_t i = 0; i < program.size(); ++i) sum += static_cast<uint32_t>(i + 1) * static_cast<uint8_t>(program[i]);
  ytktest::ScopedContainer bases(ytktest::Container(
      {{"signf001.ytk", ytktest::PackBase(WriteFileSignBody({{static_cast<uint32_t>(program.size()), sum}}), 1)}}));
  ytktest::TempDir baseFolder;
  TFileSignCheck check(baseFolder.Path());
  ASSERT_TRUE(check.LoadBases()) << check.LoadErrors;
  const std::string bad = Put("bad.exe", kExe + " the bad one");
  bool swapped = false;
  check.OnCheckFile = [&](const std::string& name, int32_t&) {
    if (swapped || !SameText(name, bad)) return;
    swapped = MoveFileA(bad.c_str(), files.File("bad.old").c_str()) && ytktest::WriteFileBytes(bad, program);
  };
  Ctx().FileSignCheck = &check;
  TQuarantineResult r;
  EXPECT_TRUE(CopyToInfected(settings, bad, "x", kQuarantineFolderName, &r));
  ASSERT_TRUE(swapped);
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kStored);
  EXPECT_EQ(Read(r.DataFile), kExe + " the bad one");
  // The vouched-for program itself is passed over as before.
  const std::string good = Put("good.exe", program);
  EXPECT_TRUE(CopyToInfected(settings, good, "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kTrusted);
}

TEST_F(RemovalWinTest, QuarantineFirstLetsAFileGoOnlyWithItsCopyInTheStore) {
  settings.QuarantineFilterList = {"*.tmp"};
  const std::string known = Put("known.exe", kExe + "k");
  TFileSignCheck check(files.Path());
  check.OnCheckFile = [&](const std::string& name, int32_t& result) {
    if (SameText(name, known)) result = 0;
  };
  Ctx().FileSignCheck = &check;
  const std::string stored = Put("stored.exe", kExe + "s");
  struct Row {
    const char* name;
    std::string file;
    bool mayGo;
  } rows[] = {
      {"stored now", stored, true},
      {"stored earlier today", stored, true},
      {"passed over by a filter", Put("x.tmp", kExe), false},
      {"vouched for, so not stored", known, false},
      {"the program's own", program.File("ytk.exe"), false},
      {"missing", files.File("gone.exe"), false},
  };
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("ytk.exe"), kExe));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    logs.clear();
    EXPECT_EQ(QuarantineBeforeDeletion(settings, r.file), r.mayGo);
    EXPECT_EQ(Contains(logs, "$YTK2101 " + r.file, kLogError), !r.mayGo);
  }
  EXPECT_EQ(Names(Store()), (std::vector<std::string>{"ytk00001.dta", "ytk00001.ini"}));
  EXPECT_EQ(Key(Store() + "ytk00001.ini", "Src"), stored);
}

TEST_F(RemovalWinTest, MaskedEntryKeepsTheSourceDigestAndRestoresExactly) {
  settings.EncryptedQR = true;
  const std::string src = Put("evil.exe", kExe);
  TQuarantineResult r;
  ASSERT_TRUE(CopyToInfected(settings, src, "x", kInfectedFolderName, &r));
  const std::string data = Store(kInfectedFolderName) + "ytk00001.dte", side = Store(kInfectedFolderName) + "ytk00001.ini";
  EXPECT_EQ(r.DataFile, data);
  EXPECT_EQ(Read(data), Mask(kExe));
  EXPECT_EQ(Key(side, "MD5"), GetFileMD5(src));
  EXPECT_EQ(Key(side, "EncryptedMD5"), GetFileMD5(data));
  EXPECT_NE(Key(side, "MD5"), Key(side, "EncryptedMD5"));
  EXPECT_EQ(Key(side, "Encrypted"), "1");
  const std::string back = files.File("restored.exe");
  ASSERT_TRUE(CopyFileMasked(data, back, Key(side, "Encrypted") == "1"));
  EXPECT_EQ(Read(back), kExe);
}

TEST_F(RemovalWinTest, OnlyExecutablesWithQrOnlyExeAndNoEmptyLeftover) {
  settings.QrOnlyEXE = true;
  TQuarantineResult r;
  for (const auto& [name, bytes] : {std::pair<std::string, std::string>{"one.exe", "M"}, {"text.exe", "plain text"}}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(CopyToInfected(settings, Put(name, bytes), "x", kQuarantineFolderName, &r));
    EXPECT_EQ(r.Outcome, TQuarantineOutcome::kNotExecutable);
  }
  EXPECT_TRUE(Names(Store()).empty()) << "no data file is made for a refused file";
  EXPECT_TRUE(CopyToInfected(settings, Put("real.exe", kExe), "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kStored);
}

// A handle without sharing, as a running program holds its data file.
class Locked {
 public:
  explicit Locked(const std::string& path)
      : h_(CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)) {}
  ~Locked() {
    if (ok()) CloseHandle(h_);
  }
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE h_;
};

TEST_F(RemovalWinTest, LockedFileTakesTheRawCopyOrIsReportedAsFailed) {
  const std::string src = Put("locked.exe", kExe);
  Locked lock(src);
  ASSERT_TRUE(lock.ok());
  TQuarantineResult r;
  // Wine has no raw volume, so the real raw copy fails there.
  settings.RawCopy = FailingRawCopy;
  EXPECT_TRUE(CopyToInfected(settings, src, "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kFailed);
  EXPECT_TRUE(Contains(logs, "$YTK0663 (" + src + ")", kLogError));
  EXPECT_TRUE(Contains(logs, " $YTK0328", kLogError));
  EXPECT_TRUE(Names(Store()).empty()) << "neither a side file nor a partial data file";

  // A raw copy that comes short is no copy either.
  settings.RawCopy = FakeRawCopy;
  g_rawBytes = kExe.substr(0, 4096);
  EXPECT_TRUE(CopyToInfected(settings, src, "x", kQuarantineFolderName, &r));
  EXPECT_EQ(r.Outcome, TQuarantineOutcome::kFailed);
  EXPECT_TRUE(Names(Store()).empty());

  for (bool masked : {false, true}) {
    SCOPED_TRACE(masked ? "masked" : "plain");
    settings.EncryptedQR = masked;
    logs.clear();
    g_rawBytes = kExe;
    ASSERT_TRUE(CopyToInfected(settings, src, "x", masked ? kInfectedFolderName : kQuarantineFolderName, &r));
    ASSERT_EQ(r.Outcome, TQuarantineOutcome::kStored);
    EXPECT_TRUE(Contains(logs, " $YTK0327", kLogInfo));
    const std::string side = ChangeFileExt(r.DataFile, ".ini");
    EXPECT_EQ(Key(side, "Size"), "0") << "the raw copy's entries say 0";
    EXPECT_EQ(Read(r.DataFile), masked ? Mask(kExe) : kExe);
    const std::string back = files.File(masked ? "back2.exe" : "back1.exe");
    ASSERT_TRUE(CopyFileMasked(r.DataFile, back, Key(side, "Encrypted") == "1"));
    EXPECT_EQ(Read(back), kExe);
    EXPECT_EQ(Names(Store(masked ? kInfectedFolderName : kQuarantineFolderName)),
              (std::vector<std::string>{masked ? "ytk00001.dte" : "ytk00001.dta", "ytk00001.ini"}));
  }
}

// ---- Forced deletion ----

const char kSessionManager[] = "System\\CurrentControlSet\\Control\\Session Manager";

// The restart entries: pairs of (source, target), "" for deletion.
std::vector<std::string> PendingOperations() {
  std::vector<std::string> out;
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_READ, &k) != ERROR_SUCCESS) return out;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && size) {
    std::string buf(size, '\0');
    if (RegQueryValueExA(k, "PendingFileRenameOperations", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()),
                         &size) == ERROR_SUCCESS) {
      buf.resize(size);
      // Pairs: an empty target is a string of its own, so split on single terminators.
      size_t pos = 0;
      while (pos < buf.size()) {
        const size_t end = buf.find('\0', pos);
        out.push_back(buf.substr(pos, end - pos));
        if (end == std::string::npos) break;
        pos = end + 1;
      }
      while (!out.empty() && out.back().empty() && out.size() % 2) out.pop_back();
    }
  }
  RegCloseKey(k);
  return out;
}

// The files scheduled for deletion at restart, as the system spells them.
std::vector<std::string> ScheduledDeletions() {
  const std::vector<std::string> ops = PendingOperations();
  std::vector<std::string> out;
  for (size_t i = 0; i + 1 < ops.size(); i += 2)
    if (ops[i + 1].empty()) out.push_back(ops[i]);
  return out;
}

bool IsScheduled(const std::string& path) {
  for (const std::string& s : ScheduledDeletions())
    if (SameText(s, "\\??\\" + path)) return true;
  return false;
}

// Takes this test's entries out of the value again, so the prefix's next start deletes nothing.
void UnscheduleUnder(const std::string& folder) {
  const std::vector<std::string> ops = PendingOperations();
  std::string kept;
  for (size_t i = 0; i + 1 < ops.size(); i += 2) {
    if (StartsText("\\??\\" + folder, ops[i])) continue;
    kept += ops[i] + '\0' + ops[i + 1] + '\0';
  }
  HKEY k;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &k) != ERROR_SUCCESS) return;
  if (kept.empty()) {
    RegDeleteValueA(k, "PendingFileRenameOperations");
  } else {
    kept += '\0';
    RegSetValueExA(k, "PendingFileRenameOperations", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                   static_cast<DWORD>(kept.size()));
  }
  RegCloseKey(k);
}

class ForceDeleteWinTest : public RemovalWinTest {
 protected:
  ~ForceDeleteWinTest() override { UnscheduleUnder(files.Path()); }
  // A copy of a small library of the tests, loaded: a mapped image, as a running program's own
  // files are. Windows and Wine refuse to delete it but let it be renamed.
  HMODULE LoadCopy(const std::string& path) {
    const std::string self = ytktest::SelfPath();
    const std::string dll = self.substr(0, self.find_last_of("\\/") + 1) + "ytkmapdep.dll";
    if (!CopyFileA(dll.c_str(), path.c_str(), FALSE)) return nullptr;
    return LoadLibraryA(path.c_str());
  }
};

TEST_F(ForceDeleteWinTest, ReadOnlyHiddenAndSystemFilesGoAtTheFirstAttempt) {
  const std::pair<const char*, DWORD> rows[] = {
      {"read-only", FILE_ATTRIBUTE_READONLY},
      {"hidden", FILE_ATTRIBUTE_HIDDEN},
      {"system", FILE_ATTRIBUTE_SYSTEM},
      {"all three", FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}};
  for (const auto& [name, attr] : rows) {
    SCOPED_TRACE(name);
    const std::string f = Put(std::string(name) + ".dll", "x");
    ASSERT_TRUE(SetFileAttributesA(f.c_str(), attr));
    EXPECT_TRUE(ForceDeleteFile(settings, f));
    EXPECT_FALSE(Exists(f));
    EXPECT_FALSE(IsScheduled(f));
  }
  EXPECT_FALSE(settings.RebootNeeded);
}

TEST_F(ForceDeleteWinTest, FileInUseIsMovedAsideAndBothNamesAreScheduled) {
  const std::string dll = files.File("held.dll"), bak = files.File("held.bak");
  HMODULE m = LoadCopy(dll);
  ASSERT_NE(m, nullptr);
  EXPECT_TRUE(ForceDeleteFile(settings, dll));
  FreeLibrary(m);
  EXPECT_FALSE(Exists(dll));
  EXPECT_TRUE(Exists(bak));
  EXPECT_TRUE(IsScheduled(dll));
  EXPECT_TRUE(IsScheduled(bak));
  EXPECT_TRUE(settings.RebootNeeded);
  EXPECT_TRUE(Contains(logs, ">>>$YTK0214 " + dll + " $YTK0514", kLogWarning));
}

TEST_F(ForceDeleteWinTest, ExistingBakNameIsLeftAlone) {
  const std::string dll = files.File("held.dll"), bak = files.File("held.bak");
  ASSERT_TRUE(ytktest::WriteFileBytes(bak, "an older file of that name"));
  HMODULE m = LoadCopy(dll);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(ForceDeleteFile(settings, dll));
  FreeLibrary(m);
  EXPECT_TRUE(Exists(dll));
  EXPECT_EQ(Read(bak), "an older file of that name");
  EXPECT_TRUE(IsScheduled(dll));
  EXPECT_FALSE(IsScheduled(bak));
  EXPECT_TRUE(settings.RebootNeeded);
}

TEST_F(ForceDeleteWinTest, FileOpenWithoutDeleteSharingIsScheduled) {
  const std::string f = Put("open.dat", "still in use");
  HANDLE h = CreateFileA(f.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ForceDeleteFile(settings, f)) << "neither deleted nor renamed while the handle lasts";
  CloseHandle(h);
  EXPECT_EQ(Read(f), "still in use");
  EXPECT_TRUE(IsScheduled(f));
  EXPECT_FALSE(Exists(files.File("open.bak")));
  EXPECT_TRUE(settings.RebootNeeded);
}

TEST_F(ForceDeleteWinTest, AStartupFolderFileInUseIsDeletedFromTheCatalogueAtRestart) {
  const std::string dll = files.File("held.dll"), bak = files.File("held.bak");
  HMODULE m = LoadCopy(dll);
  ASSERT_NE(m, nullptr);
  TParserAR parser("");
  TAutorunManager cat(parser, &DefaultAutorunSystem());
  TAutorunItem item;
  item.ItemType = kAutorunFile;
  item.IsFile = 1;
  item.Root = files.Path();
  item.Key = item.FileName = dll;
  item.CfgParams = ParseAutorunActionText("GetStatus=2|Enable=2|Disable=2|Delete=2");
  EXPECT_TRUE(cat.Delete(item));
  FreeLibrary(m);
  EXPECT_FALSE(Exists(dll));
  EXPECT_TRUE(IsScheduled(dll));
  EXPECT_TRUE(IsScheduled(bak));
  EXPECT_TRUE(settings.RebootNeeded);
}

TEST_F(ForceDeleteWinTest, MissingFileIsNotScheduled) {
  const std::string f = files.File("missing.dll");
  EXPECT_FALSE(ForceDeleteFile(settings, f));
  EXPECT_FALSE(DeleteOnReboot(f));
  EXPECT_FALSE(IsScheduled(f));
  EXPECT_FALSE(settings.RebootNeeded);
}

// The script object's calls, recorded.
class RecordingScript final : public TYtkUserScriptIntf {
 public:
  struct Call {
    std::string FileName, Text;
    bool CheckOnly;
    std::string Name;
  };
  bool ExecuteScriptText(const std::string& fileName, const std::string& text, bool checkOnly,
                         const std::string& name) override {
    Calls.push_back({fileName, text, checkOnly, name});
    return !text.empty();
  }
  std::string OutRes() const override { return {}; }
  void SetQuarantineFolder(const std::string&) override {}
  void SetCommandHandler(THostCommandHandler) override {}
  void SetSetupHandler(TSetupTextHandler) override {}
  bool SendCommandNoResult(int32_t, const std::string&, const std::string&) override { return false; }
  void SetBackupEngine(TQBackupEngine*) override {}
  void DelCLSID(const std::string&) override {}
  std::vector<Call> Calls;
};

class DeleteInfectedWinTest : public ForceDeleteWinTest {
 protected:
  DeleteInfectedWinTest() : av_(base_.Path()) {
    std::string cure;
    EXPECT_TRUE(CompressText("begin FileDel(AFileName); end.", &cure));
    container_ = std::make_unique<ytktest::ScopedContainer>(
        ytktest::Container({{"main001.ytk", ytktest::SigBase({ytktest::Sig("A", 10, 10, 1, 0, 0, 0, 0, 7)},
                                                             ytktest::kTestDate, {{7, cure}})}}));
    EXPECT_TRUE(av_.LoadBases());
    Ctx().Antivirus = &av_;
    Ctx().UserScript = &script;
  }
  RecordingScript script;

 private:
  ytktest::TempDir base_;
  std::unique_ptr<ytktest::ScopedContainer> container_;
  TAntivirus av_;
};

TEST_F(DeleteInfectedWinTest, CureScriptsRunByTheirCodeWithTheFileName) {
  struct Row {
    const char* name;
    int32_t id;
    bool runs;
    const char* text;
  } rows[] = {{"no script", 0, false, ""},
              {"heuristic finding", -1, false, ""},
              {"the record's script", 7, true, "begin FileDel(AFileName); end."},
              {"a code no script has", 99, true, ""}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    script.Calls.clear();
    const std::string f = Put("cure.dll", "x");
    EXPECT_TRUE(DeleteInfectedFile(settings, f, "Trojan.A", r.id, false));
    EXPECT_FALSE(Exists(f));
    ASSERT_EQ(script.Calls.size(), r.runs ? 1u : 0u);
    if (r.runs) {
      EXPECT_EQ(script.Calls[0].FileName, f);
      EXPECT_EQ(script.Calls[0].Text, r.text);
      EXPECT_FALSE(script.Calls[0].CheckOnly);
      EXPECT_EQ(script.Calls[0].Name, "");
    }
  }
  EXPECT_EQ(settings.DeletedFilesList, (std::vector<std::string>{files.File("cure.dll")}))
      << "one entry, any letter case";
  const std::string again = Put("CURE.DLL", "x");
  EXPECT_TRUE(DeleteInfectedFile(settings, AnsiUpperCase(again), "Trojan.A", 0, true));
  EXPECT_EQ(settings.DeletedFilesList.size(), 1u);
}

TEST_F(DeleteInfectedWinTest, InfectedStoreCopyComesFirstWithTheOriginalAttributes) {
  settings.CopyDeletedToInfected = true;
  const std::string f = Put("evil.dll", kExe);
  // Wine shows every file as archived; the other three are what a reset before the copy loses.
  ASSERT_TRUE(SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                                FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_TRUE(DeleteInfectedFile(settings, f, "Trojan.A", 0, false));
  EXPECT_FALSE(Exists(f));
  const std::string side = Store(kInfectedFolderName) + "ytk00001.ini";
  EXPECT_EQ(Key(side, "Attr"), "RSAH");
  EXPECT_EQ(Key(side, "Virus"), "Trojan.A");
  EXPECT_EQ(Read(Store(kInfectedFolderName) + "ytk00001.dta"), kExe);
}

TEST_F(DeleteInfectedWinTest, NothingIsDeletedWhenItsCopyCannotBeMade) {
  settings.CopyDeletedToInfected = true;
  settings.RawCopy = FailingRawCopy;
  const std::string f = Put("locked.dll", kExe);
  {
    Locked lock(f);
    ASSERT_TRUE(lock.ok());
    EXPECT_FALSE(DeleteInfectedFile(settings, f, "Trojan.A", 7, false));
  }
  EXPECT_EQ(Read(f), kExe);
  EXPECT_TRUE(script.Calls.empty());
  EXPECT_TRUE(settings.DeletedFilesList.empty()) << "the registry clean-up leaves a kept file's references alone";
  EXPECT_FALSE(IsScheduled(f));
  EXPECT_TRUE(Names(Store(kInfectedFolderName)).empty());
}

// ---- Secure wipe ----

uint64_t VolumeCluster(const std::string& path) {
  DWORD spc = 0, bps = 0, f = 0, t = 0;
  return GetDiskFreeSpaceA(path.substr(0, 3).c_str(), &spc, &bps, &f, &t) ? ClampWipeCluster(uint64_t{spc} * bps)
                                                                          : 1024;
}

TEST_F(RemovalWinTest, WipeStepsOnATemporaryFile) {
  const std::string ten = "0123456789";
  std::string high;
  for (int i = 0; i < 256; ++i) high.push_back(static_cast<char>(i));
  auto inverted = [](std::string s) {
    for (char& c : s) c = static_cast<char>(~c);
    return s;
  };
  auto lowSevenInverted = [](std::string s) {
    for (char& c : s)
      if (static_cast<uint8_t>(c) >= 0x80) c = static_cast<char>(c ^ 0x7F);
    return s;
  };
  const uint64_t cluster = VolumeCluster(files.Path());
  // The next cluster boundary above the size: a file on a boundary gains a whole cluster.
  auto nextBoundary = [cluster](uint64_t size) { return (size / cluster + 1) * cluster; };

  struct Row {
    const char* command;
    std::string content;
    bool result;
    bool exists;
    std::string after;  // when it exists
  };
  const std::vector<Row> rows = {
      {"0", ten, true, true, std::string(10, '\x00')},
      {"1", ten, true, true, std::string(10, '\xFF')},
      {"5", ten, true, true, std::string(10, '\x55')},
      {"6", ten, true, true, std::string(10, '\xAA')},
      {"r 0", ten, true, true, std::string(10, '\x00')},
      {"r 0 x", ten, true, false, ""},
      {"B(41,42,43)", ten, true, true, "ABCABCABCA"},
      {"b(1ff)", ten, true, true, std::string(10, '\xFF')},
      {"B(ZZ)", ten, true, true, std::string(10, '\x00')},
      {"B()", ten, true, true, ten},
      {"0B41", ten, false, true, std::string(10, '\x00')},
      {"0B(41", ten, false, true, std::string(10, '\x00')},
      {"N", high, true, true, inverted(high)},
      {"NN", high, true, true, high},
      {"K", high, true, true, lowSevenInverted(high)},
      {"T", ten, true, true, ""},
      {"C", ten, true, true, ""},
      {"XC", ten, true, true, ""},
      {"D", ten, true, false, ""},
      {"X", ten, true, false, ""},
      {"DE", ten, false, false, ""},
      {"DE0", ten, false, false, ""},
      {"E0", ten, true, true, std::string(10, '\x00')},
      {"Q7", ten, true, true, ten},
      {"FSP", ten, true, true, ten},
      {"", ten, true, false, ""},
      {"   ", ten, true, false, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string("\"") + r.command + "\"");
    ytktest::TempDir dir;
    const std::string f = dir.File("victim.bin");
    ASSERT_TRUE(ytktest::WriteFileBytes(f, r.content));
    EXPECT_EQ(DeleteFileSecure(settings, f, r.command), r.result);
    EXPECT_EQ(Exists(f), r.exists);
    if (r.exists) {
      EXPECT_EQ(Read(f), r.after);
    }
    EXPECT_EQ(Names(dir.Path()).size(), r.exists ? 1u : 0u) << "nothing else left behind";
  }

  // Random bytes: the size is kept, no 0xFF is drawn, and the content is gone.
  {
    ytktest::TempDir dir;
    const std::string f = dir.File("victim.bin"), content(100000, 'x');
    ASSERT_TRUE(ytktest::WriteFileBytes(f, content));
    ASSERT_TRUE(DeleteFileSecure(settings, f, "R"));
    const std::string after = Read(f);
    EXPECT_EQ(after.size(), content.size());
    EXPECT_EQ(after.find('\xFF'), std::string::npos);
    EXPECT_LT(std::count(after.begin(), after.end(), 'x'), 1000);
  }

  // Cluster steps: sizes from the volume's cluster.
  for (const auto& [size, command] : {std::pair<uint64_t, const char*>{5000, "A"}, {cluster * 2, "A"}, {1000, "Z"}}) {
    SCOPED_TRACE(std::string(command) + " " + std::to_string(size));
    ytktest::TempDir dir;
    const std::string f = dir.File("victim.bin");
    const std::string content(static_cast<size_t>(size), 'x');
    ASSERT_TRUE(ytktest::WriteFileBytes(f, content));
    ASSERT_TRUE(DeleteFileSecure(settings, f, command));
    const std::string after = Read(f);
    if (std::string(command) == "A") {
      EXPECT_EQ(after.size(), nextBoundary(size));
      EXPECT_EQ(after.substr(0, content.size()), content);
    } else {
      EXPECT_EQ(after.size(), nextBoundary(size) - 1) << "ends one byte short of the boundary";
      EXPECT_EQ(after.substr(0, 999), content.substr(0, 999));
      EXPECT_EQ(after.substr(999), std::string(after.size() - 999, '\0'));
    }
  }
}

TEST_F(RemovalWinTest, WipeRenameActsOnTheNewName) {
  const struct {
    const char* command;
    bool leftOver;
    std::string content;
  } rows[] = {{"Y", true, "0123456789"}, {"Y0", true, std::string(10, '\0')}, {"YD", false, ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    ytktest::TempDir dir;
    const std::string f = dir.File("victim.bin");
    ASSERT_TRUE(ytktest::WriteFileBytes(f, "0123456789"));
    EXPECT_TRUE(DeleteFileSecure(settings, f, r.command));
    EXPECT_FALSE(Exists(f));
    const std::vector<std::string> names = Names(dir.Path());
    ASSERT_EQ(names.size(), r.leftOver ? 1u : 0u);
    if (!r.leftOver) continue;
    const std::string& n = names[0];
    EXPECT_EQ(n.size(), 34u) << n;
    EXPECT_EQ(n.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVW."), std::string::npos) << n;
    EXPECT_EQ(n[30], '.');
    EXPECT_EQ(Read(dir.File(n)), r.content);
  }
}

TEST_F(RemovalWinTest, WipeThroughAHardLinkLeavesTheVictimIntact) {
  const std::string victim = Put("victim.bin", "precious data");
  const std::string hard = files.File("hard.bin");
  ASSERT_TRUE(CreateHardLinkA(hard.c_str(), victim.c_str(), nullptr));
  EXPECT_TRUE(DeleteFileSecure(settings, hard, "R0NZAX"));
  EXPECT_FALSE(Exists(hard)) << "the link's own name is deleted";
  EXPECT_EQ(Read(victim), "precious data");
  EXPECT_TRUE(Contains(logs, "$YTK3739 " + hard, kLogWarning));
}

TEST_F(RemovalWinTest, WipeThroughASymbolicLinkLeavesTheVictimIntact) {
  const std::string victim = Put("victim.bin", "precious data");
  const std::string sym = files.File("sym.bin");
  const BOOL made = CreateSymbolicLinkA(sym.c_str(), victim.c_str(), 0);
  const DWORD attr = GetFileAttributesA(sym.c_str());
  if (!made || attr == INVALID_FILE_ATTRIBUTES || !(attr & FILE_ATTRIBUTE_REPARSE_POINT))
    GTEST_SKIP() << "no symbolic link to test with (Wine 8 answers TRUE and makes none)";
  EXPECT_TRUE(DeleteFileSecure(settings, sym, "R0X"));
  EXPECT_FALSE(Exists(sym));
  EXPECT_EQ(Read(victim), "precious data");
}

}  // namespace
}  // namespace ytk
