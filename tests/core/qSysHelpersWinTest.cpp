// The system-bound helpers on the real system: regedit import and string resources.
#include <windows.h>

#include <gtest/gtest.h>

#include "core/qSysHelpers.h"
#include "core/qutil.h"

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

}  // namespace
}  // namespace ytktest
