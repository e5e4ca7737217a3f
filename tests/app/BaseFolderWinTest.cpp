// ytk.exe run unattended, out of process, with what its base folder holds: mirror sets and
// bases written by the project's tooling (base_folder_fixture.cmake), a loopback mirror, and a
// program folder that ordinary users can or cannot change.
#include <winsock2.h>
#include <windows.h>
#include <sddl.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LoopbackHttpServer.h"
#include "ProgramProcess.h"
#include "TestUtil.h"
#include "app/uStartParams.h"
#include "core/qText.h"
#include "engine/bases/qBaseFormat.h"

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
    ASSERT_TRUE(CopyFileA(YTK_EXE, program.File("ytk.exe").c_str(), FALSE));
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

// Sets Folder's list: administrators and the system may do anything, and the users Everyone
// and Users may read, or change. Wine keeps what Everyone may as the folder's permissions for
// others, and reads those back.
bool SetFolderList(const std::string& folder, bool usersMayWrite) {
  const std::string users = usersMayWrite ? "0x1301bf" : "0x1200a9";
  const std::string sddl = "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;" + users + ";;;BU)(A;OICI;" + users + ";;;WD)";
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr)) return false;
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  bool ok = GetSecurityDescriptorDacl(sd, &present, &dacl, &defaulted) &&
            SetNamedSecurityInfoA(const_cast<char*>(folder.c_str()), SE_FILE_OBJECT,
                                  DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                  dacl, nullptr) == ERROR_SUCCESS;
  LocalFree(sd);
  return ok;
}

// What an ordinary user could have put beside the program steers nothing when such a user can:
// the base folder's signatures, the profile beside the program and the update settings go
// unused, and a line says so.
TEST_F(BaseFolderRunTest, AProgramFolderOrdinaryUsersCanChangeSteersNothing) {
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("BASE\\main002.ytk"), WholeFile(FolderFixture("new\\main002.ytk"))));
  const std::string spool = program.File("profile.spool");
  ASSERT_TRUE(ytktest::WriteFileBytes(program.File("ytk.prf"), "SpoolLog=" + spool + "\r\n"));
  const struct {
    const char* name;
    bool open;
    DWORD code;
  } rows[] = {{"administrators only", false, 1}, {"users may write", true, 0}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(SetFolderList(program.Path(), r.open));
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
    if (r.open) {
      EXPECT_NE(log.find("so its bases are not used and no update is installed into it: " + program.Path()),
                std::string::npos)
          << log;
    }
  }
}

}  // namespace
}  // namespace ytk::app
