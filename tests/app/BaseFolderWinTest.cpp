// ytk.exe run unattended, out of process, with what its base folder holds: mirror sets and
// bases written by the project's tooling (base_folder_fixture.cmake), a loopback mirror, and a
// program folder that others than the administrators can or cannot change. Where the folder
// must be an administrator's, the runs use the copy of the program that reads it so
// (AdminOwnedFolders.h): Wine keeps no access list.
#include <winsock2.h>
#include <windows.h>
#include <sddl.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdminOwnedFolders.h"
#include "LoopbackHttpServer.h"
#include "ProgramProcess.h"
#include "TestSigningKey.h"
#include "TestUtil.h"
#include "app/startup/uStartParams.h"
#include "core/security/md5.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"
#include "engine/bases/qBaseFormat.h"
#include "engine/bases/qUpdateRecord.h"
#include "engine/unpack/qUnRar.h"

namespace ytk::app {
namespace {

using ytktest::LoopbackServer;
using ytktest::ProgramProcess;

const char kStandardTestFileText[] = "X5O!P%@AP[4\\PZX54(P^)7CC)7}$EICAR-STANDARD-ANTIVIRUS-TEST-FILE!$H+H*";
const char kTestFileFound[] = "\\test.com >>>>> EICAR-Test-File";
const char kSampleFound[] = "\\sample.com >>>>> Test.OnlyInTheNewerUpdate";
// Only the file stage, given on the command line: the profile is one of the things tested.
const std::vector<std::string> kFileStageOnly = {"RootKitDetect=N", "ScanProcess=N", "CheckLSP=N",
                                                 "KeyloggerSearch=N", "ScanSystem=N", "ScanSystemIPU=N"};

std::string FolderFixture(const std::string& name) { return std::string(YTK_BASE_FOLDER_FIXTURE) + "\\" + name; }

std::string WholeFile(const std::string& file) {
  std::string bytes;
  ytktest::ReadFileBytes(file, bytes);
  return bytes;
}

class BaseFolderRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CopyFileA(YTK_EXE_ADMIN_OWNED, program.File("ytk.exe").c_str(), FALSE));
    ASSERT_TRUE(CreateDirectoryA(program.File("BASE").c_str(), nullptr));
    const std::string key = Trim(WholeFile(FolderFixture("mirror.pub")));
    ASSERT_FALSE(key.empty());
    ASSERT_TRUE(WritePrivateProfileStringA("Update", "UpdateKey", key.c_str(), program.File("ytk.ini").c_str()));
    // A program file's name: the scan's default checks the dangerous file types only.
    ASSERT_TRUE(CopyFileA(FolderFixture("sample.bin").c_str(), scanned.File("sample.com").c_str(), FALSE));
    for (const char* set : {"new", "old"})
      for (const char* file : {"ytkupd.zip", "main002.ytk"}) {
        const std::string bytes = WholeFile(FolderFixture(std::string(set) + "\\" + file));
        ASSERT_FALSE(bytes.empty()) << set << "\\" << file;
        server.On(std::string("/") + set + "/" + file, [bytes](const std::string&, SOCKET s) {
          LoopbackServer::Send(s, LoopbackServer::Answer("200 OK", bytes));
        });
      }
  }
  // Runs Script (its body; "LOG" stands for the program folder) with the file stage over the
  // scanned folder and answers the exit code.
  DWORD Run(const std::string& body, const std::vector<std::string>& more = {}) {
    std::string text = body;
    for (size_t at; (at = text.find("LOG\\")) != std::string::npos;) text.replace(at, 4, program.Path());
    const std::string script = program.File("job.pas");
    EXPECT_TRUE(ytktest::WriteFileBytes(script, text));
    std::string cmd = "\"" + program.File("ytk.exe") + "\" LANG=EN";
    std::vector<std::string> params = kFileStageOnly;
    params.push_back("SCAN=" + scanned.Path());
    params.push_back("SCRIPT=" + script);
    params.insert(params.end(), more.begin(), more.end());
    for (const std::string& p : params) cmd += " " + QuoteParam(p);
    ProgramProcess p;
    if (!ytktest::StartProgramProcess(program.File("ytk.exe"), cmd, p)) return ytktest::kProgramStillRuns;
    return p.WaitExit(180000);
  }
  std::string Mirror(const char* set) { return server.Url(std::string("/") + set + "/"); }

  ytktest::TempDir program, scanned;
  LoopbackServer server;
};

// A mirror in another's hands serves an older set, signed with the project's key as every set
// is, after a newer one: it is refused with its reason, and the newer base stays in use.
TEST_F(BaseFolderRunTest, AnOlderSetAfterANewerOneIsRefusedAndItsSampleStillFound) {
  const DWORD rc = Run("begin\r\n"
                       "  if ExecuteAVUpdateEx('" + Mirror("new") + "', 1, '', '', '') then\r\n"
                       "    AddLineToTxtFile('LOG\\marks.txt', 'newer taken');\r\n"
                       "  if not ExecuteAVUpdateEx('" + Mirror("old") + "', 1, '', '', '') then\r\n"
                       "    AddLineToTxtFile('LOG\\marks.txt', 'older refused');\r\n"
                       "  SaveLog('LOG\\update.log');\r\n"
                       "  RunScan;\r\n"
                       "  SaveLog('LOG\\scan.log');\r\n"
                       "  ExitYTK;\r\n"
                       "end.\r\n");
  EXPECT_EQ(rc, 1u);
  EXPECT_EQ(WholeFile(program.File("marks.txt")), "newer taken\r\nolder refused\r\n");
  EXPECT_NE(WholeFile(program.File("update.log"))
                .find("Database update failed: The update is older than the installed one and is not installed: "
                      "serial number 1, installed serial number 2"),
            std::string::npos)
      << WholeFile(program.File("update.log"));
  EXPECT_NE(WholeFile(program.File("scan.log")).find(kSampleFound), std::string::npos) << WholeFile(program.File("scan.log"));
  EXPECT_EQ(WholeFile(program.File("BASE\\main002.ytk")), WholeFile(FolderFixture("new\\main002.ytk")));
}

// One extra base of the folder that cannot be used is named with its reason, and the scan runs
// with the rest: the threats the other bases know are found.
TEST_F(BaseFolderRunTest, OneBaseOfTheFolderThatCannotBeUsedFailsAlone) {
  auto damaged = [](const std::string& file) {
    std::string bytes = WholeFile(FolderFixture(file));
    if (!bytes.empty()) bytes.back() ^= 0x10;
    return bytes;
  };
  const struct {
    const char* name;
    const char* file;
    std::string bytes;
    const char* reason;
  } rows[] = {
      {"a damaged extra signature base", "main003.ytk", damaged("extra.ytk"), "is damaged and is not used"},
      {"a damaged extra known-files base", "signf003.ytk", damaged("known.ytk"), "is damaged and is not used"},
      {"an extra base for a newer program", "main004.ytk", WholeFile(FolderFixture("toonew.ytk")),
       "needs a newer program and is not used"},
  };
  ASSERT_TRUE(ytktest::WriteFileBytes(scanned.File("test.com"), kStandardTestFileText));
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("BASE\\main002.ytk"), WholeFile(FolderFixture("new\\main002.ytk"))));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_FALSE(r.bytes.empty());
    const std::string path = program.File("BASE\\") + r.file;
    ASSERT_TRUE(ytktest::WriteFileBytes(path, r.bytes));
    const DWORD rc = Run("begin\r\n  SaveLog('LOG\\start.log');\r\n  RunScan;\r\n  SaveLog('LOG\\scan.log');\r\n"
                         "  ExitYTK;\r\nend.\r\n");
    DeleteFileA(path.c_str());
    EXPECT_EQ(rc, 1u);
    const std::string log = WholeFile(program.File("start.log")) + WholeFile(program.File("scan.log"));
    EXPECT_NE(log.find(std::string("A base file of the base folder ") + r.reason + ": " + path), std::string::npos) << log;
    EXPECT_EQ(log.find("Database load error"), std::string::npos) << log;
    EXPECT_NE(log.find(kTestFileFound), std::string::npos) << log;
    EXPECT_NE(log.find(kSampleFound), std::string::npos) << log;
  }
}

// Sets Folder's owner and list. Wine keeps neither: it answers the folder's Unix owner as the
// user, with full control, and what Everyone may as the permissions for others, which it sets.
bool SetFolderSecurity(const std::string& folder, const std::string& sddl, SECURITY_INFORMATION what) {
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  PSID owner = nullptr;
  const std::wstring name = NameToWide(folder);
  bool ok = GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) &&
            GetSecurityDescriptorOwner(sd, &owner, &defaulted) &&
            SetNamedSecurityInfoW(const_cast<wchar_t*>(name.c_str()), SE_FILE_OBJECT,
                                  what | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, owner,
                                  nullptr, dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(sd);
  return ok;
}

// Administrators and the system may do anything, and the users Everyone and Users may read,
// or change.
bool SetFolderList(const std::string& folder, bool usersMayWrite) {
  const std::string users = usersMayWrite ? "0x1301bf" : "0x1200a9";
  return SetFolderSecurity(
      folder, "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;" + users + ";;;BU)(A;OICI;" + users + ";;;WD)", 0);
}

// The folder a user unpacked the package into: theirs, with full control for them.
bool SetUsersOwnFolder(const std::string& folder) {
  const std::string user = ytktest::ProcessUserSid();
  return !user.empty() &&
         SetFolderSecurity(folder, "O:" + user + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + user + ")",
                           OWNER_SECURITY_INFORMATION);
}

// An extract base whose RAR library is not the program's own (any bytes are another's).
std::string ForeignExtractBase() {
  std::string body, error;
  if (!WriteCodeLibBody({{"UNRAR", std::string(4096, 'L')}}, body, &error)) return std::string();
  TBaseWriteOptions opt;
  opt.RecordCount = 1;
  return PackBaseFile(body, opt);
}

// What anyone but the administrators could have put beside the program steers nothing when
// they can: the base folder's signatures, its RAR library (even with a record of an update
// signed by the key the planted update settings name), the profile beside the program and the
// update settings with their key go unused, and lines, in their language, say so. The folder
// the user unpacked the package into is one of those: unelevated malware runs as that user.
TEST_F(BaseFolderRunTest, AProgramFolderOthersCanChangeSteersNothing) {
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("BASE\\main002.ytk"), WholeFile(FolderFixture("new\\main002.ytk"))));
  const std::string extract = ForeignExtractBase();
  ASSERT_FALSE(extract.empty());
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("BASE\\extract.ytk"), extract));
  const std::string spool = program.File("profile.spool");
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("ytk.prf"), "SpoolLog=" + spool + "\r\n"));
  // A key of the planter's for the update settings, and the record of an update it signed that
  // lists the extract base: the library would count as installed by a verified update.
  const ytktest::TestSigningKey& planterKey = ytktest::TestSigningKey::Shared();
  ASSERT_TRUE(planterKey.Ok());
  TMD5Digest digest{};
  MD5OfBuffer(extract.data(), extract.size(), digest);
  TUpdateRecord record;
  record.Finished.Text = "<YTK Serial=\"9\"><BASE><FILE Name=\"extract.ytk\" MD5=\"" + MD5DigestToHex(digest) +
                         "\"/></BASE></YTK>";
  record.Finished.Signature = planterKey.Sign(record.Finished.Text);
  const std::string ownKey = Trim(WholeFile(FolderFixture("mirror.pub")));
  const struct {
    const char* name;
    const char* exe;
    bool usersMayWrite;
    bool usersOwn;
    bool planted;  // the planter's key and record
    bool open;
    DWORD code;
  } rows[] = {
      {"administrators only", YTK_EXE_ADMIN_OWNED, false, false, false, false, 1},
      // The update the job asked for is refused: the run says so by its code, not as a clean one.
      {"users may write", YTK_EXE_ADMIN_OWNED, true, false, false, true, 3},
      {"the user's own folder", YTK_EXE, false, true, false, true, 3},
      {"the user's own folder, a planted key and record", YTK_EXE, false, true, true, true, 3},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(CopyFileA(r.exe, program.File("ytk.exe").c_str(), FALSE));
    ASSERT_TRUE(WritePrivateProfileStringA("Update", "UpdateKey",
                                           (r.planted ? planterKey.PublicBase64() : ownKey).c_str(),
                                           program.File("ytk.ini").c_str()));
    DeleteFileA(program.File(std::string("BASE\\") + kUpdateRecordFile).c_str());
    if (r.planted) {
      ASSERT_TRUE(WriteUpdateRecord(program.File("BASE\\"), record));
    }
    ASSERT_TRUE(r.usersOwn ? SetUsersOwnFolder(program.Path()) : SetFolderList(program.Path(), r.usersMayWrite));
    DeleteFileA(spool.c_str());
    DeleteFileA(program.File("marks.txt").c_str());
    const DWORD rc = Run("begin\r\n"
                         "  if ExecuteAVUpdateEx('" + Mirror("new") + "', 1, '', '', '') then\r\n"
                         "    AddLineToTxtFile('LOG\\marks.txt', 'update taken')\r\n"
                         "  else\r\n"
                         "    AddLineToTxtFile('LOG\\marks.txt', 'update refused');\r\n"
                         "  SaveLog('LOG\\start.log');\r\n"
                         "  RunScan;\r\n"
                         "  SaveLog('LOG\\scan.log');\r\n"
                         "  ExitYTK;\r\n"
                         "end.\r\n");
    SetFolderList(program.Path(), false);
    EXPECT_EQ(rc, r.code) << "the sample is known only to the base folder's signatures";
    EXPECT_EQ(GetFileAttributesA(spool.c_str()) != INVALID_FILE_ATTRIBUTES, !r.open) << "the profile's spool file";
    EXPECT_EQ(WholeFile(program.File("marks.txt")), r.open ? "update refused\r\n" : "update taken\r\n");
    const std::string log = WholeFile(program.File("start.log"));
    EXPECT_EQ(log.find("its profile, language settings and update settings are not used") != std::string::npos, r.open)
        << log;
    // The refusal of the library, made while the engine starts, before the language is in.
    EXPECT_NE(log.find(r.open ? "The RAR library of the base folder is not the program's own and the program folder "
                                "can be changed by non-administrators, so it is not used"
                              : "The RAR library of the base folder did not come with a verified update and is not "
                                "used"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("$YTK"), std::string::npos) << log;
    if (r.open) {
      EXPECT_NE(log.find("The program folder can be changed by non-administrators; keep it writable by "
                         "administrators only: " + NormalizePathNoTrailingSlash(program.Path())),
                std::string::npos)
          << log;
      EXPECT_NE(log.find("so its bases are not used and no update is installed into it: " + program.Path()),
                std::string::npos)
          << log;
    }
  }
}

// A plain start from a folder of the user's with a planted profile that would hide the window
// and run a script of the planter's: the window shows, and the script never runs.
TEST_F(BaseFolderRunTest, APlantedProfileInTheUsersOwnFolderNeitherHidesTheWindowNorRunsItsScript) {
  ASSERT_TRUE(CopyFileA(YTK_EXE, program.File("ytk.exe").c_str(), FALSE));
  ASSERT_TRUE(SetUsersOwnFolder(program.Path()));
  const std::string marker = program.File("planted.ran");
  const std::string planted = program.File("planted.pas");
  ASSERT_TRUE(ytktest::WriteFileBytes(planted, "begin\r\n  AddLineToTxtFile('" + marker +
                                                   "', 'the planted script ran');\r\n  ExitYTK;\r\nend.\r\n"));
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("ytk.prf"), "HiddenMode=3\r\nSCRIPT=" + planted + "\r\n"));
  ProgramProcess p;
  ASSERT_TRUE(ytktest::StartProgramProcess(program.File("ytk.exe"), "\"" + program.File("ytk.exe") + "\"", p));
  const bool shown = ytktest::FindProgramMainWindow(p);
  EXPECT_TRUE(shown) << "exit code " << p.WaitExit(0);
  if (shown) {
    PostMessageA(p.window, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_EQ(p.WaitExit(60000), 0u);
  }
  EXPECT_FALSE(ytktest::FileExists(marker));
}

}  // namespace
}  // namespace ytk::app
