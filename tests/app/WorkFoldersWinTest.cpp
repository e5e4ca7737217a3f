// Where ytk.exe puts what it keeps (unpacked copies, the quarantine store), run out of process:
// a program folder others can change keeps none of it, and a link planted at a work folder of a
// folder only administrators can change is refused with a line, never written through. Wine
// makes no links of its own (CreateSymbolicLink answers TRUE and makes none); a Unix symbolic
// link, which it lists as a reparse point, stands for the junction a user can make.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "ProgramProcess.h"
#include "TestUtil.h"
#include "app/startup/uStartParams.h"
#include "archive/ZipWriter.h"
#include "core/runtime/ByteView.h"
#include "core/files/qFileNames.h"
#include "core/text/qText.h"

namespace ytk::app {
namespace {

const char kWfPlanted[] = "MZ planted by the archive, never to land outside";
const char kWfStagesOff[] = "RootKitDetect=N ScanProcess=N CheckLSP=N KeyloggerSearch=N ScanSystem=N ScanSystemIPU=N";
const char kWfLinkLine[] = "Not written: a part of the work folder is a link (junction or symbolic link)";
const char kWfOwnFolderLine[] = "as the program folder can be changed by others: ";

// The Unix name of a Windows path (Wine's own export), for the Unix tools the link is made with.
std::string WfUnixName(const std::string& path) {
  using TToUnix = char*(CDECL*)(LPCWSTR);
  const auto toUnix =
      reinterpret_cast<TToUnix>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name"));
  if (!toUnix) return std::string();
  char* unix = toUnix(NameToWide(path).c_str());
  if (!unix) return std::string();
  std::string s = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return s;
}

// Runs a Unix tool (Wine starts Unix programs as processes of their own).
bool WfRunUnix(const std::string& tool, const std::string& args) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = tool + " " + args;
  const std::string exe = "Z:" + tool;
  if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) return false;
  WaitForSingleObject(pi.hProcess, 20000);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  return true;
}

// Link, a folder link to Target; true when Wine lists it as a reparse point.
bool WfFolderLink(const std::string& link, const std::string& target) {
  const std::string l = WfUnixName(link), t = WfUnixName(target);
  if (l.empty() || t.empty() || !WfRunUnix("/bin/ln", "-s \"" + t + "\" \"" + l + "\"")) return false;
  // Wine's handle of a Unix process does not wait for its end: the link is waited for (a hang guard).
  DWORD a = INVALID_FILE_ATTRIBUTES;
  for (int i = 0; i < 100 && (a = GetFileAttributesA(link.c_str())) == INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

void WfRemoveLink(const std::string& link) {
  const std::string l = WfUnixName(link);
  if (l.empty() || !WfRunUnix("/bin/rm", "-f \"" + l + "\"")) return;
  for (int i = 0; i < 100 && GetFileAttributesA(link.c_str()) != INVALID_FILE_ATTRIBUTES; ++i) Sleep(50);
}

// Every file below Folder, as paths.
std::vector<std::string> WfFilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file(ec)) files.push_back(it->path().string());
  return files;
}

std::string WfToday() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04u-%02u-%02u", t.wYear, t.wMonth, t.wDay);
  return buf;
}

// The rest of the log line that holds Marker; empty when none does.
std::string WfAfter(const std::string& log, const std::string& marker) {
  const size_t at = log.find(marker);
  if (at == std::string::npos) return std::string();
  const size_t from = at + marker.size();
  return Trim(log.substr(from, log.find_first_of("\r\n", from) - from));
}

size_t WfCount(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Folder's list: the administrators and the system may do anything, Everyone and Users may read,
// or change. Wine keeps no list but answers what Everyone may from the Unix permissions for
// others, which it sets.
bool WfSetFolderList(const std::string& folder, bool usersMayWrite) {
  const std::string users = usersMayWrite ? "0x1301bf" : "0x1200a9";
  const std::string sddl = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;" + users + ";;;BU)(A;OICI;" + users + ";;;WD)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  std::wstring name = NameToWide(folder);
  const bool ok = GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) &&
                  SetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(sd);
  return ok;
}

class WorkFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    archive::ZipWriter zip;
    ASSERT_TRUE(zip.Add("planted.dll", ByteView(std::string(kWfPlanted))));
    ASSERT_TRUE(ytktest::WriteFileBytes(scanned.File("evil2.zip"), zip.Finish()));
    ASSERT_TRUE(ytktest::WriteFileBytes(loose.File("loose.dll"), "MZ a file the script quarantines"));
  }
  void TearDown() override {
    for (const std::string& l : links) WfRemoveLink(l);
    std::error_code ec;
    if (!ownFolder.empty()) std::filesystem::remove_all(ownFolder, ec);
  }
  // Links Name (inside the program folder) to Outside; false where no link can be made.
  bool LinkToOutside(const std::string& name) {
    links.push_back(program.File(name));
    return WfFolderLink(program.File(name), outside.Path());
  }
  // ytk.exe (Exe, copied into the program folder) scans the archive with its items extracted,
  // quarantines the loose file, and saves its log; the log's text.
  std::string Run(const char* exe, const std::string& extra = std::string()) {
    EXPECT_TRUE(CopyFileA(exe, program.File("ytk.exe").c_str(), FALSE));
    const std::string log = program.File("run.log");
    const std::string job = program.File("job.pas");
    EXPECT_TRUE(
        ytktest::WriteFileBytes(job, "begin\r\n  RunScan;\r\n  if QuarantineFile('" + loose.File("loose.dll") +
                                         "', 'test') then AddToLog('QF=stored') else AddToLog('QF=not stored');\r\n"
                                         "  SaveLog('" +
                                         log + "');\r\n  ExitYTK;\r\nend.\r\n"));
    std::string cmd = "\"" + program.File("ytk.exe") + "\" LANG=EN " + kWfStagesOff +
                      " CheckArchives=Y Extract_Archives=Y ScanAllFiles=Y " + QuoteParam("SCAN=" + scanned.Path()) +
                      " " + QuoteParam("SCRIPT=" + job) + (extra.empty() ? "" : " " + QuoteParam(extra));
    ytktest::ProgramProcess p;
    EXPECT_TRUE(ytktest::StartProgramProcess(program.File("ytk.exe"), cmd, p));
    EXPECT_NE(p.WaitExit(120000), ytktest::kProgramStillRuns);
    std::string text;
    EXPECT_TRUE(ytktest::ReadFileBytes(log, text)) << log;
    return text;
  }

  ytktest::TempDir program, outside, scanned, loose;
  std::vector<std::string> links;
  std::string ownFolder;
};

// The user's own folder (Wine's folders read as the user's): links at UNPACKED\ZIP\evil2.zip and
// at Quarantine lead nowhere, as neither is used; the copies go to the program's own folder.
TEST_F(WorkFoldersTest, AnOpenProgramFolderKeepsNoWorkFolderAndNothingLandsOutside) {
  ASSERT_TRUE(CreateDirectoryA(program.File("UNPACKED").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(program.File("UNPACKED\\ZIP").c_str(), nullptr));
  if (!LinkToOutside("UNPACKED\\ZIP\\evil2.zip") || !LinkToOutside("Quarantine"))
    GTEST_SKIP() << "no folder link could be made here";
  const std::string log = Run(YTK_EXE);
  EXPECT_EQ(WfFilesBelow(outside.Path()), std::vector<std::string>{}) << log;
  ownFolder = WfAfter(log, kWfOwnFolderLine);
  ASSERT_FALSE(ownFolder.empty()) << log;
  EXPECT_EQ(ownFolder.find(program.Path()), std::string::npos) << ownFolder;
  std::string copy;
  EXPECT_TRUE(ytktest::ReadFileBytes(ownFolder + "UNPACKED\\ZIP\\evil2.zip\\planted.dll", copy)) << log;
  EXPECT_EQ(copy, kWfPlanted);
  EXPECT_NE(log.find("QF=stored"), std::string::npos) << log;
  std::vector<std::string> stored = WfFilesBelow(ownFolder + "Quarantine");
  EXPECT_EQ(stored.size(), 2u) << log;  // the data file and its side file
}

// An entry planted in the open folder's store (a side file naming the loose file as stored) is
// not read: the file is copied for real, into the program's own store.
TEST_F(WorkFoldersTest, AStoreEntryPlantedInAnOpenProgramFolderIsNotReadBack) {
  const std::string day = program.File("Quarantine\\" + WfToday());
  ASSERT_TRUE(CreateDirectoryA(program.File("Quarantine").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(day.c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytes(
      day + "\\ytk00001.ini", "[InfectedFile]\r\nSrc=" + loose.File("loose.dll") + "\r\nInfected=ytk00001.dta\r\n"));
  const std::string log = Run(YTK_EXE);
  ownFolder = WfAfter(log, kWfOwnFolderLine);
  ASSERT_FALSE(ownFolder.empty()) << log;
  std::string copy;
  EXPECT_TRUE(ytktest::ReadFileBytes(ownFolder + "Quarantine\\" + WfToday() + "\\ytk00001.dta", copy)) << log;
  EXPECT_EQ(copy, "MZ a file the script quarantines");
  EXPECT_EQ(WfFilesBelow(program.File("Quarantine")).size(), 1u);  // the planted side file alone
}

// A folder only administrators can change keeps its work folders; a link planted at one is
// refused in one line naming it, and nothing is written through it.
TEST_F(WorkFoldersTest, ALinkAtAWorkFolderOfAClosedProgramFolderIsRefusedWithALine) {
  ASSERT_TRUE(CreateDirectoryA(program.File("UNPACKED").c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(program.File("UNPACKED\\ZIP").c_str(), nullptr));
  if (!LinkToOutside("UNPACKED\\ZIP\\evil2.zip") || !LinkToOutside("Quarantine"))
    GTEST_SKIP() << "no folder link could be made here";
  const std::string log = Run(YTK_EXE_ADMIN_OWNED);
  EXPECT_EQ(WfFilesBelow(outside.Path()), std::vector<std::string>{}) << log;
  EXPECT_EQ(log.find(kWfOwnFolderLine), std::string::npos) << log;
  EXPECT_NE(log.find("QF=not stored"), std::string::npos) << log;
  EXPECT_EQ(WfCount(log, std::string(kWfLinkLine) + " that could lead anywhere: " + program.File("Quarantine")), 1u)
      << log;
  EXPECT_GE(
      WfCount(log, std::string(kWfLinkLine) + " that could lead anywhere: " + program.File("UNPACKED\\ZIP\\evil2.zip")),
      1u)
      << log;
}

// The stores go to the folder QuarantineBaseFolder names only when the administrators alone can
// change it; else a line names it and they stay with the (closed) program folder.
TEST_F(WorkFoldersTest, QuarantineBaseFolderIsUsedOnlyWhenOnlyAdministratorsCanChangeIt) {
  const std::string refusal = "QuarantineBaseFolder is not used, as non-administrators can change that folder: ";
  for (const bool usersMayWrite : {false, true}) {
    SCOPED_TRACE(usersMayWrite ? "users may write" : "administrators only");
    ytktest::TempDir base;
    ASSERT_TRUE(WfSetFolderList(base.Path(), usersMayWrite));
    const std::string log = Run(YTK_EXE_ADMIN_OWNED, "QuarantineBaseFolder=" + base.Path());
    EXPECT_NE(log.find("QF=stored"), std::string::npos) << log;
    EXPECT_EQ(log.find(refusal + NormalizePathNoTrailingSlash(base.Path())) != std::string::npos, usersMayWrite) << log;
    EXPECT_EQ(WfFilesBelow(base.File("Quarantine")).size(), usersMayWrite ? 0u : 2u) << log;
    EXPECT_EQ(WfFilesBelow(program.File("Quarantine")).size(), usersMayWrite ? 2u : 0u) << log;
    SetFileAttributesA(program.File("Quarantine").c_str(), FILE_ATTRIBUTE_NORMAL);
    std::error_code ec;
    std::filesystem::remove_all(program.File("Quarantine"), ec);
  }
}

}  // namespace
}  // namespace ytk::app
