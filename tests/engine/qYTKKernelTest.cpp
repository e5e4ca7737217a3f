// Registry reference helpers of the removal engine over the in-memory registry: COM server files
// with TreatAs chains, Winlogon notification packages by file, browser-extension registrations.
#include "engine/removal/qYTKKernel.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../core/PathEnvFake.h"
#include "core/registry/RegistryApi.h"
#include "core/runtime/qLogSystem.h"
#include "core/registry/qRegistry.h"
#include "engine/qAVKernel.h"

namespace ytk {
namespace {

const std::string kNotifyKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon\\Notify";
const std::string kIE = "SOFTWARE\\Microsoft\\Internet Explorer\\";

// The fixture makes mem the default registry for the helpers under test and collects each log line
// with its level. Tests that need an empty registry install a local one and must put mem back
// before that one is destroyed.
class YTKKernelTest : public ::testing::Test {
 protected:
  // mem is declared before prev_, so it is already constructed when its address is handed over
  // here.
  YTKKernelTest() : prev_(SetDefaultRegistryApi(&mem)) {
    InitLogSystem();
    Ctx().Logger->SetOnLog([this](const std::string& t, int32_t level) { logs.emplace_back(t, level); });
  }
  ~YTKKernelTest() override {
    SetDefaultRegistryApi(prev_);
    InitLogSystem();  // the log handler points into this fixture
  }

  // The type chooses how the value is stored. With rdInteger the text is ignored and the number 1
  // is written, which gives a value that cannot be read as a path.
  void Put(RootKey root, const std::string& key, const std::string& name, const std::string& text,
           TRegDataType type = rdString) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true)) << key;
    if (type == rdExpandString) {
      r.WriteExpandString(name, text);
    } else if (type == rdInteger) {
      r.WriteInteger(name, 1);
    } else {
      r.WriteString(name, text);
    }
  }
  // Creates a key without any value, which is a different case from a key whose value is blank.
  void MakeKey(RootKey root, const std::string& key) {
    TRegistry r;
    r.SetRootKey(root);
    ASSERT_TRUE(r.OpenKey(key, true)) << key;
  }
  bool Exists(RootKey root, const std::string& key) {
    TRegistry r;
    r.SetRootKey(root);
    return r.KeyExists(key);
  }
  // The braces are added here, so callers pass the bare ID. The file goes into the default value
  // of the server key.
  void Server(const std::string& id, const std::string& sub, const std::string& file) {
    Put(kHkeyClassesRoot, "CLSID\\{" + id + "}\\" + sub, "", file);
  }

  MemRegistryApi mem;
  ytktest::FakePathEnv env;  // system folder C:\Windows\system32\, no files
  std::vector<std::pair<std::string, int32_t>> logs;

 private:
  IRegistryApi* prev_;
};

const char kA[] = "00000000-0000-0000-0000-00000000000A";
const char kB[] = "00000000-0000-0000-0000-00000000000B";

// CLSIDExists trims blanks and adds the braces itself. An ID that already has them is therefore
// looked up with two pairs and not found.
TEST_F(YTKKernelTest, CLSIDExistsWantsTheIdWithoutBraces) {
  MakeKey(kHkeyClassesRoot, std::string("CLSID\\{") + kA + "}");
  EXPECT_TRUE(CLSIDExists(kA));
  EXPECT_TRUE(CLSIDExists(std::string(" ") + kA + "\t"));
  EXPECT_FALSE(CLSIDExists(std::string("{") + kA + "}"));
  EXPECT_FALSE(CLSIDExists(kB));
  EXPECT_FALSE(CLSIDExists(""));
  EXPECT_FALSE(CLSIDExists("  "));  // not the CLSID key itself
  // Even with a key literally named "{}" present, an empty ID must not match, so the function has
  // to refuse it before building the path.
  MakeKey(kHkeyClassesRoot, "CLSID\\{}");
  EXPECT_FALSE(CLSIDExists(""));
}

// InprocServer32 is asked first, then LocalServer32, then LocalServer, and TreatAs only when none
// of them gives a file. The result is trimmed at its ends, while quotes and arguments stay in it.
TEST_F(YTKKernelTest, ServerFileInItsOrderOfKeys) {
  struct Row {
    const char* name;
    std::vector<std::pair<const char*, const char*>> keys;  // sub-key, default value ("" none)
    std::string expected;
  } rows[] = {
      {"in-process server", {{"InprocServer32", " C:\\x.dll "}, {"LocalServer32", "C:\\y.exe"}}, "C:\\x.dll"},
      {"empty InprocServer32 falls to LocalServer32",
       {{"InprocServer32", "  "}, {"LocalServer32", "\"C:\\y.exe\" /auto"}}, "\"C:\\y.exe\" /auto"},
      {"LocalServer last", {{"LocalServer", "C:\\old.exe"}}, "C:\\old.exe"},
      {"server key without default value", {{"InprocServer32", nullptr}}, ""},
      {"servers before TreatAs", {{"TreatAs", kB}, {"LocalServer32", "C:\\own.exe"}}, "C:\\own.exe"},
      {"TreatAs followed", {{"TreatAs", kB}}, "C:\\b.dll"},
      {"TreatAs with braces followed", {{"TreatAs", "{00000000-0000-0000-0000-00000000000B}"}}, "C:\\b.dll"},
      {"TreatAs to a missing class", {{"TreatAs", "00000000-0000-0000-0000-0000000000FF"}}, ""},
      {"no keys", {}, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    MakeKey(kHkeyClassesRoot, std::string("CLSID\\{") + kA + "}");
    // The second class has a server in every row, so a followed TreatAs gives C:\\b.dll, and that
    // answer in any other row would mean the link was taken too early.
    Server(kB, "InprocServer32", "C:\\b.dll");
    for (const auto& [sub, value] : r.keys) {
      // A null value makes the key without a default value, while "  " stores one that is blank.
      // Both must count as no server.
      if (value) {
        Server(kA, sub, value);
      } else {
        MakeKey(kHkeyClassesRoot, "CLSID\\{" + std::string(kA) + "}\\" + sub);
      }
    }
    EXPECT_EQ(GetCLSIDFileName(kA, 1), r.expected);
    // Unlike CLSIDExists, this function accepts an ID with braces and surrounding blanks and gives
    // the same answer as for the bare one.
    EXPECT_EQ(GetCLSIDFileName(std::string(" {") + kA + "} ", 1), r.expected);
    EXPECT_EQ(fresh.OpenHandleCount(), 0u);
    SetDefaultRegistryApi(&mem);
  }
  EXPECT_EQ(GetCLSIDFileName("", 1), "");
  EXPECT_EQ(GetCLSIDFileName("{}", 1), "");
}

// A number where a path should be must not end the search, so LocalServer32 is still asked. Its
// text comes back with %SystemRoot% unexpanded.
TEST_F(YTKKernelTest, UnreadableServerValueDoesNotHideTheNext) {
  Put(kHkeyClassesRoot, std::string("CLSID\\{") + kA + "}\\InprocServer32", "", "", rdInteger);
  Server(kA, "LocalServer32", "%SystemRoot%\\y.exe");
  EXPECT_EQ(GetCLSIDFileName(kA, 1), "%SystemRoot%\\y.exe");
  EXPECT_EQ(mem.OpenHandleCount(), 0u);
}

// Pads the decimal number to the 12 digits of the last group, so 9 gives
// 00000000-0000-0000-0000-000000000009.
std::string ChainId(int i) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "00000000-0000-0000-0000-%012d", i);
  return buf;
}

TEST_F(YTKKernelTest, TreatAsChainsAreBoundedAndLoopsEnd) {
  // Class i treats itself as class i+1; the last of each chain has the server.
  for (int steps : {9, 10, 11}) {
    SCOPED_TRACE(steps);
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    // A chain of nine steps links classes 0 to 9, and class 9 holds the server at depth 10. With
    // ten steps the server sits at depth 11, one beyond the limit, and the result is empty.
    for (int i = 0; i < steps; ++i) Server(ChainId(i), "TreatAs", ChainId(i + 1));
    Server(ChainId(steps), "InprocServer32", "C:\\end.dll");
    // Depth 1 at the first class: nine steps reach depth 10, the last one read.
    EXPECT_EQ(GetCLSIDFileName(ChainId(0), 1), steps <= 9 ? "C:\\end.dll" : "");
    SetDefaultRegistryApi(&mem);
  }
  // A class that points to itself and, below, two classes that point to each other have no server
  // to find. The call must return an empty name and not recurse without end.
  Server(kA, "TreatAs", kA);
  EXPECT_EQ(GetCLSIDFileName(kA, 1), "");
  Server(kA, "TreatAs", kB);
  Server(kB, "TreatAs", kA);
  EXPECT_EQ(GetCLSIDFileName(kA, 1), "");
  EXPECT_EQ(mem.OpenHandleCount(), 0u);
}

// The packages name one file in different ways: as a bare name, as a full path with blanks and
// other letter case, and through an environment variable. All of these must be resolved before
// they are compared with the given name.
TEST_F(YTKKernelTest, NotifyPackagesOfTheFileAreDeleted) {
  // The fake environment reports this file as present in the system folder, which is what lets the
  // bare name Evil.DLL resolve to the full path.
  env.AddFile("C:\\Windows\\system32\\evil.dll");
  Put(kHkeyLocalMachine, kNotifyKey + "\\bare", "DllName", "Evil.DLL");                   // in the system folder
  Put(kHkeyLocalMachine, kNotifyKey + "\\full", "DllName", " C:\\WINDOWS\\system32\\evil.dll ");
  Put(kHkeyLocalMachine, kNotifyKey + "\\expand", "DllName", "%SystemRoot%\\System32\\evil.dll", rdExpandString);
  Put(kHkeyLocalMachine, kNotifyKey + "\\bare-absent", "DllName", "other.dll");  // not in the system folder
  Put(kHkeyLocalMachine, kNotifyKey + "\\other", "DllName", "C:\\Windows\\system32\\good.dll");
  // A DllName that is no text, or is missing as in the next package, names no file and leaves the
  // package in place.
  Put(kHkeyLocalMachine, kNotifyKey + "\\number", "DllName", "", rdInteger);
  MakeKey(kHkeyLocalMachine, kNotifyKey + "\\nodll");
  Put(kHkeyLocalMachine, kNotifyKey + "\\full\\sub", "x", "y");  // deleted with its package

  DelWinlogonNotifyByFileName("c:\\windows\\system32\\EVIL.dll");
  for (const char* gone : {"bare", "full", "expand"}) {
    EXPECT_FALSE(Exists(kHkeyLocalMachine, kNotifyKey + "\\" + gone)) << gone;
  }
  for (const char* kept : {"bare-absent", "other", "number", "nodll"}) {
    EXPECT_TRUE(Exists(kHkeyLocalMachine, kNotifyKey + "\\" + kept)) << kept;
  }
  // There is one line for each deleted package and none for the key below "full". The line repeats
  // the name as the caller wrote it, not the spelling found in the registry.
  ASSERT_EQ(logs.size(), 3u);
  for (const auto& [text, level] : logs) {
    EXPECT_EQ(text, "$YTK1072 c:\\windows\\system32\\EVIL.dll");
    EXPECT_EQ(level, kLogInfo);
  }
  EXPECT_EQ(mem.OpenHandleCount(), 0u);

  // A bare name whose file is not in the system folder is compared as it stands.
  DelWinlogonNotifyByFileName("other.dll");
  EXPECT_FALSE(Exists(kHkeyLocalMachine, kNotifyKey + "\\bare-absent"));
}

TEST_F(YTKKernelTest, EmptyNameDeletesNoPackage) {
  // After trimming, this blank DllName would equal an empty file name. The call must refuse such a
  // name, or every package with a blank entry would be deleted.
  Put(kHkeyLocalMachine, kNotifyKey + "\\blank", "DllName", "  ");
  MakeKey(kHkeyLocalMachine, kNotifyKey + "\\nodll");
  DelWinlogonNotifyByFileName("");
  DelWinlogonNotifyByFileName("  ");
  EXPECT_TRUE(Exists(kHkeyLocalMachine, kNotifyKey + "\\blank"));
  EXPECT_TRUE(Exists(kHkeyLocalMachine, kNotifyKey + "\\nodll"));
  EXPECT_TRUE(logs.empty());
  // Without the Notify key nothing is created.
  MemRegistryApi fresh;
  SetDefaultRegistryApi(&fresh);
  DelWinlogonNotifyByFileName("C:\\x.dll");
  // The clean-up must open the key without creating it, so a machine that has no packages stays as
  // it was.
  EXPECT_FALSE(Exists(kHkeyLocalMachine, kNotifyKey));
  SetDefaultRegistryApi(&mem);
}

TEST_F(YTKKernelTest, NotifyPackageThatCannotBeDeletedIsLoggedAsAnError) {
  Put(kHkeyLocalMachine, kNotifyKey + "\\locked", "DllName", "C:\\x.dll");
  // The key below is needed because its restricted access is what blocks the deletion of the whole
  // package.
  Put(kHkeyLocalMachine, kNotifyKey + "\\locked\\inner", "v", "w");
  // The inner key grants reading only, so the tree cannot go.
  ASSERT_TRUE(mem.RestrictKey(kHkeyLocalMachine, kNotifyKey + "\\locked\\inner", kKeyRead));
  DelWinlogonNotifyByFileName("C:\\x.dll");
  // A failed deletion gives one error line, with the package name first and the file in brackets,
  // and no line that claims success.
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].second, kLogError);
  EXPECT_EQ(logs[0].first, "$YTK3703 locked (C:\\x.dll)");
}

// Each row registers the ID in one single place. Explorer bars and extensions are keys named after
// the ID, while toolbars and URL search hooks are values inside a shared key.
TEST_F(YTKKernelTest, BrowserExtensionInAnyPlaceOfEitherRoot) {
  const std::string id = "{11111111-2222-3333-4444-555555555555}";
  const std::string bare = "11111111-2222-3333-4444-555555555555";
  struct Row {
    const char* name;
    RootKey root;
    std::string key;
    bool asValue;  // a value named ID in Key, else the key Key + ID
  } rows[] = {
      {"machine Explorer bar", kHkeyLocalMachine, kIE + "Explorer Bars\\", false},
      {"machine extension", kHkeyLocalMachine, kIE + "Extensions\\", false},
      {"machine toolbar", kHkeyLocalMachine, kIE + "ToolBar", true},
      {"machine URL search hook", kHkeyLocalMachine, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", true},
      {"user Explorer bar", kHkeyCurrentUser, kIE + "Explorer Bars\\", false},
      {"user extension", kHkeyCurrentUser, kIE + "Extensions\\", false},
      {"user toolbar", kHkeyCurrentUser, kIE + "ToolBar", true},
      {"user URL search hook", kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MemRegistryApi fresh;
    SetDefaultRegistryApi(&fresh);
    // The machine's toolbar and search-hook lists exist, holding other IDs.
    Put(kHkeyLocalMachine, kIE + "ToolBar", "{00000000-0000-0000-0000-000000000001}", "");
    Put(kHkeyLocalMachine, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks",
        "{00000000-0000-0000-0000-000000000002}", "");
    // The ID must be unknown before the row adds it, so that the success below can come only from
    // that one place.
    EXPECT_FALSE(BHOExists(id));
    if (r.asValue) {
      Put(r.root, r.key, id, "");
    } else {
      MakeKey(r.root, r.key + id);
    }
    EXPECT_TRUE(BHOExists(id));
    // The ID is stored with braces, so the bare form is found only because the function adds them
    // after trimming.
    EXPECT_TRUE(BHOExists(bare));
    EXPECT_TRUE(BHOExists(" " + bare + " "));
    // Only the last digit differs, which shows that the whole ID is compared.
    EXPECT_FALSE(BHOExists("{11111111-2222-3333-4444-555555555556}"));
    EXPECT_EQ(fresh.OpenHandleCount(), 0u);
    SetDefaultRegistryApi(&mem);
  }
}

// All rows share one registry, so each deletion has to work: a registration left over from an
// earlier row would add a second line to a later one.
TEST_F(YTKKernelTest, EachBrowserExtensionPlaceLogsItsOwnKindWhenDeleted) {
  const std::string id = "{11111111-2222-3333-4444-555555555555}";
  const std::string bho = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
  struct Row {
    const char* name;
    RootKey root;
    std::string key;
    bool asValue;
    const char* line;
  } rows[] = {
      {"Explorer bar", kHkeyLocalMachine, kIE + "Explorer Bars\\", false, "$YTK0423 "},
      {"extension", kHkeyCurrentUser, kIE + "Extensions\\", false, "$YTK0425 "},
      {"helper object", kHkeyLocalMachine, bho, false, "$YTK3702 "},
      {"toolbar", kHkeyCurrentUser, kIE + "ToolBar", true, "$YTK3700 "},
      {"URL search hook", kHkeyLocalMachine, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", true, "$YTK3701 "},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.asValue) {
      Put(r.root, r.key, id, "");
    } else {
      MakeKey(r.root, r.key + id);
    }
    std::vector<std::string> lines;
    DelBHO(id, 0, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines, std::vector<std::string>{r.line + id});
  }
}

// Two classes are registered in the same places and only one is deleted. The other shows that
// neither a shared list nor a neighbouring key is touched.
TEST_F(YTKKernelTest, DelCLSIDRemovesEveryRegistrationOfTheClassAlone) {
  const std::string id = "{11111111-2222-3333-4444-555555555555}";
  const std::string other = "{99999999-2222-3333-4444-555555555555}";
  const std::string approved = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Shell Extensions\\Approved";
  const std::string bho = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\";
  const std::string active = "SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\";
  const std::string sts = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\SharedTaskScheduler";
  struct Place {
    RootKey root;
    std::string key;
    bool asValue;  // the ID names a value of Key, else a key below it
  };
  const Place places[] = {
      {kHkeyClassesRoot, "CLSID\\", false},
      {kHkeyClassesRoot, "CLSID\\Interface\\", false},
      {kHkeyLocalMachine, approved, true},
      {kHkeyLocalMachine, approved + "\\", false},
      {kHkeyLocalMachine, active, false},
      {kHkeyLocalMachine, sts, true},
      {kHkeyLocalMachine, kIE + "Explorer Bars\\", false},
      {kHkeyCurrentUser, kIE + "Extensions\\", false},
      {kHkeyLocalMachine, bho, false},
      {kHkeyCurrentUser, bho, false},
      {kHkeyLocalMachine, kIE + "ToolBar", true},
      {kHkeyCurrentUser, "Software\\Microsoft\\Internet Explorer\\URLSearchHooks", true},
  };
  // Looks for the class the way the place stores it, either as a key below p.key or as a value in
  // it. A list key that cannot be opened counts as not present.
  auto present = [&](const Place& p, const std::string& cls) {
    if (!p.asValue) return Exists(p.root, p.key + cls);
    TRegistry r;
    r.SetRootKey(p.root);
    return r.OpenKeyReadOnly(p.key) && r.ValueExists(cls);
  };
  // The ID is given once with braces and once bare between blanks. Both must remove the same
  // things, and since the places are filled again in each pass, the second form has its own work
  // to do.
  for (const char* given : {"{11111111-2222-3333-4444-555555555555}", " 11111111-2222-3333-4444-555555555555 "}) {
    SCOPED_TRACE(given);
    for (const std::string& cls : {id, other})
      for (const Place& p : places) {
        if (p.asValue) Put(p.root, p.key, cls, "x");
        else Put(p.root, p.key + cls + "\\Sub", "v", "x");
      }
    logs.clear();
    DelCLSID(given);
    for (const Place& p : places) {
      EXPECT_FALSE(present(p, id)) << p.key;
      EXPECT_TRUE(present(p, other)) << p.key;
    }
    // Each place was filled once, so there must be exactly one log line for each of them.
    EXPECT_EQ(logs.size(), std::size(places));
  }
  logs.clear();
  // A blank ID must be turned away at once. Joined to a path such as "CLSID\\" it would name the
  // parent key and put every class below it at risk.
  DelCLSID("  ");
  DelBHO("");
  EXPECT_TRUE(logs.empty());
  for (const Place& p : places) EXPECT_TRUE(present(p, other)) << p.key;
  EXPECT_EQ(mem.OpenHandleCount(), 0u);
}

TEST_F(YTKKernelTest, EmptyExtensionIdMatchesNothing) {
  // A key or value named "{}" must not make every blank ID registered.
  MakeKey(kHkeyLocalMachine, kIE + "Extensions\\{}");
  Put(kHkeyLocalMachine, kIE + "ToolBar", "{}", "");
  // The empty name is the key's default value, so a lookup with an empty ID that was not refused
  // would find it and report a registered extension.
  Put(kHkeyLocalMachine, kIE + "ToolBar", "", "default");
  EXPECT_FALSE(BHOExists(""));
  EXPECT_FALSE(BHOExists(" \t"));
  EXPECT_TRUE(BHOExists("{}"));  // written out, it is an ID like any other
}

}  // namespace
}  // namespace ytk
