// Path spellings, command lines and COM servers resolved on a fake file set and registry.
#include "core/system/qPathHelpers.h"
#include "core/text/qText.h"

#include <gtest/gtest.h>

#include "PathEnvFake.h"
#include "RegistryBackend.h"

namespace ytktest {
namespace {

using namespace ytk;

// A fake system with an in-memory registry holding the folders the macros read.
class PathHelpersTest : public ::testing::Test {
 protected:
  // Seeds the registry values that the folder macros are tested against. The helpers take no
  // registry argument, so the tests rely on scope_, built over reg_, to make their reads land
  // here. Changing a value below changes expected paths in several tests.
  PathHelpersTest() : scope_(reg_) {
    Set(kHkeyLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir", "C:\\Program Files");
    const char* shell = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    // The trailing backslash is deliberate: the macro test expects %AppData%\x to give one
    // backslash before x, so the stored one has to be dropped when the macro is replaced.
    Set(kHkeyCurrentUser, shell, "AppData", "C:\\Users\\u\\AppData\\Roaming\\");
    // Also serves %LocalSettings%. No Local Settings value is seeded, so that macro has to fall
    // back to this folder.
    Set(kHkeyCurrentUser, shell, "Local AppData", "C:\\Users\\u\\AppData\\Local");
    Set(kHkeyCurrentUser, shell, "Personal", "C:\\Users\\u\\Documents");
    const char* profiles = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList";
    // Stored as an expandable string whose text still holds a macro. Both %profiledir% and
    // %allusersprofile% are expected to come out with C: in its place, so the value must be
    // expanded further after it is read.
    Set(kHkeyLocalMachine, profiles, "ProfilesDirectory", "%SystemDrive%\\Documents and Settings", true);
    // Just a folder name, not a path. It yields a full path when joined to ProfilesDirectory, as
    // in C:\Documents and Settings\All Users.
    Set(kHkeyLocalMachine, profiles, "AllUsersProfile", "All Users");
  }

  // Writes one value, creating the key if it is absent. An empty name addresses the key's default
  // value, which is where the COM tests put their server paths. A failed ASSERT_TRUE returns from
  // this helper alone, so the calling test carries on without the value.
  void Set(RootKey root, const std::string& key, const std::string& name, const std::string& value,
           bool expand = false) {
    // A fresh object per call keeps the root and open key of one write from leaking into the next.
    TRegistry r(reg_);
    r.RootKey = root;
    ASSERT_TRUE(r.OpenKey(key, true));
    if (expand)
      r.WriteExpandString(name, value);
    else
      r.WriteString(name, value);
  }

  // Must stay declared before scope_: members are built in declaration order and destroyed in
  // reverse, so the registry exists before the scope refers to it and outlives it.
  MemRegistryApi reg_;
  DefaultRegistryScope scope_;
  // Holds the fake file set and environment variables. Tests add files to it because many helpers
  // choose their answer by whether a file exists. It is new for each test, so nothing added in one
  // is seen in another.
  FakePathEnv env_;
};

// One input and its expected output. The name merely labels a failure through SCOPED_TRACE and has
// no effect on the call.
struct Row {
  const char* name;
  const char* in;
  const char* out;
};

// Lower case for names: every letter the page carries, never a form, which lowered would be
// literal text naming another file.
TEST(LowerCaseNameTest, FormsStayAsTheyAre) {
  // Hides the namespace-level Row inside this test. The cells are std::string because the Cyrillic
  // ones are computed by ToAnsi at run time, and the row has to own that text.
  struct Row {
    const char* name;
    std::string in, want;
  } rows[] = {
      {"letters", "C:\\Tools\\EVIL.exe", "c:\\tools\\evil.exe"},
      {"a form", "C:\\<U+014D>X\\A.EXE", "c:\\<U+014D>x\\a.exe"},
      {"a form of six digits", "<U+1F600>B", "<U+1F600>b"},
      {"a '<' that starts no form", "<U+12>A<X", "<u+12>a<x"},
      {"Cyrillic of the page", ToAnsi("\xD0\x94\xD0\x9E\xD0\x9C"), ToAnsi("\xD0\xB4\xD0\xBE\xD0\xBC")},
      {"a trailing blank kept", "EVIL.DLL ", "evil.dll "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A recognised form keeps its capitals while the letters around it are lowered: <U+014D>X
    // becomes <U+014D>x. <U+12> has too few digits to be a form, so it is ordinary text and even
    // its U is lowered.
    EXPECT_EQ(LowerCaseName(r.in), r.want);
  }
}

// Prefixes count only as whole path components, which is why \WINDOWS\x.exe is mapped and
// \WindowsApps\x.exe is left alone. Any pair of slashes collapses to one backslash, so C:\a//b\/c
// gives C:\a\b\c, but a lone forward slash survives, as the file URL row shows. The leading pair
// of a UNC path is exempt from collapsing.
TEST_F(PathHelpersTest, NormalizePathSpellings) {
  const Row rows[] = {
      {"nt object prefix", "\\??\\C:\\Windows\\x.sys", "C:\\Windows\\x.sys"},
      {"long path prefix", "\\\\?\\C:\\x", "C:\\x"},
      {"device prefix", "\\\\.\\C:\\x", "C:\\x"},
      {"kernel system root", "\\SystemRoot\\system32\\drivers\\x.sys", "C:\\Windows\\system32\\drivers\\x.sys"},
      {"slash system root", "/SystemRoot/x.sys", "C:\\Windows\\x.sys"},
      {"bare system32", "system32\\drivers\\x.sys", "C:\\Windows\\system32\\drivers\\x.sys"},
      {"rooted system32", "\\System32\\x.dll", "C:\\Windows\\system32\\x.dll"},
      {"rooted windows", "\\WINDOWS\\x.exe", "C:\\Windows\\x.exe"},
      {"winnt", "\\winnt\\x.exe", "C:\\Windows\\x.exe"},
      {"win_xp", "\\WIN_XP\\x.exe", "C:\\Windows\\x.exe"},
      {"a longer name is no prefix", "\\WindowsApps\\x.exe", "\\WindowsApps\\x.exe"},
      {"unc kept, doubles collapsed", "\\\\server\\\\share\\\\x", "\\\\server\\share\\x"},
      {"forward doubles", "C:\\a//b\\/c", "C:\\a\\b\\c"},
      {"trimmed", "  C:\\x.exe  ", "C:\\x.exe"},
      {"system root macro", "%SystemRoot%\\x.dll", "C:\\Windows\\x.dll"},
      {"windir macro any case", "%WINDIR%\\x.dll", "C:\\Windows\\x.dll"},
      {"system32 macro", "%System32%\\x.dll", "C:\\Windows\\system32\\x.dll"},
      {"sysdisk macro", "%SysDisk%\\x", "C:\\x"},
      {"program files", "%ProgramFiles%\\A\\a.exe", "C:\\Program Files\\A\\a.exe"},
      {"environment", "%TEMP%\\x.tmp", "C:\\Temp\\x.tmp"},
      {"unknown variable kept", "%NOSUCH%\\x", "%NOSUCH%\\x"},
      {"runtime windows", "$(runtime.windows)\\x.exe", "C:\\Windows\\x.exe"},
      {"runtime system32", "$(Runtime.System32)\\x.dll", "C:\\Windows\\system32\\x.dll"},
      {"runtime drivers", "$(runtime.drivers)\\x.sys", "C:\\Windows\\system32\\drivers\\x.sys"},
      {"file url", "file:///C:/dir/x.exe", "C:/dir/x.exe"},
      {"file url backslashes", "file:\\\\C:\\x.exe", "C:\\x.exe"},
      {"plain path", "C:\\Program Files\\A\\a.exe", "C:\\Program Files\\A\\a.exe"},
      {"empty", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(NormalizePath(r.in), r.out);
  }
}

// Replacement order matters here. %allusersprofile%\s first becomes %SystemDrive%\Documents and
// Settings\All Users\s, and it ends up with C: because the drive macro is handled afterwards.
// Macro names match in any letter case, and a macro is replaced wherever it occurs, not just at
// the start.
TEST_F(PathHelpersTest, FolderMacrosComeFromTheRegistryAndTheSystem) {
  const Row rows[] = {
      {"app data without its trailing slash", "%AppData%\\x", "C:\\Users\\u\\AppData\\Roaming\\x"},
      {"local settings falls back to local app data", "%LocalSettings%\\y", "C:\\Users\\u\\AppData\\Local\\y"},
      {"personal", "%personal%\\z", "C:\\Users\\u\\Documents\\z"},
      {"all users completed by the later drive macro", "%allusersprofile%\\s",
       "C:\\Documents and Settings\\All Users\\s"},
      {"profile dir", "%profiledir%", "C:\\Documents and Settings"},
      {"user profile", "%USERPROFILE%\\d", "C:\\Users\\u\\d"},
      {"every occurrence", "%WinDir%;%windir%", "C:\\Windows;C:\\Windows"},
      {"program files guess", "%PF%\\App", "C:\\Program Files\\App"},
      {"tmp", "%Tmp%\\t", "C:\\Temp\\t"},
      {"system drive", "%SYSTEMDRIVE%", "C:"},
      {"no macro", "C:\\x", "C:\\x"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(ExpandFolderMacros(r.in), r.out);
  }
}

TEST_F(PathHelpersTest, LauncherPrefixesAreStrippedInOrder) {
  const Row rows[] = {
      {"rundll32.exe", "rundll32.exe shell32.dll,Control_RunDLL", "shell32.dll,Control_RunDLL"},
      {"rundll32", "RUNDLL32 x.dll,Entry", "x.dll,Entry"},
      {"cmd /c", "cmd.exe /c C:\\t\\run.bat", "C:\\t\\run.bat"},
      {"cmd", "CMD.EXE C:\\t\\run.bat", "C:\\t\\run.bat"},
      {"explorer", "explorer.exe C:\\x.exe", "C:\\x.exe"},
      {"one pass in table order", "cmd.exe /c rundll32.exe C:\\a.dll,E", "rundll32.exe C:\\a.dll,E"},
      {"in order within one pass", "rundll32.exe cmd.exe /c x.bat", "x.bat"},
      {"nine characters are too short", "cmd.exe x", "cmd.exe x"},
      {"no blank", "rundll32.exe,x.dll", "rundll32.exe,x.dll"},
      {"launcher in the middle stays", "C:\\x.exe rundll32 y", "C:\\x.exe rundll32 y"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(StripLauncherPrefix(r.in), r.out);
  }
}

// Stripping runs both before and after the cut. For "cmd.exe /c rundll32.exe C:\a.dll,E" the first
// pass leaves "rundll32.exe C:\a.dll,E", the cut at the comma leaves "rundll32.exe C:\a.dll", and
// the second pass leaves C:\a.dll.
TEST_F(PathHelpersTest, CommandLinesAreCutToTheirProgram) {
  // Makes the difference between the two comma rows: this path exists and is returned whole,
  // whereas C:\Dir,2\tool.exe does not and is cut at its comma to C:\Dir.
  env_.AddFile("C:\\Dir,1\\tool.exe");
  // Lets the bare name notepad.exe be found by searching, since that row gives no folder.
  env_.AddFile("C:\\Windows\\notepad.exe");
  const Row rows[] = {
      {"rundll32 entry point", "rundll32.exe C:\\x.dll,Entry", "C:\\x.dll"},
      {"launchers stripped again after the cut", "cmd.exe /c rundll32.exe C:\\a.dll,E", "C:\\a.dll"},
      {"quoted program with arguments", "\"C:\\Program Files\\A\\a.exe\" -x", "C:\\Program Files\\A\\a.exe"},
      {"switch", "C:\\x.exe /s", "C:\\x.exe"},
      {"semicolon", "C:\\y.exe;z", "C:\\y.exe"},
      {"question mark", "C:\\y.exe?q", "C:\\y.exe"},
      {"dll arguments", "C:\\a.DLL arg", "C:\\a.DLL"},
      {"sys arguments", "C:\\d.sys x y", "C:\\d.sys"},
      {"existing path with a comma is kept whole", "C:\\Dir,1\\tool.exe", "C:\\Dir,1\\tool.exe"},
      {"missing path with a comma is cut", "C:\\Dir,2\\tool.exe", "C:\\Dir"},
      {"comma within the first characters stays", "a,b", "a,b"},
      {"search path", "notepad.exe", "C:\\Windows\\notepad.exe"},
      {"cut of a long tail leaves nothing of it", "C:\\x.dll,", "C:\\x.dll"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(CutCommandArguments(r.in), r.out);
  }
  // The cut removes everything after the delimiter, however long.
  EXPECT_EQ(CutCommandArguments("C:\\x.dll," + std::string(900, 'a')), "C:\\x.dll");
}

// Covers the whole chain from a stored command to a file: normalising, stripping launchers,
// cutting arguments, then trying folders and the default extension. When nothing matches, the
// answer is the cut text and not an empty string, so a non-empty result does not prove that the
// file exists.
TEST_F(PathHelpersTest, CommandsResolveToTheFileTheyStart) {
  env_.AddFile("C:\\Program Files\\A\\a.exe");
  env_.AddFile("C:\\Windows\\system32\\Drivers\\x.sys");
  env_.AddFile("C:\\Windows\\system32\\svchost.exe");
  env_.AddFile("C:\\Windows\\system32\\z.dll");
  // Registered under system32 but asked for as System32 in the kernel path row. The lookup ignores
  // case, and the answer keeps the spelling of the request.
  env_.AddFile("C:\\Windows\\system32\\drivers\\k.sys");
  env_.AddFile("C:\\Windows\\w.exe");
  // Present in SysWOW64 alone, so even the native view has to reach that folder as a later guess.
  env_.AddFile("C:\\Windows\\SysWOW64\\only32.dll");
  env_.AddFile("C:\\Tools\\my tool.exe");
  // Adds the default extension, which is used when the command names a file without one: "x" with
  // .sys finds x.sys.
  const struct {
    const char* name;
    const char* in;
    const char* ext;
    const char* out;
  } rows[] = {
      {"quoted with arguments", "\"C:\\Program Files\\A\\a.exe\" -x", ".exe", "C:\\Program Files\\A\\a.exe"},
      {"unquoted with blanks", "C:\\Program Files\\A\\a.exe -x", ".exe", "C:\\Program Files\\A\\a.exe"},
      {"missing extension found by the prefix walk", "C:\\Program Files\\A\\a -x", ".exe",
       "C:\\Program Files\\A\\a.exe"},
      {"bare name in drivers", "x", ".sys", "C:\\Windows\\system32\\Drivers\\x.sys"},
      {"bare name with extension in drivers", "x.sys", ".sys", "C:\\Windows\\system32\\Drivers\\x.sys"},
      {"service image with macro", "%SystemRoot%\\system32\\svchost.exe -k netsvcs", ".exe",
       "C:\\Windows\\system32\\svchost.exe"},
      {"rundll32 form", "rundll32.exe C:\\Windows\\system32\\z.dll,Start", ".dll", "C:\\Windows\\system32\\z.dll"},
      {"kernel path", "\\SystemRoot\\System32\\drivers\\k.sys", ".sys", "C:\\Windows\\System32\\drivers\\k.sys"},
      {"system32 relative", "system32\\z.dll", ".dll", "C:\\Windows\\system32\\z.dll"},
      {"windows folder guess", "w.exe", ".exe", "C:\\Windows\\w.exe"},
      {"syswow64 guess", "only32.dll", ".dll", "C:\\Windows\\SysWOW64\\only32.dll"},
      {"blank in the file name", "C:\\Tools\\my tool.exe /q", ".exe", "C:\\Tools\\my tool.exe"},
      {"missing file gives the cut text", "\"C:\\none\\x.exe\" -a", ".exe", "C:\\none\\x.exe"},
      {"empty", "   ", ".exe", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    // In "C:\Program Files\A\a -x" the text before a blank is tried with the extension added, so
    // the prefix C:\Program Files\A\a finds a.exe. View 0 asks for no 32-bit redirection.
    EXPECT_EQ(ResolveFileFromCommand(r.in, r.ext, 0), r.out);
  }
}

// An image path the system gives is a file name, whatever is on the disk: a folder with a blank
// renamed away under a running image leaves a path that the command-line reading would take
// for the neighbour its text begins with.
TEST_F(PathHelpersTest, ImagePathsNameTheirFileAndAreNeverReadAsCommands) {
  // The neighbour that a command-line reading would wrongly pick. Without it the first row would
  // pass even if the path were read as a command.
  env_.AddFile("C:\\p2\\note.exe");
  // Exists in system32 so that the bare name row means something: smss.exe comes back unchanged
  // although a search could have found it.
  env_.AddFile("C:\\Windows\\system32\\smss.exe");
  const Row rows[] = {
      {"renamed away under a blank", "c:\\p2\\note x\\sleeper.exe", "c:\\p2\\note x\\sleeper.exe"},
      {"arguments are part of the name", "C:\\p2\\note -x", "C:\\p2\\note -x"},
      {"a trailing blank is part of the name", "C:\\p2\\note.exe ", "C:\\p2\\note.exe "},
      {"no variable expanded", "C:\\u\\%windir%\\explorer.exe", "C:\\u\\%windir%\\explorer.exe"},
      {"nt object prefix", "\\??\\C:\\Windows\\system32\\csrss.exe", "C:\\Windows\\system32\\csrss.exe"},
      {"long path prefix", "\\\\?\\C:\\p2\\x.exe", "C:\\p2\\x.exe"},
      {"long unc prefix", "\\\\?\\UNC\\srv\\share\\x.exe", "\\\\srv\\share\\x.exe"},
      {"kernel system root", "\\SystemRoot\\System32\\smss.exe", "C:\\Windows\\System32\\smss.exe"},
      {"an object prefix without a drive stays", "\\??\\GLOBALROOT\\x", "\\??\\GLOBALROOT\\x"},
      {"a bare name stays", "smss.exe", "smss.exe"},
      {"empty", "", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The Windows folder is passed in with its trailing backslash, and the \SystemRoot row still
    // expects a single separator after it.
    EXPECT_EQ(SystemImagePathToFile(r.in, "C:\\Windows\\"), r.out);
  }
  // Contrast with the first row above: the prefix c:\p2\note ends at a blank and, with .exe added,
  // matches the neighbour. This is why image paths must not go through ResolveFileFromCommand.
  EXPECT_EQ(ResolveFileFromCommand("c:\\p2\\note x\\sleeper.exe", ".exe", 0), "c:\\p2\\note.exe")
      << "what a command-line reading makes of it";
}

// The same commands are resolved under both views. twin.dll exists in both folders, so the view
// alone decides which copy is returned; native.dll exists only in system32, to show that the
// 32-bit view does not fall back to it.
TEST_F(PathHelpersTest, TheThirtyTwoBitViewMeansSysWow64) {
  env_.AddFile("C:\\Windows\\system32\\twin.dll");
  env_.AddFile("C:\\Windows\\SysWOW64\\twin.dll");
  env_.AddFile("C:\\Windows\\system32\\native.dll");
  const struct {
    const char* in;
    uint32_t view;
    const char* out;
  } rows[] = {
      {"C:\\Windows\\system32\\twin.dll", 0, "C:\\Windows\\system32\\twin.dll"},
      {"C:\\Windows\\system32\\twin.dll", kKeyWow64_32Key, "C:\\Windows\\SysWOW64\\twin.dll"},
      {"%SystemRoot%\\System32\\twin.dll", kKeyWow64_32Key, "C:\\Windows\\SysWOW64\\twin.dll"},
      {"twin.dll", kKeyWow64_32Key, "C:\\Windows\\SysWOW64\\twin.dll"},
      {"twin.dll", 0, "C:\\Windows\\system32\\twin.dll"},
      {"rundll32.exe twin.dll,X", kKeyWow64_32Key, "C:\\Windows\\SysWOW64\\twin.dll"},
      // No 32-bit file: the answer names the missing SysWOW64 file, never the 64-bit one.
      {"C:\\Windows\\system32\\native.dll", kKeyWow64_32Key, "C:\\Windows\\SysWOW64\\native.dll"},
  };
  for (const auto& r : rows) {
    // The view goes into the label because the same input appears once for each view.
    SCOPED_TRACE(std::string(r.in) + (r.view ? " (32-bit)" : ""));
    EXPECT_EQ(ResolveFileFromCommand(r.in, ".dll", r.view), r.out);
  }
  // The view is derived from the key path: a Wow6432Node component selects the 32-bit view
  // wherever it stands, at the front or further in.
  EXPECT_EQ(RegViewOfKeyPath("SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run", 0), kKeyWow64_32Key);
  EXPECT_EQ(RegViewOfKeyPath("Wow6432Node\\CLSID", 0), kKeyWow64_32Key);
  EXPECT_EQ(RegViewOfKeyPath("SOFTWARE\\Microsoft\\Run", 0), 0u);
  // The component has to match in full; a longer name that merely begins with Wow6432Node does not
  // count.
  EXPECT_EQ(RegViewOfKeyPath("SOFTWARE\\Wow6432NodeX", 0), 0u);
  // A view passed by the caller is kept when the path itself says nothing.
  EXPECT_EQ(RegViewOfKeyPath("SOFTWARE\\Microsoft\\Run", kKeyWow64_32Key), kKeyWow64_32Key);
}

// {A} is registered in three places with different files, so the returned name tells which place
// was read. Blank or empty entries count as absent, and the lookup moves on to the next server key
// or from the user's branch to the machine's.
TEST_F(PathHelpersTest, ComServersArePerUserFirstThenMachineThenThe32BitBranch) {
  Set(kHkeyCurrentUser, "Software\\Classes\\CLSID\\{A}\\InprocServer32", "", "user.dll");
  Set(kHkeyClassesRoot, "CLSID\\{A}\\InprocServer32", "", "machine.dll");
  Set(kHkeyClassesRoot, "CLSID\\{B}\\InprocServer32", "", "  ");
  Set(kHkeyClassesRoot, "CLSID\\{B}\\LocalServer32", "", "\"%ProgramFiles%\\b.exe\" /auto");
  Set(kHkeyClassesRoot, "CLSID\\{C}\\InprocServer", "", "old.dll");
  Set(kHkeyCurrentUser, "Software\\Classes\\CLSID\\{D}\\InprocServer32", "", "");
  Set(kHkeyClassesRoot, "CLSID\\{D}\\InprocServer32", "", "d.dll");
  Set(kHkeyClassesRoot, "Wow6432Node\\CLSID\\{A}\\InprocServer32", "", "x86.dll");
  // Ids are accepted without braces and with surrounding blanks. The answer is the stored command
  // as it stands, with quotes, macros and arguments, so callers have to resolve it to a file
  // themselves.
  const Row rows[] = {
      {"per user wins", "{A}", "user.dll"},
      {"blank first server skipped, stored text kept", "B", "\"%ProgramFiles%\\b.exe\" /auto"},
      {"16-bit era key", " {C} ", "old.dll"},
      {"empty per-user entry falls through", "{D}", "d.dll"},
      {"unknown class", "{E}", ""},
      {"empty id", " {} ", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(GetCLSIDServerPath(r.in, 0), r.out);
  }
  // Under the 32-bit view the Wow6432Node entry is returned even though {A} has per-user and
  // machine entries. {B} lacks such an entry and gives an empty string: there is no fallback to
  // its native registration.
  EXPECT_EQ(GetCLSIDServerPath("{A}", kKeyWow64_32Key), "x86.dll");
  EXPECT_EQ(GetCLSIDServerPath("{B}", kKeyWow64_32Key), "");
}

// Errors are folded into the return value, so callers cannot tell a missing key from a missing
// value or a wrong type. An empty string or a stored -1 would look like a failure too.
TEST_F(PathHelpersTest, OneCallReadsAnswerEmptyOrMinusOneOnAnyFailure) {
  TRegistry r(reg_);
  r.RootKey = kHkeyCurrentUser;
  ASSERT_TRUE(r.OpenKey("Software\\T", true));
  r.WriteString("s", "text");
  r.WriteInteger("d", 42);
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\T", "s"), "text");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\T", "d"), "") << "a wrong type raises inside";
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\T", "none"), "");
  EXPECT_EQ(RegReadString(kHkeyCurrentUser, "Software\\None", "s"), "");
  EXPECT_EQ(RegReadInteger(kHkeyCurrentUser, "Software\\T", "d"), 42);
  EXPECT_EQ(RegReadInteger(kHkeyCurrentUser, "Software\\T", "s"), -1);
  EXPECT_EQ(RegReadInteger(kHkeyCurrentUser, "Software\\None", "d"), -1);
  // The seeded ProgramFilesDir has no trailing backslash; the answer does, so a file name can be
  // appended directly.
  EXPECT_EQ(GetProgramFilesFolder(), "C:\\Program Files\\");
}

TEST_F(PathHelpersTest, SearchAndExpandFallBackToTheTextGiven) {
  env_.AddFile("C:\\Windows\\system32\\calc.exe");
  EXPECT_EQ(SearchFilePath("calc", ".exe"), "C:\\Windows\\system32\\calc.exe");
  // On a miss the name comes back as given, without the extension that was tried.
  EXPECT_EQ(SearchFilePath("nothing", ".exe"), "nothing");
  // Stored in capitals and asked for as %long%, so the variable lookup has to ignore case.
  env_.vars["LONG"] = std::string(400, 'L');
  EXPECT_EQ(ExpandEnvStrings("  %long%  "), std::string(400, 'L')) << "trimmed, never cut at 300";
}

TEST(DelimitedList, AppendsWithTheSeparatorOnlyBetweenItems) {
  std::string list;
  EXPECT_TRUE(AppendToDelimitedList(list, "a", ", "));
  EXPECT_EQ(list, "a");
  // The separator's own blank and the item's leading blank both stay, which gives the two blanks
  // in "a,  b".
  EXPECT_TRUE(AppendToDelimitedList(list, " b", ", "));
  EXPECT_EQ(list, "a,  b") << "the item goes in as passed";
  // A blank item is refused: the call returns false and adds neither the item nor a separator.
  EXPECT_FALSE(AppendToDelimitedList(list, "  ", ", "));
  EXPECT_EQ(list, "a,  b");
  std::string blank = "   ";
  // Whether a separator is needed depends on the list being blank, not on its length. The three
  // blanks already there are kept in front of x.
  EXPECT_TRUE(AppendToDelimitedList(blank, "x", ";"));
  EXPECT_EQ(blank, "   x") << "a blank list takes no separator";
}

}  // namespace
}  // namespace ytktest
