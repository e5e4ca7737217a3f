// The catalogue's locations over an in-memory registry and file set: one value per location
// row and walker, compared with a checked-in list.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "../common/TestUtil.h"
#include "../core/PathEnvFake.h"
#include "AutorunSystemFake.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/autoruns/qParserAR.h"

namespace {

using ytk::TAutorunItem;

// These literals are joined at compile time with the key tail that follows them, so CV "\\Run" is
// one string and a row has to supply its own leading backslash. They are undefined right after the
// table, which is why the expected rows further down spell their paths out in full.
#define NTCV "Software\\Microsoft\\Windows NT\\CurrentVersion"
#define CV "Software\\Microsoft\\Windows\\CurrentVersion"
#define SVC "SYSTEM\\CurrentControlSet\\Services"
#define CTL "System\\CurrentControlSet\\Control"

// One registry value as plain text, which Put writes into the in-memory registry. Rows that share
// a key simply open it again, so a key with several values is several rows.
struct RegRow {
  // Put tests for M, U and S and takes every other letter as HKEY_CLASSES_ROOT, so a mistyped root
  // lands there without an error.
  char root;  // M HKLM, U HKCU, S HKEY_USERS, C HKCR
  const char* key;
  // An empty name means the key's default value, as in the InprocServer32 rows.
  const char* name;
  // A letter Put does not know is written as a plain string.
  char type;  // S string, E expandable, M multi-string ("|" between elements), D integer, B binary
  // Ignored for type D, where Put stores 1 whatever stands here. For type B it is the text's bytes
  // without the closing NUL.
  const char* data;
};

// The whole registry that Refresh sees. A new row that some location reads adds an item, so the
// golden list has to change with it. Some rows only work in pairs: the SharedTaskScheduler row
// carries a CLSID as its value name and the ShellServiceObjectDelayLoad row carries one as its
// data, and the file comes from the default value of the matching CLSID row under
// HKEY_CLASSES_ROOT. CLSID ...0001, for example, leads to C:\fx\sts.dll. Drop one half and the
// other no longer has a file to name.
const RegRow kFixture[] = {
    // Run keys: the twelve paths, a disabled value, an integer (no item), the current user's.
    {'M', CV "\\Run", "r1", 'S', "C:\\fx\\run1.exe /s"},
    {'M', CV "\\Run", "n", 'D', "1"},
    {'M', CV "\\Run-", "r1off", 'S', "C:\\fx\\run1off.exe"},
    {'M', CV "\\RunOnce", "r2", 'S', "C:\\fx\\run2.exe"},
    {'M', CV "\\RunOnce\\Setup", "r3", 'S', "C:\\fx\\run3.exe"},
    {'M', CV "\\RunOnceEx", "r4", 'S', "C:\\fx\\run4.exe"},
    {'M', CV "\\RunServices", "r5", 'S', "C:\\fx\\run5.exe"},
    {'M', CV "\\RunServicesOnce", "r6", 'S', "C:\\fx\\run6.exe"},
    {'M', NTCV "\\Run", "r7", 'S', "C:\\fx\\run7.exe"},
    {'M', NTCV "\\RunOnce", "r8", 'S', "C:\\fx\\run8.exe"},
    {'M', NTCV "\\RunOnce\\Setup", "r9", 'S', "C:\\fx\\run9.exe"},
    {'M', NTCV "\\RunOnceEx", "r10", 'S', "C:\\fx\\run10.exe"},
    {'M', NTCV "\\RunServices", "r11", 'S', "C:\\fx\\run11.exe"},
    {'M', NTCV "\\RunServicesOnce", "r12", 'S', "C:\\fx\\run12.exe"},
    {'U', CV "\\Run", "u1", 'E', "%SystemRoot%\\u1.exe"},
    {'U', "Control Panel\\Desktop", "scrnsave.exe", 'S', "C:\\fx\\saver.scr.exe"},
    // Other users: the current one is read under HKEY_CURRENT_USER only.
    {'S', "S-1-5-21-7\\" CV "\\Run", "self", 'S', "C:\\fx\\self.exe"},
    {'S', "S-1-5-21-8\\" CV "\\Run", "other", 'S', "C:\\fx\\other.exe"},
    {'S', "S-1-5-21-8\\" NTCV "\\Winlogon", "Shell", 'S', "C:\\fx\\othershell.exe"},
    // The single values, in table order.
    {'M', NTCV "\\Winlogon", "Userinit", 'S', "C:\\Windows\\system32\\userinit.exe,"},
    {'M', NTCV "\\Winlogon", "Taskman", 'S', "C:\\fx\\taskman.exe"},
    {'M', NTCV "\\Winlogon", "UIHost", 'S', "C:\\fx\\logonui.exe"},
    {'M', NTCV "\\Winlogon", "GinaDLL", 'S', "C:\\fx\\gina.dll"},
    {'M', NTCV "\\Winlogon", "Shell", 'S', "Explorer.exe"},
    {'M', NTCV "\\Winlogon", "VmApplet", 'S', "rundll32.exe shell32.dll,Control_RunDLL \"sysdm.cpl\""},
    {'M', CTL "\\SafeBoot", "AlternateShell", 'S', "cmd.exe"},
    {'M', CTL "\\Session Manager\\Environment", "ComSpec", 'E', "%SystemRoot%\\system32\\cmd.exe"},
    {'M', CTL "\\Session Manager\\SubSystems", "Kmode", 'E', "%SystemRoot%\\system32\\win32k.sys"},
    {'M', CTL "\\Session Manager\\SubSystems", "Posix", 'E', "%SystemRoot%\\system32\\psxss.exe"},
    {'M', NTCV "\\Winlogon", "AppSetup", 'S', "C:\\fx\\appsetup.exe"},
    {'M', NTCV "\\Winlogon", "System", 'S', "C:\\fx\\system.exe"},
    {'M', "Control Panel\\Desktop", "scrnsave.exe", 'S', "C:\\fx\\machine.scr.exe"},
    {'M', CTL "\\BootVerificationProgram", "ImageName", 'S', "C:\\fx\\bootver.exe"},
    {'M', CTL "\\Lsa\\AccessProviders\\Windows NT Access Provider", "ProviderPath", 'E',
     "%SystemRoot%\\system32\\ntmarta.dll"},
    {'M', "Software\\Microsoft\\Command Processor", "AutoRun", 'S', "C:\\fx\\cmdauto.exe"},
    {'M', NTCV "\\Event Viewer", "MicrosoftRedirectionProgram", 'S', "C:\\fx\\evredir.exe"},
    {'M', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler",
     "{00000000-0000-0000-0000-000000000001}", 'S', "task scheduler"},
    {'M', CV "\\Explorer\\ShellExecuteHooks", "{00000000-0000-0000-0000-000000000002}", 'S', ""},
    {'M', "Control Panel\\IOProcs", "MVB", 'S', "C:\\fx\\mvfs.dll"},
    {'M', CV "\\Policies\\System", "Shell", 'S', "C:\\fx\\polshell.exe"},
    {'M', CV "\\Internet Settings", "AutoConfigProxy", 'B', "C:\\fx\\wininet.dll"},
    {'M', CV "\\ShellServiceObjectDelayLoad", "ssodl", 'S', "{00000000-0000-0000-0000-000000000003}"},
    {'M', NTCV "\\Windows", "Run", 'S', "C:\\fx\\winrun.exe"},
    {'M', NTCV "\\Windows", "Load", 'S', "C:\\fx\\winload.exe"},
    {'M', "Software\\Policies\\Microsoft\\Windows\\System", "Scripts", 'S', "C:\\fx\\scripts.exe"},
    {'M', CV "\\Policies\\Explorer", "Run", 'S', "C:\\fx\\polrun.exe"},
    {'M', CV "\\Policies\\Explorer\\Run", "system", 'S', "C:\\fx\\polsystem.exe"},
    {'M', CV "\\Policies\\Explorer\\Run", "1", 'S', "C:\\fx\\polrun1.exe"},
    {'M', CTL "\\Session Manager", "BootExecute", 'M', "autocheck autochk *"},
    {'M', NTCV "\\Terminal Server\\Install\\" CV "\\Runonce", "ts1", 'S', "C:\\fx\\ts1.exe"},
    {'M', NTCV "\\Terminal Server\\Install\\" CV "\\RunonceEx", "ts2", 'S', "C:\\fx\\ts2.exe"},
    {'M', NTCV "\\Terminal Server\\Install\\" CV "\\Run", "ts3", 'S', "C:\\fx\\ts3.exe"},
    {'M', CTL "\\Terminal Server\\Wds\\rdpwd", "StartupPrograms", 'S', "rdpclip.exe"},
    {'M', SVC "\\NetBIOS\\Parameters\\Winsock", "HelperDllName", 'E', "%SystemRoot%\\System32\\wshnetbs.dll"},
    {'M', NTCV "\\Windows", "AppInit_DLLs", 'S', "C:\\fx\\ai1.dll, C:\\fx\\ai2.dll"},
    {'M', CV "\\Explorer\\MyComputer\\BackupPath", "", 'E', "%SystemRoot%\\system32\\ntbackup.exe"},
    {'M', CV "\\Explorer\\MyComputer\\cleanuppath", "", 'E', "%SystemRoot%\\system32\\cleanmgr.exe /D %c"},
    {'M', CV "\\Explorer\\MyComputer\\DefragPath", "", 'E', "%systemroot%\\system32\\dfrg.msc %c:"},
    {'M', NTCV "\\AeDebug", "Debugger", 'S', "C:\\fx\\drwtsn32.exe -p %ld -e %ld -g"},
    {'M', "SOFTWARE\\Microsoft\\Windows Scripting Host\\Locations", "CScript", 'E',
     "%SystemRoot%\\System32\\cscript.exe"},
    {'M', "SOFTWARE\\Microsoft\\Windows Scripting Host\\Locations", "WScript", 'E',
     "%SystemRoot%\\System32\\wscript.exe"},
    {'M', NTCV "\\Drivers32", "msacm.imaadpcm", 'S', "imaadp32.acm.dll"},
    {'M', NTCV "\\Drivers32\\Terminal Server\\RDP", "wave", 'S', "rdpsnd.dll"},
    {'M', NTCV "\\Drivers", "timer", 'S', "timer.drv.dll"},
    {'M', NTCV "\\Asr\\Commands", "asr", 'S', "C:\\fx\\asr.exe"},
    {'M', NTCV "\\WOW\\boot", "sound.drv", 'S', "C:\\fx\\sound.drv.exe"},
    {'M', CV "\\Control Panel\\Cpls", "cpl", 'S', "C:\\fx\\my.cpl.dll"},
    {'M', CTL "\\SecurityProviders", "SecurityProviders", 'S', "msapsspc.dll, schannel.dll;digest.dll"},
    {'M', CTL "\\Lsa", "Authentication Packages", 'M', "msv1_0|kerberos"},
    {'M', CTL "\\Lsa", "Notification Packages", 'M', "scecli"},
    {'M', CTL "\\Lsa", "Security Packages", 'M', "C:\\fx\\secpkg.dll"},
    {'M', CTL "\\Session Manager\\AppCertDlls", "cert", 'S', "C:\\fx\\appcert.dll"},
    {'M', CV "\\Shell Extensions\\Approved", "{00000000-0000-0000-0000-000000000004}", 'S', "approved ext"},
    // The COM servers the CLSID rows name.
    {'C', "CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32", "", 'S', "C:\\fx\\sts.dll"},
    {'C', "CLSID\\{00000000-0000-0000-0000-000000000002}\\InprocServer32", "", 'S', "C:\\fx\\hook.dll"},
    {'C', "CLSID\\{00000000-0000-0000-0000-000000000003}\\InprocServer32", "", 'E', "%SystemRoot%\\ssodl.dll"},
    {'C', "CLSID\\{00000000-0000-0000-0000-000000000004}\\LocalServer32", "", 'S', "\"C:\\fx\\approved.exe\" /a"},
    // The walkers.
    {'M', "SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\startupreg\\tray", "command", 'S', "C:\\fx\\tray.exe -q"},
    {'M', NTCV "\\Winlogon\\Notify\\crypt", "DLLName", 'S', "wlnotify.dll"},
    {'M', NTCV "\\Winlogon\\GPExtensions\\{gp1}", "DLLName", 'S', "gptext"},
    {'M', SVC "\\svc1\\Parameters", "ServiceDll", 'E', "%SystemRoot%\\System32\\svc1.dll"},
    {'M', SVC "\\svc2\\Parameters-", "ServiceDll", 'E', "%SystemRoot%\\System32\\svc2.dll"},
    {'M', SVC "\\svc2\\Parameters", "Other", 'S', "x"},
    {'M', SVC "\\svc1\\Performance", "Library", 'S', "C:\\fx\\perf.dll"},
    {'M', SVC "\\Eventlog\\Application", "EventMessageFile", 'E', "C:\\fx\\ev1.dll;C:\\fx\\ev2.dll"},
    {'M', SVC "\\Eventlog\\Application\\Src", "EventMessageFile", 'S', "C:\\fx\\src.dll"},
    {'M', SVC "\\Eventlog\\Application\\Src", "DisplayNameFile", 'S', "C:\\fx\\srcname.dll"},
    {'M', SVC "\\svc3\\NetworkProvider", "ProviderPath", 'S', "C:\\fx\\np.dll"},
    {'M', SVC "\\W32Time\\TimeProviders\\NtpClient", "DllName", 'S', "C:\\fx\\w32time.dll"},
    {'M', NTCV "\\OpenGLDrivers\\ogl", "DLL", 'S', "C:\\fx\\ogl"},
    {'M', NTCV "\\WUDF\\Services\\wudf", "HostProcessImagePath", 'S', "C:\\fx\\wudfhost"},
    {'M', SVC "\\RemoteAccess\\Accounting\\Providers\\acct", "Path", 'S', "C:\\fx\\acct.dll"},
    {'M', SVC "\\RemoteAccess\\Authentication\\Providers\\auth", "Path", 'S', "C:\\fx\\auth.dll"},
    {'M', SVC "\\WinTrust\\SubjectPackages\\subj", "$DLL", 'S', "C:\\fx\\subj.dll"},
    {'M', SVC "\\WinTrust\\TrustProviders\\trust", "$DLL", 'S', "C:\\fx\\trust.dll"},
    {'M', SVC "\\i8042prt\\Parameters", "LayerDriver JPN", 'S', "C:\\fx\\kbd.dll"},
    {'M', SVC "\\i8042prt\\Parameters", "OtherDriver", 'S', "C:\\fx\\notlayer.dll"},
    {'M', SVC "\\RemoteAccess\\RouterManagers\\Ip", "DLLPath", 'S', "C:\\fx\\iprtrmgr.dll"},
    {'M', "SOFTWARE\\Microsoft\\ASP.NET\\2.0", "DllFullPath", 'S', "C:\\fx\\aspnet.dll"},
    {'M', SVC "\\RasMan\\PPP\\ControlProtocols\\BuiltIn", "Path", 'S', "C:\\fx\\rasppp.dll"},
    {'M', SVC "\\RasMan\\PPP\\EAP\\13", "ConfigUiPath", 'S', "C:\\fx\\eapcfg.dll"},
    {'M', SVC "\\RasMan\\PPP\\EAP\\13", "Path", 'S', "C:\\fx\\eap.dll"},
    {'M', NTCV "\\Accessibility\\Utility Manager\\Magnifier", "Application path", 'S', "C:\\fx\\magnify.exe"},
    {'M', CTL "\\MPRServices\\mpr", "DLLName", 'S', "C:\\fx\\mprsvc.dll"},
    {'M', CTL "\\MPRServices-\\mproff", "DLLName", 'S', "C:\\fx\\mproff.dll"},
    {'M', "SOFTWARE\\Microsoft\\Cryptography\\Defaults\\Provider\\rsa", "Image Path", 'S', "C:\\fx\\rsaenh"},
    {'M', "SOFTWARE\\Microsoft\\Cryptography\\Protect\\Providers\\prot", "Image Path", 'S', "C:\\fx\\dpapi.dll"},
    // Shell folders of the file-system pass.
    {'M', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Common Startup", 'S',
     "C:\\Users\\All\\Startup"},
    {'M', "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Startup", 'S', "C:"},
    {'S', "S-1-5-21-7\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "Startup", 'S',
     "C:\\Users\\u\\Startup"},
    {'S', "S-1-5-21-7\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "AppData", 'S',
     "C:\\Users\\u\\AppData"},
};

#undef NTCV
#undef CV
#undef SVC
#undef CTL

// Writes through the default registry API, so the fake must already be installed when this runs;
// the fixture does that in its initialiser list. The assertion leaves only this function, and the
// caller's loop goes on with the next row, but googletest skips a test body after a fatal failure
// in the fixture's constructor.
void Put(const RegRow& row) {
  ytk::TRegistry r;
  r.SetRootKey(row.root == 'M'   ? ytk::kHkeyLocalMachine
               : row.root == 'U' ? ytk::kHkeyCurrentUser
               : row.root == 'S' ? ytk::kHkeyUsers
                                 : ytk::kHkeyClassesRoot);
  // The second argument creates the key when it is not there yet, which lets the rows come in any
  // order of parent and child.
  ASSERT_TRUE(r.OpenKey(row.key, true)) << row.key;
  std::string data = row.data;
  switch (row.type) {
    case 'E': r.WriteExpandString(row.name, data); break;
    case 'D': r.WriteInteger(row.name, 1); break;
    case 'B': r.WriteBinaryData(row.name, data.data(), static_cast<uint32_t>(data.size())); break;
    case 'M': {
      std::string multi;
      // Each element gets its own NUL, appended as a character so that it counts in the string's
      // length: "msv1_0|kerberos" becomes msv1_0, NUL, kerberos, NUL. The loop adds no second NUL
      // to close the list.
      for (const std::string& e : ytk::SplitText(data, "|")) multi += e + '\0';
      r.WriteMultiString(row.name, multi);
      break;
    }
    default: r.WriteString(row.name, data);
  }
}

// Where an item comes from and what it names: the first fields of its line.
std::string Place(const TAutorunItem& i) {
  // The hand-written rows use this text as a lookup key: an item is found by these eight fields
  // first and its remaining fields are compared afterwards.
  std::ostringstream o;
  // IsFile is an 8-bit integer, which a stream would print as a character; the cast makes it the
  // digit 0 or 1.
  o << i.LocationId << "|" << i.ItemType << "|" << int(i.IsFile) << "|" << i.Root << "|" << i.Key << "|"
    << i.ValueName << "|" << i.Value << "|" << i.FileName;
  return o.str();
}

// One item as one line of the golden list. The order of the fields is a format shared with
// autoruns_golden.txt and with the text RefreshGivesTheRowsWorkedOutByHand puts together itself,
// so a new or moved field means changing all three. The Taskman item, for instance, ends in
// "|-1|0,0,1|TASKMAN.EXE|0".
std::string Line(const TAutorunItem& i) {
  std::ostringstream o;
  o << Place(i) << "|" << i.CheckResult << "|" << int(i.CfgParams.EnableCode) << "," << int(i.CfgParams.DeleteCode)
    << "," << int(i.CfgParams.RestoreCode) << "|" << i.CfgParams.DefVal << "|" << i.View;
  return o.str();
}

// googletest builds a new object for every test, so each one starts with the full registry, the
// files and an empty catalogue, and may change the fakes before it calls Refresh. The registry API
// is the exception: it is a process-wide default, borrowed by the constructor and given back by
// the destructor.
class AutorunLocationsTest : public ::testing::Test {
 protected:
  // SetDefaultRegistryApi returns the API that was in force, and prev_ keeps it for the
  // destructor. Installing mem here, before the body runs, is what sends the Put calls below to
  // the fake.
  AutorunLocationsTest() : prev_(ytk::SetDefaultRegistryApi(&mem)), parser(""), cat(parser, &sys) {
    ytk::InitLogSystem();
    // These files let the rules turn bare names into paths: "rdpclip.exe", "gptext" and "kerberos"
    // in the registry rows have their files in system32. Only msv1_0.dll and gptext.dll also exist
    // in SysWOW64. No C:\fx path is added as a file, yet the expected rows still name such paths,
    // so an item does not depend on its file being there.
    for (const char* f : {"C:\\Windows\\system32\\userinit.exe", "C:\\Windows\\system32\\cmd.exe",
                          "C:\\Windows\\explorer.exe", "C:\\Windows\\system32\\rundll32.exe",
                          "C:\\Windows\\system32\\shell32.dll", "C:\\Windows\\system32\\msv1_0.dll",
                          "C:\\Windows\\system32\\kerberos.dll", "C:\\Windows\\system32\\scecli.dll",
                          "C:\\Windows\\system32\\msapsspc.dll", "C:\\Windows\\system32\\schannel.dll",
                          "C:\\Windows\\system32\\digest.dll", "C:\\Windows\\system32\\gptext.dll",
                          "C:\\Windows\\system32\\wlnotify.dll", "C:\\Windows\\system32\\rdpclip.exe",
                          "C:\\Windows\\SysWOW64\\msv1_0.dll", "C:\\Windows\\SysWOW64\\gptext.dll"})
      fs.AddFile(f);
    // Makes S-1-5-21-7 the current user, so the "self" Run value under that hive is passed over
    // while "other" under S-1-5-21-8 is read. The user's Startup and AppData folders are also
    // stored under this id.
    sys.sid = "S-1-5-21-7";
    // The command-line rules see the same files as the folder pass.
    auto file = [&](const std::string& p) {
      sys.AddFile(p);
      fs.AddFile(p);
    };
    // Only sys knows the target and the arguments; to fs the .lnk is just a file that exists.
    auto shortcut = [&](const std::string& p, const std::string& target, const std::string& args) {
      sys.AddShortcut(p, target, args);
      fs.AddFile(p);
    };
    shortcut("C:\\Users\\All\\Startup\\a.lnk", "C:\\fx\\lnk.exe", "/x");
    file("C:\\Users\\All\\Startup\\b.exe");
    file("C:\\Users\\All\\Startup\\desktop.ini");
    // The folder name with a "-" at its end is the twin that holds disabled entries, here beside
    // the machine's Startup folder.
    shortcut("C:\\Users\\All\\Startup-\\off.lnk", "C:\\fx\\off.exe", "");
    // Target and arguments are both empty, so the command-line rules get no program from this
    // shortcut.
    shortcut("C:\\Users\\All\\Startup\\empty.lnk", "", "");
    file("C:\\Users\\u\\Startup\\u.exe");
    // Reached through the user's "AppData" value, with the Quick Launch path below it.
    shortcut("C:\\Users\\u\\AppData\\Microsoft\\Internet Explorer\\Quick Launch\\ql.lnk", "C:\\fx\\ql.exe",
                    "");
    // No Shell Folders row names this folder or the next one; both lie under the Windows folder
    // itself.
    file("C:\\Windows\\start menu\\programs\\startup\\w.exe");
    file("C:\\Windows\\All Users\\Start Menu\\Programs\\StartUp-\\w2.exe");
    file("C:\\Windows\\winstart.bat");
    sys.SetIni("C:\\Windows\\win.ini", "windows", "load", "C:\\fx\\iniload.exe");
    // Sits beside "load" in the same section, so a reader that took whole sections instead of
    // named keys would show up as an extra item in the list.
    sys.SetIni("C:\\Windows\\win.ini", "windows", "device", "not read");
    // The disabled value stands in "windows-" alone, with no "run" in the live section, so the
    // twin has to be read for its own sake.
    sys.SetIni("C:\\Windows\\win.ini", "windows-", "run", "C:\\fx\\inirun.exe");
    sys.SetIni("C:\\Windows\\system.ini", "boot", "shell", "Explorer.exe");
    sys.SetIni("C:\\Windows\\system.ini", "boot", "SCRNSAVE.EXE", "C:\\fx\\ini.scr.exe");
    sys.SetIni("C:\\Windows\\system.ini", "boot-", "shell", "C:\\fx\\bootoff.exe");
    for (const RegRow& row : kFixture) Put(row);
  }
  // The body runs before the members are destroyed, so the old API is back in place while mem
  // still exists; otherwise the default would point at a dead object. RegistryExtraAccess is
  // global too and is cleared so that no registry view carries over into the next test.
  ~AutorunLocationsTest() override {
    ytk::SetDefaultRegistryApi(prev_);
    ytk::RegistryExtraAccess = 0;
  }
  // Gives the first match in list order, or null when there is none. The pointer goes into
  // cat.Items, so it is good only until the list changes.
  const TAutorunItem* Find(int32_t id, const std::string& fileEnd) {
    for (const TAutorunItem& i : cat.Items)
      if (i.LocationId == id && ytk::EndsText(fileEnd, i.FileName)) return &i;
    return nullptr;
  }

  // Members are built in the order they are declared, whatever the initialiser list says. mem has
  // to come before prev_, whose initialiser installs it, and sys and parser before cat, which is
  // constructed from both.
  ytk::MemRegistryApi mem;
  ytk::IRegistryApi* prev_;
  ytktest::FakePathEnv fs;
  ytktest::FakeAutorunSystem sys;
  ytk::TParserAR parser;
  ytk::TAutorunManager cat;
};

// The order of the items counts as well as their content, since all lines are joined and compared
// as one text.
TEST_F(AutorunLocationsTest, RefreshMatchesGoldenList) {
  cat.Refresh();
  std::string got;
  for (const TAutorunItem& i : cat.Items) got += Line(i) + "\n";
  std::string want;
  // A list that cannot be read ends the test here, before an empty text could be taken for the
  // expected one.
  ASSERT_TRUE(ytktest::ReadFileBytes(ytktest::DataFile(YTK_TEST_DATA, "autoruns_golden.txt"), want));
  if (got != want) {
    std::string out = ::testing::TempDir() + "autoruns_golden.actual.txt";
    // Binary mode keeps the bare line feeds on Windows, so the written file can be compared byte
    // for byte with the checked-in one.
    std::ofstream(out, std::ios::binary) << got;
    ADD_FAILURE() << "item list differs from the golden list; actual list written to " << out;
  }
  // Refresh must leave the global view flag at zero, or registry reads after it would go to
  // another view.
  EXPECT_EQ(ytk::RegistryExtraAccess, 0u);
}

// Items worked out by hand from the fixture and the location rules, one per kind of reader: the
// golden list above only shows that the output changed, these say what a row must be. The codes
// are enable, delete and restore; every row has CheckResult -1 and the native view.
struct HandRow {
  // Only a label for the failure message; it takes no part in the comparison.
  const char* kind;
  int32_t id;
  int32_t itemType;
  int isFile;
  // Holds a registry root, a folder with its closing backslash or the path of an ini file,
  // depending on the kind of item. The key then is a registry path, the full path of the file in
  // the folder, or the section name.
  const char* root;
  const char* key;
  const char* valueName;
  const char* value;
  const char* fileName;
  // Written just as Line prints the three codes: "0,11,0" is enable 0, delete 11, restore 0.
  const char* codes;
  const char* defVal;
  int status;  // GetStatus: 1 enabled, 0 disabled, -1 no status
};

// The status follows from the other columns. Rows with enable code 0 have no status and give -1;
// the others give 1, except the one whose key ends in "-", which gives 0.
const HandRow kHandRows[] = {
    // {'M', NTCV "\\Winlogon", "Taskman", 'S', "C:\\fx\\taskman.exe"}: single value 2 of the
    // machine's pass (id 10202), ScanValue with the data as file, restore only, default TASKMAN.EXE.
    {"single value", 10202, 1, 0, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon",
     "Taskman", "C:\\fx\\taskman.exe", "C:\\fx\\taskman.exe", "0,0,1", "TASKMAN.EXE", -1},
    // {'M', NTCV "\\Windows", "AppInit_DLLs", 'S', "C:\\fx\\ai1.dll, C:\\fx\\ai2.dll"}: a list split at
    // comma and blank, "Delete=11", id 10207; the second element comes after ", ".
    {"list", 10207, 11, 0, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows",
     "AppInit_DLLs", "C:\\fx\\ai2.dll", "C:\\fx\\ai2.dll", "0,11,0", "", -1},
    // {'M', CTL "\\Lsa", "Authentication Packages", 'M', "msv1_0|kerberos"}: a multi-string, each
    // element resolved with ".dll" to the system folder, where the fixture has kerberos.dll; id 90100.
    {"multi-string", 90100, 12, 0, "HKEY_LOCAL_MACHINE", "System\\CurrentControlSet\\Control\\Lsa",
     "Authentication Packages", "kerberos", "C:\\Windows\\system32\\kerberos.dll", "0,12,0", "", -1},
    // {'M', NTCV "\\OpenGLDrivers\\ogl", "DLL", 'S', "C:\\fx\\ogl"}: the OpenGL walker over the
    // sub-keys of OpenGLDrivers, data with DLL extension, so the file gains ".dll"; id 10214.
    {"walker", 10214, 1, 0, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers\\ogl",
     "DLL", "C:\\fx\\ogl", "C:\\fx\\ogl.dll", "1,1,0", "", 1},
    // file("C:\\Users\\All\\Startup\\b.exe") in the folder of the machine's "Common Startup" value
    // "C:\\Users\\All\\Startup": a plain file of the folder pass, id 10101, folder codes.
    {"folder pass, plain file", 10101, 3, 1, "C:\\Users\\All\\Startup\\", "C:\\Users\\All\\Startup\\b.exe", "", "",
     "C:\\Users\\All\\Startup\\b.exe", "2,2,0", "", 1},
    // shortcut("C:\\Users\\All\\Startup\\a.lnk", "C:\\fx\\lnk.exe", "/x") in the same folder: the
    // target with its arguments goes to the command-line rules, which keep the program.
    {"folder pass, shortcut", 10101, 2, 1, "C:\\Users\\All\\Startup\\", "C:\\Users\\All\\Startup\\a.lnk", "", "",
     "C:\\fx\\lnk.exe", "2,2,0", "", 1},
    // SetIni("C:\\Windows\\win.ini", "windows", "load", "C:\\fx\\iniload.exe"): ini row 1, id 10209.
    {"ini row", 10209, 4, 0, "C:\\Windows\\win.ini", "windows", "load", "C:\\fx\\iniload.exe", "C:\\fx\\iniload.exe",
     "3,3,0", "", 1},
    // {'M', CV "\\Run-", "r1off", 'S', "C:\\fx\\run1off.exe"}: the "-" twin of the machine's Run key,
    // read after the key itself; listed as disabled.
    {"disabled \"-\" key", 10201, 1, 0, "HKEY_LOCAL_MACHINE", "Software\\Microsoft\\Windows\\CurrentVersion\\Run-",
     "r1off", "C:\\fx\\run1off.exe", "C:\\fx\\run1off.exe", "1,1,0", "", 0},
};

// Every row is checked against one full Refresh, so a hand row also shows that no other location
// yields the same item.
TEST_F(AutorunLocationsTest, RefreshGivesTheRowsWorkedOutByHand) {
  cat.Refresh();
  for (const HandRow& h : kHandRows) {
    SCOPED_TRACE(h.kind);
    // Filled only as far as Place reads it; the codes, the default and the view are added as text
    // below.
    TAutorunItem want;
    want.LocationId = h.id;
    want.ItemType = h.itemType;
    want.IsFile = static_cast<uint8_t>(h.isFile);
    want.Root = h.root;
    want.Key = h.key;
    want.ValueName = h.valueName;
    want.Value = h.value;
    want.FileName = h.fileName;
    const std::string place = Place(want);
    // The fixed parts are CheckResult -1 in front and view 0, the native one, at the end.
    const std::string wantLine = place + "|-1|" + h.codes + "|" + h.defVal + "|0";
    std::vector<const TAutorunItem*> same;
    for (const TAutorunItem& i : cat.Items)
      if (Place(i) == place) same.push_back(&i);
    // Catches an item that is absent as well as one listed twice. It also guards the access to
    // same[0], and it ends the test, so the rows after a failing one are not looked at.
    ASSERT_EQ(same.size(), 1u) << "items for " << place;
    EXPECT_EQ(Line(*same[0]), wantLine);
    EXPECT_EQ(ytk::TAutorunManager::GetStatus(*same[0]), h.status);
  }
}

// With no id to tell which hive is the current user's, none can be left out, and S-1-5-21-7 is
// listed under HKEY_USERS like any other. The id is cleared before Refresh because the scan is
// what uses it.
TEST_F(AutorunLocationsTest, UnknownUserSidReadsEveryHive) {
  sys.sid.clear();
  cat.Refresh();
  const TAutorunItem* self = Find(10201, "self.exe");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->Root, "HKEY_USERS");
  EXPECT_EQ(self->Key, "S-1-5-21-7\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
}

// Calls AddAutorunItem directly, without Refresh, so the list holds nothing but what is added here
// and the effect of the view can be followed item by item.
TEST_F(AutorunLocationsTest, ThirtyTwoBitViewNamesSysWow64) {
  TAutorunItem i;
  i.ItemType = ytk::kAutorunRegValue;
  i.Root = "HKEY_LOCAL_MACHINE";
  i.Key = "Software\\x";
  i.ValueName = "v";
  struct Case {
    // Used both as the value and as the file name. In the second case %SystemRoot% becomes
    // C:\Windows and System32 is then replaced, which gives C:\Windows\SysWOW64\env32.dll; a path
    // outside the system folder stays as it is.
    const char* text;
    const char* want;
  } cases[] = {
      {"C:\\Windows\\system32\\only32.dll", "C:\\Windows\\SysWOW64\\only32.dll"},
      {"%SystemRoot%\\System32\\env32.dll", "C:\\Windows\\SysWOW64\\env32.dll"},
      // WOW64 leaves these sub-folders alone.
      {"C:\\Windows\\system32\\spool\\drv.dll", "C:\\Windows\\system32\\spool\\drv.dll"},
      {"C:\\Apps\\a.exe", "C:\\Apps\\a.exe"},
  };
  const uint32_t view32 = ytk::kKeyWow64_32Key;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    i.Value = i.FileName = c.text;
    cat.AddAutorunItem(i, 10201, "", view32);
    ASSERT_FALSE(cat.Items.empty());
    EXPECT_EQ(cat.Items.back().FileName, c.want);
    EXPECT_EQ(cat.Items.back().View, ytk::kKeyWow64_32Key);
  }
  // Taken from the list rather than assumed, so the counts below hold however many cases the table
  // has.
  size_t n = cat.Items.size();
  // Read once more in the native view and then again in the 32-bit view: one item each time.
  i.Value = i.FileName = "C:\\Windows\\system32\\both.dll";
  // The native view comes first, and its item is the one that stays: the second call adds nothing,
  // and the View of the last item is still 0.
  cat.AddAutorunItem(i, 10201, "", 0);
  cat.AddAutorunItem(i, 10201, "", view32);
  ASSERT_EQ(cat.Items.size(), n + 1);
  EXPECT_EQ(cat.Items.back().View, 0u);
  // In a key the 32-bit programs have of their own, the same text is another entry: it names
  // the SysWOW64 file, never its native namesake.
  sys.sharedKeys = false;
  i.Value = i.FileName = "C:\\Windows\\system32\\own.dll";
  // The same two calls now give two items, n + 1 from the native view and n + 2 from the 32-bit
  // one, which brings the total to n + 3.
  cat.AddAutorunItem(i, 10201, "", 0);
  cat.AddAutorunItem(i, 10201, "", view32);
  ASSERT_EQ(cat.Items.size(), n + 3);
  EXPECT_EQ(cat.Items[n + 1].FileName, "C:\\Windows\\system32\\own.dll");
  EXPECT_EQ(cat.Items[n + 2].FileName, "C:\\Windows\\SysWOW64\\own.dll");
  EXPECT_EQ(cat.Items[n + 2].View, ytk::kKeyWow64_32Key);
}

}  // namespace

namespace {

// Works on items built by hand instead of found by Refresh, so no registry fake is installed. The
// operations take the item and, when they succeed, also change it to match its new place, which is
// why the tests look at both the item and the fake system.
class AutorunFileOpsTest : public ::testing::Test {
 protected:
  AutorunFileOpsTest() : parser(""), cat(parser, &sys) { ytk::InitLogSystem(); }
  // The folder must end in a backslash, because the name is appended to it as it stands. Action
  // code 2 is the one the folder pass gives its items.
  TAutorunItem FileItem(const std::string& folder, const std::string& name) {
    TAutorunItem i;
    i.ItemType = ytk::kAutorunFile;
    i.IsFile = 1;
    i.Root = folder;
    i.Key = i.FileName = folder + name;
    i.CfgParams = ytk::ParseAutorunActionText("GetStatus=2|Enable=2|Disable=2|Delete=2");
    return i;
  }
  // Takes the value from the fake ini file, so SetIni has to come first. The action text is left
  // to the caller because it decides which operations the item allows.
  TAutorunItem IniItem(const std::string& section, const std::string& key, const std::string& action) {
    TAutorunItem i;
    i.ItemType = ytk::kAutorunIniValue;
    i.Root = "C:\\Windows\\system.ini";
    i.Key = section;
    i.ValueName = key;
    sys.IniRead(i.Root, section, key, &i.Value);
    i.FileName = i.Value;
    i.CfgParams = ytk::ParseAutorunActionText(action);
    return i;
  }
  ytktest::FakeAutorunSystem sys;
  ytk::TParserAR parser;
  ytk::TAutorunManager cat;
};

TEST_F(AutorunFileOpsTest, StartupFileMovesToTheTwinFolderAndBack) {
  sys.AddFile("C:\\S\\Startup\\a.exe");
  sys.AddFile("C:\\S\\Startup\\b.exe");
  TAutorunItem i = FileItem("C:\\S\\Startup\\", "a.exe");
  // Disabling makes the twin folder, moves the file and rewrites Key: C:\S\Startup\a.exe becomes
  // C:\S\Startup-\a.exe.
  ASSERT_TRUE(cat.Disable(i));
  EXPECT_EQ(i.Key, "C:\\S\\Startup-\\a.exe");
  EXPECT_EQ(i.FileName, "C:\\S\\Startup\\a.exe");  // the file's old place, as listed
  EXPECT_EQ(sys.createdFolders.back(), "C:\\S\\Startup-\\");
  EXPECT_TRUE(sys.Has("C:\\S\\Startup-\\a.exe"));
  EXPECT_FALSE(sys.Has("C:\\S\\Startup\\a.exe"));
  EXPECT_EQ(ytk::TAutorunManager::GetStatus(i), 0);
  // Refused because Key already lies in the twin folder; a second "-" is never added.
  EXPECT_FALSE(cat.Disable(i));
  ASSERT_TRUE(cat.Enable(i));
  EXPECT_EQ(i.Key, "C:\\S\\Startup\\a.exe");
  EXPECT_TRUE(sys.Has("C:\\S\\Startup\\a.exe"));
  // The neighbour has stayed in place through both moves.
  EXPECT_TRUE(sys.Has("C:\\S\\Startup\\b.exe"));

  // A file of that name already in the twin: the move fails and nothing changes.
  sys.AddFile("C:\\S\\Startup-\\b.exe");
  TAutorunItem b = FileItem("C:\\S\\Startup\\", "b.exe");
  // The file already in the twin is not overwritten, and Key still names the place where the file
  // really is.
  EXPECT_FALSE(cat.Disable(b));
  EXPECT_EQ(b.Key, "C:\\S\\Startup\\b.exe");
  EXPECT_TRUE(sys.Has("C:\\S\\Startup\\b.exe"));
  // A twin folder that cannot be made: no move.
  sys.failFolders = true;
  // Enable has set the item's Key back to the live folder, so the only obstacle here is the folder
  // that cannot be made.
  EXPECT_FALSE(cat.Disable(i));
  EXPECT_EQ(i.Key, "C:\\S\\Startup\\a.exe");
  sys.failFolders = false;

  ASSERT_TRUE(cat.Delete(i));
  EXPECT_FALSE(sys.Has("C:\\S\\Startup\\a.exe"));
  EXPECT_FALSE(cat.Delete(i));  // gone already
  // FileItem's action text has no Restore part, so there is no default to go back to.
  EXPECT_FALSE(cat.Restore(i));
}

// A value is moved by writing it to the "-" section and removing it from its own; the other keys
// must come through untouched.
TEST_F(AutorunFileOpsTest, IniValueMovesToTheTwinSectionKeepingNeighbours) {
  const std::string ini = "C:\\Windows\\system.ini";
  sys.SetIni(ini, "windows", "device", "keep");
  sys.SetIni(ini, "windows", "load", "C:\\x.exe");
  sys.SetIni(ini, "windows", "run", "C:\\y.exe");
  TAutorunItem i = IniItem("windows", "load", "GetStatus=3|Enable=3|Disable=3|Delete=3");
  ASSERT_TRUE(cat.Disable(i));
  EXPECT_EQ(i.Key, "windows-");
  EXPECT_EQ(sys.Section(ini, "windows"), "device=keep;run=C:\\y.exe;");
  EXPECT_EQ(sys.Section(ini, "windows-"), "load=C:\\x.exe;");
  EXPECT_EQ(ytk::TAutorunManager::GetStatus(i), 0);
  ASSERT_TRUE(cat.Enable(i));
  EXPECT_EQ(i.Key, "windows");
  // Enabling appends the key, so "load" now follows "run", though it stood before it at first. The
  // order within a section is not kept, the neighbours' values are.
  EXPECT_EQ(sys.Section(ini, "windows"), "device=keep;run=C:\\y.exe;load=C:\\x.exe;");
  EXPECT_EQ(sys.Section(ini, "windows-"), "");

  // Writes refused: the answer says so and the item stays.
  sys.readOnlyIni = true;
  // Both calls report failure, and Key does not run ahead to "windows-" when nothing was written.
  EXPECT_FALSE(cat.Disable(i));
  EXPECT_FALSE(cat.Delete(i));
  EXPECT_EQ(i.Key, "windows");
  sys.readOnlyIni = false;

  ASSERT_TRUE(cat.Delete(i));
  EXPECT_EQ(sys.Section(ini, "windows"), "device=keep;run=C:\\y.exe;");

  sys.SetIni(ini, "boot", "shell", "C:\\bad.exe");
  // The item allows Restore alone, with the default it needs; no status, disable or delete code is
  // given.
  TAutorunItem shell = IniItem("boot", "shell", "Restore=3|DefVal=Explorer.exe");
  EXPECT_EQ(ytk::TAutorunManager::GetStatus(shell), -1);
  // The ini file is writable again by now, so these two refusals come from the action codes and
  // not from a failed write.
  EXPECT_FALSE(cat.Disable(shell));
  EXPECT_FALSE(cat.Delete(shell));
  // Writes DefVal over C:\bad.exe in the same section and puts it in the item's Value too, so the
  // item agrees with the file without being read again.
  ASSERT_TRUE(cat.Restore(shell));
  EXPECT_EQ(shell.Value, "Explorer.exe");
  EXPECT_EQ(sys.Section(ini, "boot"), "shell=Explorer.exe;");
}

}  // namespace
