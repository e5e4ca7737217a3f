// The file and quarantine-search functions on temporary trees: queries, copies that never
// overwrite, deletion by masks with its folder clean-up, version items of a built executable,
// and the quarantine search by masks, dates and copyright.
#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "LinkTestUtil.h"
#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/files/qObjectAccess.h"
#include "core/text/qText.h"
#include "engine/qAVKernel.h"
#include "engine/removal/qYTKKernelDelete.h"

namespace ytktest {
namespace {

class ScriptFilesWinTest : public ScriptWorkFolderTest {
 protected:
  void Write(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(dir + "\\" + rel).parent_path());
    WriteFileBytes(dir + "\\" + rel, bytes);
  }
  bool Exists(const std::string& rel) { return GetFileAttributesA((dir + "\\" + rel).c_str()) != INVALID_FILE_ATTRIBUTES; }
  static FILETIME Day(int y, int m, int d) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(m);
    st.wDay = static_cast<WORD>(d);
    st.wHour = 12;
    FILETIME local, utc;
    SystemTimeToFileTime(&st, &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
  }
  void SetTimes(const std::string& rel, FILETIME created, FILETIME changed) {
    HANDLE h = CreateFileA((dir + "\\" + rel).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, &created, nullptr, &changed);
    CloseHandle(h);
  }
  std::string Q(const std::string& rel) { return "'" + dir + "\\" + rel + "'"; }

};

TEST_F(ScriptFilesWinTest, QueriesOfFilesAndFolders) {
  Write("a.bin", "abc");
  Write("b.bin", "12345");
  CreateDirectoryA((dir + "\\empty").c_str(), nullptr);
  EXPECT_EQ(Out("OutRes := IntToStr(GetAttr(" + Q("none") + ")) + ',' + IntToStr(GetFileSize(" + Q("none") +
                ")) + ',' + IntToStr(GetFileSize(" + Q("a*.bin") + ")) + ',' + IntToStr(GetFileSize(" + Q("b.bin") + "))"),
            "4294967295,-1,3,5");
  EXPECT_EQ(Out("OutRes := BoolToStr(FileExists(" + Q("a.bin") + "), true) + BoolToStr(FileExists(" + Q("empty") +
                "), true) + BoolToStr(FileExistsMask(" + Q("?.bin") + "), true) + BoolToStr(FileExistsMask(" +
                Q("*.zzz") + "), true) + BoolToStr(DirectoryExists(" + Q("empty") + "), true) + BoolToStr(FolderIsEmpty(" +
                Q("empty") + "), true) + BoolToStr(FolderIsEmpty(" + Q("") + "), true) + BoolToStr(FolderIsEmpty(" +
                Q("gone") + "), true)"),
            "TrueFalseTrueFalseTrueTrueFalseTrue");
  // Any directory entry counts: an empty folder's "*" finds the folder's own entry, a missing
  // folder's finds nothing.
  EXPECT_EQ(Out("OutRes := BoolToStr(FileExistsMask(" + Q("empty\\*") + "), true) + BoolToStr(FileExistsMask(" +
                Q("gone\\*") + "), true)"),
            "TrueFalse");
  EXPECT_EQ(Out("OutRes := CalkFileMD5(" + Q("a.bin") + ") + ',' + CalkFileSHA1(" + Q("a.bin") + ") + ',' + CalkFileMD5(" +
                Q("none") + ") + ',' + CalkFileSHA1(" + Q("none") + ")"),
            "900150983CD24FB0D6963F7D28E17F72,A9993E364706816ABA3E25717850C26C9CD0D89D,,X");
  EXPECT_EQ(Out("OutRes := ExtractFileName('C:\\a\\b.txt') + '|' + ExtractFilePath('C:\\a\\b.txt') + '|' + "
                "ExtractFileExt('C:\\a.b\\c') + '|' + ExtractFileExt('x.tar.gz') + '|' + NormalDir('C:/a//b') + '|' + "
                "NormalFileName('\"C:\\Program Files\\x.exe\" /s')"),
            "b.txt|C:\\a\\||.gz|C:\\a\\b\\|C:\\Program Files\\x.exe");
  const std::string disk = Out("OutRes := GetSystemDisk + ':' + IntToStr(GetDriveType(GetSystemDisk + ':\\'))");
  EXPECT_EQ(disk.size(), 3u) << disk;
  EXPECT_EQ(disk.substr(1), ":" + std::to_string(DRIVE_FIXED));
}

TEST_F(ScriptFilesWinTest, VersionItemsOfABuiltExecutable) {
  const std::string exe = ytktest::DataFile(YTK_TEST_DATA, "..\\..\\engine\\data\\verfix.exe");
  const std::string plain = ytktest::DataFile(YTK_TEST_DATA, "..\\..\\engine\\data\\plain.dll");
  const char* const want[] = {"",         "Fixture & <Sons> \"Ltd\"", "Version fixture", "4.43.2.1017", "",
                              "(c) nobody", "4.43.0.0",               "Ytk 'test' product", "262187.132089",
                              "262187.0",   "262187",                  ""};
  for (int type = 0; type <= 11; ++type)
    EXPECT_EQ(Out("OutRes := GetFileVersion('" + exe + "', " + std::to_string(type) + ")"), want[type]) << type;
  EXPECT_EQ(Out("OutRes := GetFileVersion('" + plain + "', 1) + '|' + GetFileVersion('" + plain + "', 10)"), "|0");
}

TEST_F(ScriptFilesWinTest, CopyNeverOverwritesAndRenameMoves) {
  Write("from.txt", "new");
  Write("to.txt", "old");
  EXPECT_EQ(Out("OutRes := BoolToStr(CopyFile(" + Q("from.txt") + ", " + Q("to.txt") + "), true) + BoolToStr(CopyFile(" +
                Q("from.txt") + ", " + Q("copy.txt") + "), true) + BoolToStr(RenameFile(" + Q("copy.txt") + ", " +
                Q("moved.txt") + "), true) + BoolToStr(RenameFile(" + Q("none") + ", " + Q("x") + "), true)"),
            "FalseTrueTrueFalse");
  EXPECT_EQ(FileText(dir + "\\to.txt"), "old");
  EXPECT_EQ(FileText(dir + "\\moved.txt"), "new");
  EXPECT_FALSE(Exists("copy.txt"));
  EXPECT_EQ(LinesWith(log, "$YTK0357:" + dir + "\\from.txt->" + dir + "\\to.txt"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK0704:" + dir + "\\copy.txt->" + dir + "\\moved.txt"), 1);
}

TEST_F(ScriptFilesWinTest, DeleteFileAndFolders) {
  Write("del.txt", "x");
  // A device prefix makes the normalised name differ from the expanded one: both go to the list.
  const std::string slashed = "\\??\\" + dir + "\\del.txt";
  EXPECT_EQ(Program("var L : TStringList; begin L := TStringList.Create;\n"
                    "OutRes := BoolToStr(DeleteFile('" + slashed + "', '3264'), true) + BoolToStr(DeleteFile(" +
                    Q("none") + "), true);\n"
                    "SysCleanGetFilesList(L); OutRes := OutRes + '|' + L.CommaText;\n"
                    "CreateDirectory(" + Q("d1\\d2\\d3") + ");\n"
                    "if DirectoryExists(" + Q("d1\\d2\\d3") + ") then OutRes := OutRes + '|made';\n"
                    "DeleteDirectory(" + Q("d1\\d2\\d3") + ", 'w'); DeleteDirectory(" + Q("d1") + ");\n"
                    "if SearchFolders(" + Q("d1\\d2") + ", '*', L, false, false) = 0 then OutRes := OutRes + '|gone';\n"
                    "L.Free end."),
            "TrueFalse|" + slashed + "," + dir + "\\del.txt," + dir + "\\none|made|gone");
  EXPECT_FALSE(Exists("del.txt"));
  EXPECT_TRUE(Exists("d1"));  // not empty: it still holds d2
}

TEST_F(ScriptFilesWinTest, SearchFilesAndFoldersOneLevel) {
  Write("s\\a.txt", "1");
  Write("s\\b.log", "2");
  Write("s\\sub\\c.txt", "3");
  EXPECT_EQ(Program("var L : TStringList; n : integer; begin L := TStringList.Create; L.Sorted := true; L.Add('kept');\n"
                    "n := SearchFiles(" + Q("s") + ", '*.*', L, false, true); OutRes := IntToStr(n) + ':' + L.CommaText;\n"
                    "n := SearchFiles(" + Q("s") + ", '*.txt', L, true, false); OutRes := OutRes + '|' + IntToStr(n) + ':' + L.CommaText;\n"
                    "n := SearchFolders(" + Q("s") + ", '*', L, false, false); OutRes := OutRes + '|' + IntToStr(n) + ':' + L.CommaText;\n"
                    "OutRes := OutRes + '|' + IntToStr(SearchFiles(" + Q("s") + ", '*', nil, true, true));\n"
                    "L.Free end."),
            "2:a.txt,b.log,kept|1:" + dir + "\\s\\a.txt|1:sub|0");
}

TEST_F(ScriptFilesWinTest, DeleteFileMaskEmptiesSubfoldersButKeepsTheTop) {
  for (const char* f : {"t\\a.tmp", "t\\b.TMP", "t\\keep.txt", "t\\sub\\a.tmp", "t\\sub\\deeper\\b.tmp",
                        "t\\sub2\\keep.txt", "t\\sub2\\a.tmp"})
    Write(f, "x");
  EXPECT_EQ(Out("OutRes := BoolToStr(DeleteFileMask(" + Q("t") + ", '  ', true), true)"), "False");
  EXPECT_TRUE(Exists("t\\a.tmp"));
  EXPECT_EQ(Out("OutRes := BoolToStr(DeleteFileMask(" + Q("t") + ", 'a.tmp; b.tmp', true), true)"), "True");
  for (const char* gone : {"t\\a.tmp", "t\\b.TMP", "t\\sub", "t\\sub2\\a.tmp"}) EXPECT_FALSE(Exists(gone)) << gone;
  for (const char* kept : {"t", "t\\keep.txt", "t\\sub2\\keep.txt"}) EXPECT_TRUE(Exists(kept)) << kept;
  EXPECT_EQ(script.DeletedFiles.size(), 5u);
  EXPECT_EQ(LinesWith(log, "$YTK1081:" + dir + "\\t\\ a.tmp; b.tmp"), 1);
  // Without recursion only the top level.
  Write("t\\x.tmp", "x");
  Write("t\\sub2\\x.tmp", "x");
  EXPECT_TRUE(Run("begin DeleteFileMask(" + Q("t") + ", '*.tmp', false) end."));
  EXPECT_FALSE(Exists("t\\x.tmp"));
  EXPECT_TRUE(Exists("t\\sub2\\x.tmp"));
}

TEST_F(ScriptFilesWinTest, DeleteFileMaskDoesNotEnterLinkedFolders) {
  Write("outside\\a.tmp", "x");
  Write("t\\a.tmp", "x");
  const std::string link = dir + "\\t\\link";
  if (!CreateSymbolicLinkA(link.c_str(), (dir + "\\outside").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) {
    GTEST_SKIP() << "no directory links here: CreateSymbolicLinkA error " << GetLastError();
  }
  EXPECT_TRUE(Run("begin DeleteFileMask(" + Q("t") + ", 'a.tmp', true) end."));
  EXPECT_FALSE(Exists("t\\a.tmp"));
  EXPECT_TRUE(Exists("outside\\a.tmp"));
}

// The walk of DeleteFileMask holds each folder it empties: the user's swap of that folder for a
// link while its files go makes the walk take away the folder it emptied, never what the link
// leads to.
class SwappingRemoval final : public ytk::IRemovalFileSystem {
 public:
  SwappingRemoval(std::string file, std::function<void()> swap) : file_(std::move(file)), swap_(std::move(swap)) {}
  ytk::TObjectCheck Hold(const std::string& name, const ytk::TFileIdentity* found) override {
    return real_.Hold(name, found);
  }
  bool Exists(const std::string& name) override { return real_.Exists(name); }
  bool SetAttributes(const std::string& name, uint32_t attributes) override {
    return real_.SetAttributes(name, attributes);
  }
  bool Delete(const std::string& name) override {
    const bool gone = real_.Delete(name);
    if (gone && ytk::SameText(name, file_)) swap_();
    return gone;
  }
  bool ResetSecurity(const std::string& name, std::string* saved) override { return real_.ResetSecurity(name, saved); }
  bool RestoreSecurity(const std::string& name, const std::string& saved) override {
    return real_.RestoreSecurity(name, saved);
  }
  bool Rename(const std::string& from, const std::string& to) override { return real_.Rename(from, to); }
  bool ScheduleDelete(const std::string& name) override { return real_.ScheduleDelete(name); }

 private:
  ytk::IRemovalFileSystem& real_ = ytk::Win32RemovalFileSystem();
  std::string file_;
  std::function<void()> swap_;
};

TEST_F(ScriptFilesWinTest, DeleteFileMaskRemovesTheFolderItEmptiedNotOneSwappedIn) {
  Write("t\\sub\\a.tmp", "x");
  ASSERT_TRUE(CreateDirectoryA((dir + "\\victim").c_str(), nullptr));
  bool linked = false;
  SwappingRemoval fs(dir + "\\t\\sub\\a.tmp", [&] {
    // The user's move, as another process makes it: under Wine by the system's mv, which no
    // listing this process holds open hinders (Wine's own move refuses a folder being listed).
    const std::string from = dir + "\\t\\sub", to = dir + "\\t\\aside";
    const bool moved = WineUnixPath(from).empty()
                           ? MoveFileA(from.c_str(), to.c_str()) != 0
                           : RunUnixProgram(L"Z:\\bin\\mv", "mv \"" + WineUnixPath(from) + "\" \"" +
                                                                WineUnixPath(dir + "\\t") + "/aside\"") &&
                                 AwaitName(to, true);
    linked = moved && PlantLink(from, dir + "\\victim", true);
  });
  ytk::IRemovalFileSystem* before = ytk::SetRemovalFileSystem(&fs);
  EXPECT_TRUE(Run("begin DeleteFileMask(" + Q("t") + ", '*.tmp', true) end."));
  ytk::SetRemovalFileSystem(before);
  RemoveLink(dir + "\\t\\sub");
  if (!linked) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_TRUE(Exists("victim")) << "the folder the link led to stays";
  EXPECT_TRUE(Exists("t"));
}

// A file with a second name in a folder others can change: its attributes and access list are
// the other name's too, so neither is changed through this one.
TEST_F(ScriptFilesWinTest, AttributesAndAccessListOfAFileWithAnotherNameStay) {
  // The test's folder as Wine reads it: the user's, not an administrator's as this program's
  // other tests read every folder.
  struct TUsersOwn {
    ytk::TSecurityReaderFn saved = ytk::ObjectSecurityReader;
    TUsersOwn() { ytk::ObjectSecurityReader = nullptr; }
    ~TUsersOwn() { ytk::ObjectSecurityReader = saved; }
  } usersOwn;
  Write("victim\\kernel.dll", "system");
  const std::string victim = dir + "\\victim\\kernel.dll", alias = dir + "\\alias.dll";
  ASSERT_TRUE(SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  ASSERT_TRUE(CreateHardLinkA(alias.c_str(), victim.c_str(), nullptr));
  EXPECT_EQ(
      Out("OutRes := BoolToStr(SetAttr('" + alias + "', 0), true) + BoolToStr(FSResetSecurity('" + alias + "'), true)"),
      "FalseFalse");
  EXPECT_EQ(GetFileAttributesA(victim.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  EXPECT_EQ(LinesWith(log, "$YTK7822 " + alias + " $YTK7821"), 1);
  EXPECT_EQ(LinesWith(log, "$YTK7807 " + alias + " $YTK7821"), 1);
  // Its name goes, the victim's stays as it was.
  EXPECT_EQ(Out("OutRes := BoolToStr(DeleteFile('" + alias + "'), true)"), "True");
  EXPECT_FALSE(Exists("alias.dll"));
  EXPECT_EQ(FileText(victim), "system");
  EXPECT_EQ(GetFileAttributesA(victim.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  SetFileAttributesA(victim.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A folder that is a junction someone planted goes as the junction; what it names stays.
TEST_F(ScriptFilesWinTest, DeleteDirectoryOfAPlantedJunctionLeavesItsTarget) {
  ASSERT_TRUE(CreateDirectoryA((dir + "\\victim").c_str(), nullptr));
  const std::string junction = dir + "\\planted";
  if (!PlantLink(junction, dir + "\\victim", true)) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_TRUE(Run("begin DeleteDirectory(" + Q("planted") + ", '') end."));
  EXPECT_TRUE(Exists("victim"));
  const bool wine = !WineUnixPath(junction).empty();
  RemoveLink(junction);
  if (wine)
    GTEST_SKIP() << "Wine opens only what a link names, never the link itself, so the junction cannot go as the "
                    "link and stays; the in-memory file system shows it removed";
}

// A copy takes the named streams of the file it read along.
TEST_F(ScriptFilesWinTest, CopyFileKeepsTheNamedStreams) {
  Write("from.txt", "body");
  HANDLE h =
      CreateFileA((dir + "\\from.txt:Zone.Identifier").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  WIN32_FIND_STREAM_DATA sd;
  HANDLE streams = h == INVALID_HANDLE_VALUE ? INVALID_HANDLE_VALUE
                                             : FindFirstStreamW(std::filesystem::path(dir + "\\from.txt").c_str(),
                                                                FindStreamInfoStandard, &sd, 0);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  if (streams == INVALID_HANDLE_VALUE)
    GTEST_SKIP() << "this file system keeps no named streams (Wine has none); the in-memory file system shows "
                    "them copied";
  FindClose(streams);
  ASSERT_TRUE(WriteFileBytes(dir + "\\from.txt:Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3"));
  EXPECT_EQ(Out("OutRes := BoolToStr(CopyFile(" + Q("from.txt") + ", " + Q("to.txt") + "), true)"), "True");
  EXPECT_EQ(FileText(dir + "\\to.txt"), "body");
  EXPECT_EQ(FileText(dir + "\\to.txt:Zone.Identifier"), "[ZoneTransfer]\r\nZoneId=3");
}

TEST_F(ScriptFilesWinTest, QuarantineSearchByMasksDatesAndCopyright) {
  Write("q\\old.exe", "MZ old");
  Write("q\\changed.exe", "MZ changed");
  Write("q\\lib.dll", "MZ lib");
  Write("q\\note.txt", "text");
  Write("q\\sub\\deep.exe", "MZ deep");
  SetTimes("q\\old.exe", Day(2005, 6, 1), Day(2005, 6, 1));
  SetTimes("q\\changed.exe", Day(2005, 6, 1), Day(2008, 2, 3));
  SetTimes("q\\lib.dll", Day(2008, 3, 1), Day(2008, 3, 1));
  SetTimes("q\\sub\\deep.exe", Day(2009, 1, 1), Day(2009, 1, 1));
  script.SetQuarantineFolder(dir + "\\work\\Quarantine\\");
  const struct {
    const char* call;  // the arguments after the search path
    int count;
  } cases[] = {
      {"'*.exe', false, 'm', 0, 0, '01.02.2008'", 1},           // changed.exe: its change day counts
      {"'*.exe', true, 'm', 0, 0, '01.02.2008'", 2},            // and deep.exe below
      {"'*.exe;*.dll', true, 'm', 0, 0, '01.02.2008', '31.12.2008'", 2},
      {"'*.exe', true, 'm', 7, 7", 1},                          // deep.exe alone has 7 bytes
      {"'  ', true, 'm', 0, 0", 0},
      {"'*.exe', true, 'm', 0, 0, '', '', 'nobody'", 0},        // no version resources here
      {"'*.*', false, 'm', 0, 0, '', '', '', ' 1cb251ec0d568de6a929b520c4aed8d1 '", 1},  // note.txt
  };
  for (const auto& tc : cases)
    EXPECT_EQ(Out("OutRes := IntToStr(QuarantineFileF(" + Q("q") + ", " + tc.call + "))"), std::to_string(tc.count))
        << tc.call;
  EXPECT_EQ(Out("OutRes := IntToStr(QuarantineFileF(" + Q("none") + ", '*.*', true, 'm', 0, 0)) + "
                "IntToStr(QuarantineFileF('  ', '*.*', true, 'm', 0, 0))"),
            "00");
  // A copyright text: only a file whose version resource holds it.
  const std::string exe = ytktest::DataFile(YTK_TEST_DATA, "..\\..\\engine\\data\\verfix.exe");
  ASSERT_TRUE(CopyFileA(exe.c_str(), (dir + "\\q\\sub\\verfix.exe").c_str(), FALSE));
  EXPECT_EQ(Out("OutRes := IntToStr(QuarantineFileF(" + Q("q") + ", '*.exe', true, 'm', 0, 0, '', '', ' NOBODY '))"),
            "1");
}

// "setupa.com" is what the page's best fit makes of "setup<U+0101>.com". Each file routine of
// the language, given the name text, reads, writes or deletes that exact file, and its twin is
// left as it was.
TEST_F(ScriptFilesWinTest, FileRoutinesActOnTheNamedFileAndNotOnItsBestFitTwin) {
  const std::wstring folder = ytk::LossyPageToWide(dir) + L"\\";
  const std::wstring real = folder + L"setup\u0101.com", twin = folder + L"setupa.com";
  const std::string named = "'" + dir + "\\setup<U+0101>.com'";
  const std::string realBytes = "begin end.\r\n", twinBytes = "twin\r\n";
  struct Row {
    const char* name;
    std::string script;
    std::string out;     // OutRes
    std::string holds;   // what the named file holds afterwards; empty: it is gone
  } const rows[] = {
      {"TStringList.LoadFromFile",
       "var L : TStringList; begin L := TStringList.Create; L.LoadFromFile(" + named + "); OutRes := L.Text; L.Free end.",
       realBytes, realBytes},
      {"TStringList.SaveToFile",
       "var L : TStringList; begin L := TStringList.Create; L.Add('saved'); L.SaveToFile(" + named + "); L.Free end.",
       "", "saved\r\n"},
      {"AddLineToTxtFile", "begin OutRes := BoolToStr(AddLineToTxtFile(" + named + ", 'added'), true) end.", "True",
       realBytes + "added\r\n"},
      {"LoadFileToBuffer", "begin if LoadFileToBuffer(" + named + ") then OutRes := GetBufferStr(0, 5) end.", "begin",
       realBytes},
      {"ExecuteScript", "begin OutRes := BoolToStr(ExecuteScript(" + named + "), true) end.", "True", realBytes},
      {"INIStrParamWrite and INIStrParamRead",
       "begin INIStrParamWrite(" + named + ", 's', 'k', 'v'); OutRes := INIStrParamRead(" + named + ", 's', 'k', 'none') end.",
       "v", "k=v"},
      {"DeleteFile", "begin OutRes := BoolToStr(DeleteFile(" + named + "), true) end.", "True", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(WriteFileBytesW(real, realBytes));
    ASSERT_TRUE(WriteFileBytesW(twin, twinBytes));
    EXPECT_EQ(Program(r.script), r.out);
    std::string now;
    if (r.holds.empty()) {
      EXPECT_FALSE(ReadFileBytesW(real, now)) << now;
    } else {
      EXPECT_TRUE(ReadFileBytesW(real, now));
      EXPECT_NE(now.find(r.holds), std::string::npos) << now;
    }
    EXPECT_TRUE(ReadFileBytesW(twin, now));
    EXPECT_EQ(now, twinBytes);
  }
}

// A program named outside the page starts by that name: here the system's command processor
// copied under one, writing a mark beside itself.
TEST_F(ScriptFilesWinTest, ExecuteFileStartsAProgramNamedOutsideThePage) {
  wchar_t system[MAX_PATH] = {};
  ASSERT_GT(GetSystemDirectoryW(system, MAX_PATH), 0u);
  const std::wstring program = ytk::LossyPageToWide(dir) + L"\\run\u0101.exe";
  ASSERT_TRUE(CopyFileW((std::wstring(system) + L"\\cmd.exe").c_str(), program.c_str(), FALSE));
  const std::string mark = dir + "\\mark.txt";
  EXPECT_EQ(Program("begin OutRes := BoolToStr(ExecuteFile('" + dir + "\\run<U+0101>.exe', '/c echo x> " + mark +
                    "', 0, 20000, true), true) end."),
            "True");
  std::string now;
  EXPECT_TRUE(ReadFileBytesW(ytk::LossyPageToWide(mark), now));
}

}  // namespace
}  // namespace ytktest
