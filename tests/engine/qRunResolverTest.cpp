// What Windows runs for a command text, over a machine given as a table of files and folders;
// the user-writable judgement by the machine's records and lists; hosts judged by value.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "../core/PathEnvFake.h"
#include "AutorunSystemFake.h"
#include "core/text/qText.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/autoruns/qParserAR.h"
#include "engine/autoruns/qProgramJudge.h"
#include "engine/autoruns/qRunResolver.h"
#include "engine/network/qHostNames.h"

namespace ytk {
namespace {

class RunTableMachine : public IRunMachine {
 public:
  bool IsFile(const std::string& path) override {
    return files.count(AnsiLowerCase(path)) > 0 || shortNames.count(AnsiLowerCase(path)) > 0;
  }
  bool IsFolder(const std::string& path) override { return folders.count(AnsiLowerCase(path)) > 0; }
  std::string LongName(const std::string& path) override {
    auto it = shortNames.find(AnsiLowerCase(path));
    return it == shortNames.end() ? path : it->second;
  }
  bool Variable(const std::string& name, std::string* value) override {
    auto it = vars.find(AnsiLowerCase(name));
    if (it == vars.end()) return false;
    *value = it->second;
    return true;
  }
  std::string WindowsFolder() override { return "C:\\Windows"; }
  std::string SystemFolder() override { return "C:\\Windows\\system32"; }
  std::string AppPath(const std::string& name) override {
    auto it = appPaths.find(AnsiLowerCase(name));
    return it == appPaths.end() ? std::string() : it->second;
  }
  std::vector<std::string> SearchFolders() override {
    return {"C:\\Tools", "C:\\Windows\\system32\\WindowsPowerShell\\v1.0"};
  }
  std::vector<std::string> UserFolders() override { return {"C:\\Users", "C:\\ProgramData", "C:\\Windows\\Temp"}; }
  std::vector<std::string> SystemParts() override { return {"C:\\ProgramData\\Microsoft"}; }
  std::vector<std::string> ClosedFolders() override {
    return {"C:\\Windows", "C:\\Windows\\system32", "C:\\Program Files", "C:\\ProgramData", "C:\\Users"};
  }
  int OpenToUsers(const std::string& path) override {
    auto it = lists.find(AnsiLowerCase(path));
    if (it != lists.end()) return it->second;
    return IsFile(path) || IsFolder(path) ? 0 : 2;
  }

  void File(const std::string& f) { files.insert(AnsiLowerCase(f)); }

  std::set<std::string> files, folders;
  std::map<std::string, std::string> vars, appPaths, shortNames;
  std::map<std::string, int> lists;
};

RunTableMachine RunTable() {
  RunTableMachine m;
  for (const char* f :
       {"C:\\Windows\\system32\\cmd.exe", "C:\\Windows\\system32\\rundll32.exe", "C:\\Windows\\system32\\regsvr32.exe",
        "C:\\Windows\\system32\\mshta.exe", "C:\\Windows\\system32\\wscript.exe", "C:\\Windows\\system32\\cscript.exe",
        "C:\\Windows\\system32\\conhost.exe", "C:\\Windows\\explorer.exe", "C:\\Windows\\system32\\doskey.exe",
        "C:\\Windows\\system32\\WindowsPowerShell\\v1.0\\powershell.exe", "C:\\Program Files\\Clink\\clink.bat",
        "C:\\Users\\root\\a.cmd", "C:\\uq\\note.exe", "C:\\uq\\note x\\legit.exe", "C:\\Program Files\\A B\\app.exe",
        "C:\\Tools\\tool.exe", "C:\\Apps\\chrome.exe", "C:\\Users\\root\\AppData\\Roaming\\winlock.exe",
        "C:\\Users\\root\\AppData\\Local\\Programs\\Long Name\\long.exe"})
    m.File(f);
  m.vars["appdata"] = "C:\\Users\\root\\AppData\\Roaming";
  m.appPaths["chrome.exe"] = "\"C:\\Apps\\chrome.exe\"";
  m.shortNames["c:\\users\\root\\appdata\\local\\programs\\longna~1\\long.exe"] =
      "C:\\Users\\root\\AppData\\Local\\Programs\\Long Name\\long.exe";
  return m;
}

TEST(RunResolver, GivesEveryFileWindowsRunsForTheCommand) {
  const std::string sys = "C:\\Windows\\system32\\";
  const struct {
    const char* name;
    std::string command;
    std::vector<std::string> files;
  } rows[] = {
      {"forward slashes",
       "C:/users/root/AppData/Roaming/winlock.exe",
       {"C:\\users\\root\\AppData\\Roaming\\winlock.exe"}},
      {"kernel and long-path prefixes, dots, doubled separators",
       "\\??\\C:\\Users\\root\\.\\x\\..\\AppData\\\\Roaming\\winlock.exe.",
       {"C:\\Users\\root\\AppData\\Roaming\\winlock.exe"}},
      {"\\\\?\\ prefix, trailing blanks of a part", "\"\\\\?\\C:\\Users\\root \\a.cmd\"", {"C:\\Users\\root\\a.cmd"}},
      {"a short name",
       "C:\\Users\\root\\AppData\\Local\\Programs\\LongNa~1\\long.exe -x",
       {"C:\\Users\\root\\AppData\\Local\\Programs\\Long Name\\long.exe"}},
      {"a variable", "%APPDATA%\\winlock.exe", {"C:\\Users\\root\\AppData\\Roaming\\winlock.exe"}},
      {"rundll32 and its DLL",
       sys + "rundll32.exe C:\\users\\root\\hook.dll,Run",
       {sys + "rundll32.exe", "C:\\users\\root\\hook.dll"}},
      {"if exist", "if exist C:\\users\\root\\a.cmd C:\\users\\root\\a.cmd", {"C:\\Users\\root\\a.cmd"}},
      {"a payload chained after an installed program",
       "\"C:\\Program Files\\Clink\\clink.bat\" inject & C:\\users\\root\\e.exe",
       {"C:\\Program Files\\Clink\\clink.bat", "C:\\users\\root\\e.exe"}},
      {"&&, || and | with escapes and redirections",
       "chcp 65001>nul && echo a^&b || C:\\users\\root\\x.exe 2>&1 | C:\\users\\root\\y.exe",
       {"chcp", "C:\\users\\root\\x.exe", "C:\\users\\root\\y.exe"}},
      {"cmd /c with a batch file",
       sys + "cmd.exe /c C:\\users\\root\\b.cmd \"%1\" %*",
       {sys + "cmd.exe", "C:\\users\\root\\b.cmd"}},
      {"cmd /c start", sys + "cmd.exe /c start C:\\users\\root\\k.exe", {sys + "cmd.exe", "C:\\users\\root\\k.exe"}},
      {"start with a title and switches",
       "start \"t\" /min /d C:\\ C:\\users\\root\\k.exe",
       {"C:\\users\\root\\k.exe"}},
      {"cmd /k with quotes around the line",
       "cmd /q /k \"\"C:\\users\\root\\a b.cmd\" x\"",
       {sys + "cmd.exe", "C:\\users\\root\\a b.cmd"}},
      {"regsvr32 with switches",
       "regsvr32 /s /n /i:x C:\\users\\root\\s.dll",
       {sys + "regsvr32.exe", "C:\\users\\root\\s.dll"}},
      {"mshta of a file URL", "mshta file:///C:/users/root/a.hta", {sys + "mshta.exe", "C:\\users\\root\\a.hta"}},
      {"mshta of a web page", "mshta http://x.example/a.hta", {sys + "mshta.exe"}},
      {"wscript with its switches",
       "wscript.exe //B //nologo C:\\users\\root\\upd.vbs",
       {sys + "wscript.exe", "C:\\users\\root\\upd.vbs"}},
      {"powershell -file",
       "powershell -NoProfile -ExecutionPolicy Bypass -File \"C:\\users\\root\\a.ps1\"",
       {sys + "WindowsPowerShell\\v1.0\\powershell.exe", "C:\\users\\root\\a.ps1"}},
      {"powershell -command",
       "powershell.exe -w hidden -c \"& 'C:\\users\\root\\b.ps1' -x\"",
       {sys + "WindowsPowerShell\\v1.0\\powershell.exe", "C:\\users\\root\\b.ps1"}},
      {"conhost", "conhost.exe --headless C:\\users\\root\\c.exe", {sys + "conhost.exe", "C:\\users\\root\\c.exe"}},
      {"explorer with a path",
       "explorer.exe C:\\users\\root\\e.exe",
       {"C:\\Windows\\explorer.exe", "C:\\users\\root\\e.exe"}},
      {"doskey's macro file",
       "doskey /macrofile=\"C:\\Users\\Public\\m.txt\"",
       {sys + "doskey.exe", "C:\\Users\\Public\\m.txt"}},
      {"a bare name on the search path and by App Paths",
       "tool -x & chrome",
       {"C:\\Tools\\tool.exe", "C:\\Apps\\chrome.exe"}},
      {"an unquoted path with blanks", "C:\\Program Files\\A B\\app.exe -x", {"C:\\Program Files\\A B\\app.exe"}},
      {"an unquoted missing program", "C:\\Program Files\\Gone\\x.exe /s", {"C:\\Program Files\\Gone\\x.exe"}},
      {"the command processor's own words", "@echo off & rem C:\\users\\x.exe & set A=C:\\users\\y.exe", {}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    RunTableMachine m = RunTable();
    const TRunResolution got = ResolveRun(r.command, m);
    ASSERT_EQ(got.Files.size(), r.files.size()) << r.command << " -> " << (got.Files.empty() ? "" : got.Files[0]);
    for (size_t i = 0; i < r.files.size(); ++i) EXPECT_TRUE(SameText(got.Files[i], r.files[i])) << got.Files[i];
    EXPECT_EQ(got.WholeText, "");
  }
}

// CreateProcess tries the blank-separated beginnings from the left: the first that names a file
// is started, though the whole text names another.
TEST(RunResolver, AnUnquotedPathStartsTheFirstBeginningThatIsAFile) {
  RunTableMachine m = RunTable();
  const TRunResolution r = ResolveRun("C:\\uq\\note x\\legit.exe", m);
  ASSERT_EQ(r.Files.size(), 1u);
  EXPECT_EQ(r.Files[0], "C:\\uq\\note.exe");
  EXPECT_EQ(r.WholeText, "C:\\uq\\note x\\legit.exe");
  const TRunResolution quoted = ResolveRun("\"C:\\uq\\note x\\legit.exe\"", m);
  ASSERT_EQ(quoted.Files.size(), 1u);
  EXPECT_EQ(quoted.Files[0], "C:\\uq\\note x\\legit.exe");
  EXPECT_EQ(quoted.WholeText, "");
}

// The autorun list names the file Windows starts for an unquoted Run value, and says so; a
// quoted one, and one whose beginnings name no file, stay as they are.
TEST(RunResolver, TheAutorunListNamesTheFileAnUnquotedRunValueStarts) {
  ytktest::FakePathEnv fs;
  fs.AddFile("C:\\uq\\note.exe");
  fs.AddFile("C:\\uq\\note x\\legit.exe");
  fs.AddFile("C:\\Program Files\\A B\\app.exe");
  ytktest::FakeAutorunSystem sys;
  TParserAR parser("");
  TAutorunManager cat(parser, &sys);
  for (const char* text :
       {"C:\\uq\\note x\\legit.exe", "\"C:\\uq\\note x\\legit.exe\"", "C:\\Program Files\\A B\\app.exe"}) {
    TAutorunItem i;
    i.ItemType = kAutorunRegValue;
    i.Root = "HKEY_CURRENT_USER";
    i.Key = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    i.ValueName = text;
    i.Value = i.FileName = text;
    cat.AddAutorunItem(i, 10201, "Enable=1|Disable=1|Delete=1");
  }
  ASSERT_EQ(cat.Count(), 3);
  EXPECT_EQ(cat.Items[0].FileName, "C:\\uq\\note.exe");
  EXPECT_EQ(cat.Items[0].UnquotedStarts, "C:\\uq\\note.exe");
  EXPECT_EQ(cat.Items[1].FileName, "C:\\uq\\note x\\legit.exe");
  EXPECT_EQ(cat.Items[1].UnquotedStarts, "");
  EXPECT_EQ(cat.Items[2].FileName, "C:\\Program Files\\A B\\app.exe");
  EXPECT_EQ(cat.Items[2].UnquotedStarts, "");
}

TEST(RunResolver, UserWritableFoldersComeFromTheMachineAndItsLists) {
  RunTableMachine m = RunTable();
  m.lists["c:\\intel"] = 1;           // made by a user at the drive's root
  m.lists["c:\\windows\\tasks"] = 1;  // Authenticated Users may add files
  m.lists["c:\\program files\\open"] = 1;
  m.folders.insert("c:\\windows\\tasks");
  const struct {
    const char* path;
    bool writable;
  } rows[] = {
      {"C:/users/root/AppData/Roaming/winlock.exe", true},
      {"C:\\Users\\Public\\x.exe", true},
      {"C:\\ProgramData\\x\\y.exe", true},
      {"C:\\ProgramData\\Microsoft\\Windows Defender\\x.exe", false},
      {"C:\\Windows\\Temp\\x.exe", true},
      {"C:\\Intel\\winlock.exe", true},
      {"C:\\Intel\\sub\\gone.exe", true},
      {"C:\\windows\\Tasks\\svc.exe", true},
      {"C:\\Windows\\system32\\ytk-user-made\\sub\\x.exe", false},
      {"C:\\Program Files\\Tool\\procexp64.exe", false},
      {"C:\\Program Files\\Open\\x.exe", true},
      {"C:\\YtkVendor\\hook.dll", false},
      {"C:\\", false},
      {"C:\\Windows", false},
      {"C:\\Program Files", false},
      {"C:\\Users", false},
      {"explorer.exe", false},
      {"C:\\ProgramData\\..\\Windows\\x.exe", false},
  };
  for (const auto& r : rows) EXPECT_EQ(IsUserWritableFolder(r.path, m), r.writable) << r.path;
}

TEST(HostNames, AreJudgedByValueInEverySpelling) {
  const std::vector<std::string> names = {"VM", "vm.home.example", "vm.corp.example"};
  const std::vector<std::string> suffixes = {"corp.example"};
  const struct {
    const char* host;
    bool loopback, thisMachine, intranet;
  } rows[] = {
      {"127.0.0.1", true, true, false},
      {"127.1", true, true, false},
      {"0x7f000001", true, true, false},
      {"2130706433", true, true, false},
      {"0177.0.0.1", true, true, false},
      {"[::ffff:127.0.0.1]", true, true, false},
      {"::ffff:7f00:1", true, true, false},
      {"::1", true, true, false},
      {"0:0:0:0:0:0:0:1", true, true, false},
      {"localhost", true, true, true},
      {"localhost.", true, true, true},
      {"VM", false, true, true},
      {"vm.home.example.", false, true, false},
      {"10.127.0.5", false, false, true},
      {"172.16.0.1", false, false, true},
      {"172.32.0.1", false, false, false},
      {"192.168.1.53", false, false, true},
      {"fd00::53", false, false, true},
      {"fe80::1", false, false, true},
      {"2001:db8:6::6", false, false, false},
      {"portal.corp.evil-host.com", false, false, false},
      {"intranet.corp.example", false, false, true},
      {"printer.lan", false, false, true},
      {"x.intranet.example.com", false, false, false},
      {"8.8.8.8", false, false, false},
      {"127.0.0.1.evil.com", false, false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.host);
    EXPECT_EQ(IsLoopbackHost(r.host), r.loopback);
    EXPECT_EQ(IsThisMachineHost(r.host, names), r.thisMachine);
    EXPECT_EQ(IsIntranetHost(r.host, suffixes), r.intranet);
  }
}

TEST(HostNames, TheHostOfAnAddressIsCutAsBrowsersCutIt) {
  const struct {
    const char* address;
    const char* host;
  } rows[] = {
      {"http://x\\.google.com/", "x"},
      {"http://www.google.com@evil.example/", "evil.example"},
      {"https://user:pw@Host.Example:8443/p?q#f", "host.example"},
      {"http://localhost.:9000/p.pac", "localhost."},
      {"file://localhost/C:/users/root/p.pac", "localhost"},
      {"VM:8080", "vm"},
      {"[::ffff:127.0.0.1]:8080", "::ffff:127.0.0.1"},
      {"http=127.0.0.1:8080", "127.0.0.1"},
      {"proxy.corp.example", "proxy.corp.example"},
  };
  for (const auto& r : rows) EXPECT_EQ(UrlHost(r.address), r.host) << r.address;
}

// What a program's version texts (or its signer's name) say it is.
TEST(ProgramJudge, VersionTextsNameSecurityProductsAndWindows) {
  const struct {
    const char* company;
    const char* product;
    const char* description;
    bool security, windows;
  } rows[] = {
      {"AO Kaspersky Lab", "Kaspersky Virus Removal Tool", "", true, false},
      {"Malwarebytes", "Malwarebytes Anti-Malware", "", true, false},
      {"ESET", "ESET Online Scanner", "ESET Online Scanner", true, false},
      {"Malwarebytes", "AdwCleaner", "", true, false},
      {"Farbar", "Farbar Recovery Scan Tool", "", true, false},
      {"AO Kaspersky Lab", "Kaspersky Products Remover", "", true, false},
      {"HP", "HP Scan", "Document scanner", false, false},
      {"Bleeping Computer", "RKill", "Terminates malware processes", true, false},
      {"Microsoft Corporation", "Microsoft\xae Windows\xae Operating System", "Notepad", false, true},
      {"Microsoft Corporation", "Microsoft Defender Antivirus", "", true, false},
      {"Microsoft Corporation", "Microsoft Office", "Word", false, false},
      {"Wine", "Wine", "Wine notepad", false, false},
      {"Games Inc", "Space Game", "", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.product);
    EXPECT_EQ(VersionTextsNameSecurity(r.company, r.product, r.description), r.security);
    EXPECT_EQ(VersionTextsNameWindows(r.company, r.product), r.windows);
  }
}

}  // namespace
}  // namespace ytk
