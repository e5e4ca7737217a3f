// The system-bound helpers on the real system: string resources, the clipboard and the
// Registry Editor driven to a key and value.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>

#include "TestUtil.h"
#include "core/system/qProcessHelpers.h"
#include "core/system/qSysHelpers.h"
#include "core/text/qText.h"
#include "core/files/qFileNames.h"

namespace ytktest {

namespace {

using namespace ytk;

// The first string of a module's string table, found through the system, to compare with.
bool FirstString(const std::string& file, UINT* id, std::string* text) {
  HMODULE h = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  if (!h) return false;
  bool found = false;
  for (UINT i = 1; i < 4096 && !found; ++i) {
    char buf[2049];
    int n = LoadStringA(h, i, buf, 2048);
    if (n > 0 && buf[0] > ' ' && buf[n - 1] > ' ') {
      *id = i;
      *text = std::string(buf, static_cast<size_t>(n));
      found = true;
    }
  }
  FreeLibrary(h);
  return found;
}

TEST(StringResources, AreReadFromTheModuleTheTextNames) {
  const std::string file = GetSystemFolder() + "shell32.dll";
  UINT id = 0;
  std::string text;
  if (!FirstString(file, &id, &text)) GTEST_SKIP() << "no string table in " << file;
  EXPECT_EQ(LoadStringFromModule("%SystemRoot%\\system32\\shell32.dll", -static_cast<int>(id)), text);
  EXPECT_EQ(LoadStringFromModule("shell32", static_cast<int>(id)), text);
  EXPECT_EQ(LoadStringFromModule("no_such_module_ytk", 1), "");
  EXPECT_EQ(LoadStringFromModule(file, 65000), "");
}

// A module in a folder named outside the ANSI page is read by that exact name.
TEST(StringResources, AreReadFromAModuleInAFolderNamedOutsideThePage) {
  const std::string file = GetSystemFolder() + "shell32.dll";
  UINT id = 0;
  std::string text;
  if (!FirstString(file, &id, &text)) GTEST_SKIP() << "no string table in " << file;
  ytktest::TempDir dir;
  const std::wstring folder = LossyPageToWide(dir.Path()) + L"\u65E5\u672C";
  ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
  ASSERT_TRUE(CopyFileW(LossyPageToWide(file).c_str(), (folder + L"\\strings.dll").c_str(), FALSE));
  EXPECT_EQ(LoadStringFromModule(dir.Path() + "<U+65E5><U+672C>\\strings.dll", static_cast<int>(id)), text);
}

std::string ClipboardText(UINT format) {
  std::string out = "(none)";
  if (!OpenClipboard(nullptr)) return "(not opened)";
  if (HANDLE h = GetClipboardData(format)) {
    if (const void* p = GlobalLock(h)) {
      if (format == CF_UNICODETEXT) {
        const wchar_t* w = static_cast<const wchar_t*>(p);
        out.clear();
        for (; *w; ++w) out += *w < 128 ? static_cast<char>(*w) : '?';
      } else {
        out = static_cast<const char*>(p);
      }
      GlobalUnlock(h);
    }
  }
  CloseClipboard();
  return out;
}

TEST(Clipboard, TextReplacesTheContentInBothForms) {
  // Earlier content of another kind must go, not stay beside the new text.
  const UINT other = RegisterClipboardFormatA("YtkTestFormat");
  HWND owner = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_TRUE(owner);
  ASSERT_TRUE(OpenClipboard(owner));
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, 4);
  ASSERT_TRUE(SetClipboardData(other, mem));
  CloseClipboard();
  ASSERT_TRUE(IsClipboardFormatAvailable(other));
  ASSERT_TRUE(CopyTextToClipboard("first text"));
  EXPECT_FALSE(IsClipboardFormatAvailable(other));
  DestroyWindow(owner);
  ASSERT_TRUE(CopyTextToClipboard("line 1\r\nline 2"));
  EXPECT_EQ(ClipboardText(CF_TEXT), "line 1\r\nline 2");
  EXPECT_EQ(ClipboardText(CF_UNICODETEXT), "line 1\r\nline 2");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_LOCALE));
  ASSERT_TRUE(CopyTextToClipboard(""));
  EXPECT_EQ(ClipboardText(CF_TEXT), "");
}

// Wine's regedit stands in for the Windows one: same window class, tree, list and status bar.
class RegeditDriveTest : public ::testing::Test {
 protected:
  static constexpr const char* kKey = "Software\\ytkRegeditTest";
  void SetUp() override {
    CloseRegeditWindows();
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
    Value("First", "Alpha");
    Value("First", "Beta");
    Value("Second", "Gamma");
    Value("Second", "Delta");
  }
  void TearDown() override {
    CloseRegeditWindows();
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey);
  }
  void Value(const std::string& sub, const std::string& name) {
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, (std::string(kKey) + "\\" + sub).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("x"), 2);
    RegCloseKey(k);
  }
  static HWND Editor() { return FindWindowA("RegEdit_RegEdit", nullptr); }
  static HWND Child(const char* className) {
    HWND editor = Editor();
    return editor ? FindDescendantWindow(editor, className) : nullptr;
  }
  // The editor's status bar names the key selected in its tree.
  static std::string Status() {
    char text[1024] = {};
    if (HWND bar = Child("msctls_statusbar32"))
      SendMessageTimeoutA(bar, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 3000, nullptr);
    return text;
  }
  static bool ShowsKey(const std::string& sub) {
    const std::string want = std::string("HKEY_CURRENT_USER\\") + kKey + "\\" + sub;
    const std::string status = Status();
    return status.size() >= want.size() && status.compare(status.size() - want.size(), want.size(), want) == 0;
  }
  static int SelectedCount() { return static_cast<int>(SendMessageA(Child("SysListView32"), LVM_GETSELECTEDCOUNT, 0, 0)); }
  static std::string SelectedValue() {
    const int i = static_cast<int>(SendMessageA(Child("SysListView32"), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    return i < 0 ? std::string("(none)") : RegeditValueText(i);
  }
};

TEST_F(RegeditDriveTest, StartedOrRunningEditorGoesToTheKeyAndSelectsTheValue) {
  // Not running and not to be started: nothing happens.
  EXPECT_FALSE(OpenRegeditAt(false, std::string("HKEY_CURRENT_USER\\") + kKey + "\\First", "Beta"));
  EXPECT_EQ(Editor(), nullptr);

  // Started, with the short root name.
  ASSERT_TRUE(OpenRegeditAt(true, std::string("HKCU\\") + kKey + "\\First", "Beta"));
  ASSERT_NE(Editor(), nullptr);
  EXPECT_TRUE(ShowsKey("First")) << Status();
  EXPECT_EQ(SelectedValue(), "Beta");

  // Running: it moves to the other key, the value's letter case aside, with one row selected.
  ASSERT_TRUE(OpenRegeditAt(false, std::string("HKEY_CURRENT_USER\\") + kKey + "\\Second", "gamma"));
  EXPECT_TRUE(ShowsKey("Second")) << Status();
  EXPECT_EQ(SelectedValue(), "Gamma");
  EXPECT_EQ(SelectedCount(), 1);
  ASSERT_TRUE(OpenRegeditAt(false, std::string("HKEY_CURRENT_USER\\") + kKey + "\\Second", "Delta"));
  EXPECT_EQ(SelectedValue(), "Delta");
  EXPECT_EQ(SelectedCount(), 1);

  // A key that is not there, or a value that is not: the answer says so.
  EXPECT_FALSE(OpenRegeditAt(false, std::string("HKEY_CURRENT_USER\\") + kKey + "\\Missing", ""));
  EXPECT_TRUE(ShowsKey("Second")) << Status();
  EXPECT_FALSE(OpenRegeditAt(false, std::string("HKEY_CURRENT_USER\\") + kKey + "\\First", "Omega"));
  EXPECT_TRUE(ShowsKey("First")) << Status();
  EXPECT_FALSE(OpenRegeditAt(false, "  ", "Beta"));
}

}  // namespace
}  // namespace ytktest
