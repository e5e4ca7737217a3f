// The catalogue on the real registry, file system and ini functions under Wine: round trips of
// single values, list elements, start-up folder files and ini entries, and a real Refresh.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <vector>

#include "../common/LinkTestUtil.h"
#include "../common/TestUtil.h"
#include "core/files/qFileNames.h"
#include "core/runtime/qLogSystem.h"
#include "core/files/qNameFile.h"
#include "core/registry/qRegistry.h"
#include "core/text/qText.h"
#include "engine/autoruns/qAutoruns.h"
#include "engine/autoruns/qParserAR.h"

namespace {

using ytk::TAutorunItem;

std::string Pid() { return std::to_string(GetCurrentProcessId()); }

DWORD Type(HKEY root, const std::string& k, const std::string& name, std::string* data = nullptr,
           REGSAM view = 0) {
  HKEY h;
  if (RegOpenKeyExA(root, k.c_str(), 0, KEY_READ | view, &h) != ERROR_SUCCESS) return 0;
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(h, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) type = 0;
  if (data != nullptr && type != 0) {
    data->assign(size, '\0');
    RegQueryValueExA(h, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data->data()), &size);
    data->resize(size);
  }
  RegCloseKey(h);
  return type;
}

void SetValue(HKEY root, const std::string& k, const std::string& name, DWORD type, const std::string& data,
              REGSAM view = 0) {
  HKEY h;
  ASSERT_EQ(RegCreateKeyExA(root, k.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                 static_cast<DWORD>(data.size()));
  RegCloseKey(h);
}

bool MakeShortcut(const std::string& path, const std::string& target, const std::string& args) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  link->SetPath(target.c_str());
  link->SetArguments(args.c_str());
  IPersistFile* file = nullptr;
  bool ok = false;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    std::wstring w(path.begin(), path.end());
    ok = SUCCEEDED(file->Save(w.c_str(), TRUE));
    file->Release();
  }
  link->Release();
  return ok;
}

class AutorunLocationsWinTest : public ::testing::Test {
 protected:
  AutorunLocationsWinTest() : parser(""), cat(parser) {
    ytk::InitLogSystem();
    CoInitialize(nullptr);
    base = "Software\\ytk-autorun-loc-test-" + Pid();
  }
  ~AutorunLocationsWinTest() override {
    RegDeleteTreeA(HKEY_CURRENT_USER, base.c_str());
    CoUninitialize();
  }
  TAutorunItem RegItem(const std::string& key, const std::string& name, const std::string& value,
                       const std::string& action) {
    TAutorunItem i;
    i.ItemType = ytk::kAutorunRegValue;
    i.Root = "HKEY_CURRENT_USER";
    i.Key = key;
    i.ValueName = name;
    i.Value = value;
    i.CfgParams = ytk::ParseAutorunActionText(action);
    return i;
  }
  const TAutorunItem* Find(const std::string& key, const std::string& fileEnd) {
    for (const TAutorunItem& i : cat.Items)
      if (ytk::SameText(i.Key, key) && ytk::EndsText(fileEnd, i.FileName)) return &i;
    return nullptr;
  }
  std::string base;
  ytk::TParserAR parser;
  ytk::TAutorunManager cat;
};

TEST_F(AutorunLocationsWinTest, SingleValueAndListElementsKeepTypesAndNeighbours) {
  const std::string key = base + "\\Winlogon";
  SetValue(HKEY_CURRENT_USER, key, "Shell", REG_EXPAND_SZ, std::string("%SystemRoot%\\bad.exe") + '\0');
  SetValue(HKEY_CURRENT_USER, key, "Other", REG_SZ, std::string("keep") + '\0');
  TAutorunItem shell = RegItem(key, "Shell", "%SystemRoot%\\bad.exe",
                               "GetStatus=1|Enable=1|Disable=1|Delete=1|Restore=1|DefVal=Explorer.exe");
  ASSERT_TRUE(cat.Disable(shell));
  EXPECT_EQ(Type(HKEY_CURRENT_USER, key + "-", "Shell"), static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(Type(HKEY_CURRENT_USER, key, "Shell"), 0u);
  ASSERT_TRUE(cat.Enable(shell));
  EXPECT_EQ(Type(HKEY_CURRENT_USER, key, "Shell"), static_cast<DWORD>(REG_EXPAND_SZ));
  ASSERT_TRUE(cat.Restore(shell));
  std::string data;
  EXPECT_EQ(Type(HKEY_CURRENT_USER, key, "Shell", &data), static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(data, std::string("Explorer.exe") + '\0');
  EXPECT_EQ(Type(HKEY_CURRENT_USER, key, "Other", &data), static_cast<DWORD>(REG_SZ));
  EXPECT_EQ(data, std::string("keep") + '\0');

  // A delimited list: one whole element out, the type and the other elements stay.
  SetValue(HKEY_CURRENT_USER, key, "AppInit_DLLs", REG_EXPAND_SZ,
           std::string("C:\\a\\xb.dll, C:\\a\\b.dll, C:\\a\\c.dll") + '\0');
  TAutorunItem el = RegItem(key, "AppInit_DLLs", "C:\\a\\b.dll", "Delete=11");
  el.ItemType = ytk::kAutorunListItem;
  ASSERT_TRUE(cat.Delete(el));
  EXPECT_EQ(Type(HKEY_CURRENT_USER, key, "AppInit_DLLs", &data), static_cast<DWORD>(REG_EXPAND_SZ));
  EXPECT_EQ(data, std::string("C:\\a\\xb.dll, C:\\a\\c.dll") + '\0');

  // A multi-string: the element and its NUL out, the rest stays.
  SetValue(HKEY_CURRENT_USER, key, "Packages", REG_MULTI_SZ, std::string("msv1_0\0kerb\0msv\0\0", 18));
  TAutorunItem pk = RegItem(key, "Packages", "kerb", "GetStatus=1|Enable=0|Disable=0|Delete=12");
  pk.ItemType = ytk::kAutorunMultiItem;
  ASSERT_TRUE(cat.Delete(pk));
  EXPECT_EQ(Type(HKEY_CURRENT_USER, key, "Packages", &data), static_cast<DWORD>(REG_MULTI_SZ));
  EXPECT_EQ(data, std::string("msv1_0\0msv\0\0", 12));
}

TEST_F(AutorunLocationsWinTest, StartupFolderFileAndIniRoundTrips) {
  ytktest::TempDir tmp;
  const std::string folder = ytk::NormalizeFolderPath(tmp.Path()) + "Startup\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytes(folder + "a.exe", "MZ"));
  ASSERT_TRUE(ytktest::WriteFileBytes(folder + "b.exe", "MZ"));
  TAutorunItem i;
  i.ItemType = ytk::kAutorunFile;
  i.IsFile = 1;
  i.Root = folder;
  i.Key = i.FileName = folder + "a.exe";
  i.CfgParams = ytk::ParseAutorunActionText("GetStatus=2|Enable=2|Disable=2|Delete=2");
  ASSERT_TRUE(cat.Disable(i));
  const std::string twin = ytk::NormalizeFolderPath(tmp.Path()) + "Startup-\\a.exe";
  EXPECT_EQ(i.Key, twin);
  EXPECT_NE(GetFileAttributesA(twin.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetFileAttributesA((folder + "a.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  // A file of the same name already back in the folder: Enable fails and says so.
  ASSERT_TRUE(ytktest::WriteFileBytes(folder + "a.exe", "other"));
  EXPECT_FALSE(cat.Enable(i));
  EXPECT_EQ(i.Key, twin);
  ASSERT_TRUE(DeleteFileA((folder + "a.exe").c_str()));
  ASSERT_TRUE(cat.Enable(i));
  EXPECT_EQ(i.Key, folder + "a.exe");
  EXPECT_NE(GetFileAttributesA((folder + "b.exe").c_str()), INVALID_FILE_ATTRIBUTES);
  SetFileAttributesA(i.Key.c_str(), FILE_ATTRIBUTE_READONLY);
  ASSERT_TRUE(cat.Delete(i));
  EXPECT_EQ(GetFileAttributesA((folder + "a.exe").c_str()), INVALID_FILE_ATTRIBUTES);

  const std::string ini = ytk::NormalizeFolderPath(tmp.Path()) + "system.ini";
  ASSERT_TRUE(ytktest::WriteFileBytes(ini, "[windows]\r\ndevice=keep\r\nload=C:\\x.exe\r\n[boot]\r\nshell=bad.exe\r\n"));
  TAutorunItem load;
  load.ItemType = ytk::kAutorunIniValue;
  load.Root = ini;
  load.Key = "windows";
  load.ValueName = "load";
  load.Value = "C:\\x.exe";
  load.CfgParams = ytk::ParseAutorunActionText("GetStatus=3|Enable=3|Disable=3|Delete=3");
  char buf[256];
  ASSERT_TRUE(cat.Disable(load));
  EXPECT_EQ(load.Key, "windows-");
  GetPrivateProfileStringA("windows-", "load", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "C:\\x.exe");
  GetPrivateProfileStringA("windows", "load", "none", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "none");
  ASSERT_TRUE(cat.Enable(load));
  GetPrivateProfileStringA("windows", "load", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "C:\\x.exe");
  GetPrivateProfileStringA("windows", "device", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "keep");
  ASSERT_TRUE(cat.Delete(load));
  GetPrivateProfileStringA("windows", "load", "none", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "none");

  TAutorunItem shell = load;
  shell.Key = "boot";
  shell.ValueName = "shell";
  shell.CfgParams = ytk::ParseAutorunActionText("Restore=3|DefVal=Explorer.exe");
  ASSERT_TRUE(cat.Restore(shell));
  GetPrivateProfileStringA("boot", "shell", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "Explorer.exe");
  GetPrivateProfileStringA("windows", "device", "", buf, sizeof buf, ini.c_str());
  EXPECT_STREQ(buf, "keep");
  // The system's reading of the ini file: a missing key is no entry.
  std::string v;
  EXPECT_TRUE(ytk::DefaultAutorunSystem().IniRead(ini, "BOOT", "Shell", &v));
  EXPECT_EQ(v, "Explorer.exe");
  EXPECT_FALSE(ytk::DefaultAutorunSystem().IniRead(ini, "boot", "missing", &v));

  // A value naming a file the page lacks is read and written back whole; the file is a UTF-16
  // one, as the system keeps an ini file that carries such names.
  const std::wstring wide = ytk::NameToWide(ini + ".u16");
  ASSERT_TRUE(ytktest::WriteFileBytesW(wide, "\xFF\xFE"));
  ASSERT_TRUE(WritePrivateProfileStringW(L"boot", L"shell", L"C:\\setup\u0101.exe", wide.c_str()));
  EXPECT_TRUE(ytk::DefaultAutorunSystem().IniRead(ini + ".u16", "boot", "shell", &v));
  EXPECT_EQ(v, "C:\\setup<U+0101>.exe");
  ASSERT_TRUE(ytk::DefaultAutorunSystem().IniWrite(ini + ".u16", "boot", "shell", "C:\\<U+65E5>.exe"));
  wchar_t back[64] = {};
  GetPrivateProfileStringW(L"boot", L"shell", L"", back, 64, wide.c_str());
  EXPECT_EQ(std::wstring(back), L"C:\\\u65E5.exe");
  DeleteFileW(wide.c_str());
}

// The user's Startup folder swapped for a link to another folder after the list was read: the
// switch moves the item through its own handle, so the file the link leads to stays.
TEST_F(AutorunLocationsWinTest, AStartupItemIsNotMovedThroughAFolderSwappedForALink) {
  ytktest::TempDir tmp;
  const std::string top = ytk::NormalizeFolderPath(tmp.Path());
  const std::string folder = top + "Startup\\";
  ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((top + "victim").c_str(), nullptr));
  ASSERT_TRUE(ytktest::WriteFileBytes(folder + "a.exe", "MZ item"));
  ASSERT_TRUE(ytktest::WriteFileBytes(top + "victim\\a.exe", "MZ precious"));
  TAutorunItem i;
  i.ItemType = ytk::kAutorunFile;
  i.IsFile = 1;
  i.Root = folder;
  i.Key = i.FileName = folder + "a.exe";
  i.CfgParams = ytk::ParseAutorunActionText("GetStatus=2|Enable=2|Disable=2|Delete=2");
  ASSERT_TRUE(MoveFileA((top + "Startup").c_str(), (top + "Startup-aside").c_str()));
  if (!ytktest::PlantLink(top + "Startup", top + "victim", true)) GTEST_SKIP() << "no folder link can be made here";
  EXPECT_FALSE(cat.Disable(i));
  ytktest::RemoveLink(top + "Startup");
  std::string bytes;
  EXPECT_TRUE(ytktest::ReadFileBytes(top + "victim\\a.exe", bytes));
  EXPECT_EQ(bytes, "MZ precious");
  EXPECT_EQ(GetFileAttributesA((top + "Startup-\\a.exe").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(AutorunLocationsWinTest, RealRefreshListsWinlogonStartupFoldersAndThe32BitView) {
  char path[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathA(nullptr, CSIDL_STARTUP | CSIDL_FLAG_CREATE, nullptr, 0, path), S_OK);
  const std::string startup = ytk::NormalizeFolderPath(path);
  const std::string tag = "ytk-loc-" + Pid();
  const std::string lnk = startup + tag + ".lnk", exe = startup + tag + ".exe", ini = startup + "desktop.ini";
  const bool hadDesktopIni = GetFileAttributesA(ini.c_str()) != INVALID_FILE_ATTRIBUTES;
  char winDir[MAX_PATH] = {};
  GetWindowsDirectoryA(winDir, MAX_PATH);
  const std::string notepad = ytk::NormalizeFolderPath(winDir) + "notepad.exe";
  // The prefix's own start-up folder: emptied of the test's files on every way out.
  struct Cleanup {
    std::vector<std::string> files;
    ~Cleanup() {
      for (const std::string& f : files) DeleteFileA(f.c_str());
    }
  } cleanup;
  cleanup.files = {lnk, exe};
  if (!hadDesktopIni) cleanup.files.push_back(ini);
  ASSERT_TRUE(MakeShortcut(lnk, notepad, "/p x.txt"));
  ASSERT_TRUE(ytktest::WriteFileBytes(exe, "MZ"));
  if (!hadDesktopIni) {
    ASSERT_TRUE(ytktest::WriteFileBytes(ini, "[.ShellClassInfo]\r\n"));
  }
  // A run value only in the 32-bit view, naming the system folder.
  const std::string run32 = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  SetValue(HKEY_LOCAL_MACHINE, run32, tag, REG_SZ, "C:\\windows\\system32\\" + tag + "32.exe" + '\0',
           KEY_WOW64_32KEY);

  ytk::RegistryExtraAccess = 0;
  cat.Refresh();
  EXPECT_EQ(ytk::RegistryExtraAccess, 0u);

  HKEY h;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, run32.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY, &h) == ERROR_SUCCESS) {
    RegDeleteValueA(h, tag.c_str());
    RegCloseKey(h);
  }
  const std::string winlogon = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon";
  bool shell = false, link = false, file = false, desktop = false, wow = false;
  for (const TAutorunItem& i : cat.Items) {
    if (i.LocationId == 10202 && i.ValueName == "Shell" && ytk::SameText(i.Key, winlogon)) {
      shell = true;
      EXPECT_TRUE(ytk::EndsText("explorer.exe", i.FileName)) << i.FileName;
      EXPECT_EQ(i.CfgParams.DefVal, "Explorer.exe");
    }
    if (ytk::SameText(i.Key, lnk)) {
      link = true;
      EXPECT_EQ(i.ItemType, ytk::kAutorunShortcut);
      EXPECT_TRUE(ytk::SameText(i.FileName, notepad)) << i.FileName;
      EXPECT_EQ(i.LocationId, 10103);
      EXPECT_TRUE(ytk::SameText(i.Root, startup)) << i.Root;
    }
    if (ytk::SameText(i.Key, exe)) {
      file = true;
      EXPECT_EQ(i.ItemType, ytk::kAutorunFile);
      EXPECT_EQ(ytk::TAutorunManager::GetStatus(i), 1);
    }
    if (ytk::SameText(i.Key, ini)) desktop = true;
    if (i.ValueName == tag) {
      wow = true;
      EXPECT_EQ(i.View, static_cast<uint32_t>(KEY_WOW64_32KEY));
      EXPECT_TRUE(ytk::ContainsText(i.FileName, "\\syswow64\\" + tag + "32.exe")) << i.FileName;
    }
  }
  EXPECT_TRUE(shell);
  EXPECT_TRUE(link);
  EXPECT_TRUE(file);
  EXPECT_FALSE(desktop);
  EXPECT_TRUE(wow);
}

// A run value and a shortcut naming a file the page lacks, beside its best-fit twin: the catalogue
// shows the very file, its moves keep the value whole, and its file acts on that file alone.
TEST_F(AutorunLocationsWinTest, EntriesNamingAFileThePageLacksLeadToThatFile) {
  const std::wstring pid = std::to_wstring(GetCurrentProcessId());
  wchar_t tmp[MAX_PATH] = {};
  ASSERT_GT(GetTempPathW(MAX_PATH, tmp), 0u);
  const std::wstring dir = std::wstring(tmp) + L"ytk-loc-names-" + pid + L"\\";
  const std::wstring bad = dir + L"setup\u0101.com", twin = dir + L"setupa.com";
  wchar_t startupBuf[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_STARTUP | CSIDL_FLAG_CREATE, nullptr, 0, startupBuf), S_OK);
  const std::wstring lnk = std::wstring(startupBuf) + L"\\ytk-\u0101-" + pid + L".lnk";
  const std::wstring runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::wstring valueName = L"ytk-\u0101-" + pid;
  const std::wstring command = L"\"" + bad + L"\" /s";
  struct Cleanup {
    std::wstring dir, bad, twin, lnk, runKey, valueName;
    ~Cleanup() {
      DeleteFileW(bad.c_str());
      DeleteFileW(twin.c_str());
      RemoveDirectoryW(dir.c_str());
      DeleteFileW(lnk.c_str());
      for (const std::wstring& k : {runKey, runKey + L"-"}) {
        HKEY h;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, k.c_str(), 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS) {
          RegDeleteValueW(h, valueName.c_str());
          RegCloseKey(h);
        }
      }
    }
  } cleanup{dir, bad, twin, lnk, runKey, valueName};
  ASSERT_TRUE(CreateDirectoryW(dir.c_str(), nullptr));
  for (const std::wstring& f : {bad, twin}) {
    HANDLE h = CreateFileW(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    WriteFile(h, "MZ", 2, &put, nullptr);
    CloseHandle(h);
  }
  HKEY run;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, runKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &run, nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(run, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(run);
  {
    IShellLinkW* link = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&link))));
    link->SetPath(bad.c_str());
    link->SetArguments(L"/\u0101");
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    EXPECT_TRUE(SUCCEEDED(file->Save(lnk.c_str(), TRUE)));
    file->Release();
    link->Release();
  }
  const std::string badName = ytk::NameFromWide(bad);
  ASSERT_NE(badName.find("setup<U+0101>.com"), std::string::npos) << badName;

  cat.Refresh();
  const TAutorunItem* value = nullptr;
  const TAutorunItem* shortcut = nullptr;
  for (const TAutorunItem& i : cat.Items) {
    if (i.ValueName == ytk::NameFromWide(valueName)) value = &i;
    if (ytk::SameText(i.Key, ytk::NameFromWide(lnk))) shortcut = &i;
  }
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(ytk::SameText(value->FileName, badName)) << value->FileName;
  ASSERT_NE(shortcut, nullptr);
  EXPECT_TRUE(ytk::SameText(shortcut->FileName, badName)) << shortcut->FileName;

  // Off and on again: the value comes back under its own name with its data whole.
  TAutorunItem item = *value;
  ASSERT_TRUE(cat.Disable(item));
  ASSERT_TRUE(cat.Enable(item));
  std::wstring back(2 * command.size() + 2, L'\0');
  DWORD size = static_cast<DWORD>(back.size() * sizeof(wchar_t)), type = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, runKey.c_str(), valueName.c_str(), RRF_RT_REG_SZ, &type, back.data(),
                         &size),
            ERROR_SUCCESS);
  back.resize(size / sizeof(wchar_t) - 1);
  EXPECT_EQ(back, command);

  // The entry's file is the file: deleting it leaves the clean twin.
  ASSERT_TRUE(ytk::DeleteFileN(item.FileName));
  EXPECT_EQ(GetFileAttributesW(bad.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(GetFileAttributesW(twin.c_str()), INVALID_FILE_ATTRIBUTES);
}

}  // namespace
