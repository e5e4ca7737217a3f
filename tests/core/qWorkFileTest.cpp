// Work files: made only new, read and removed through their own handle, found by their path.
#include "core/files/qWorkFile.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "common/TestUtil.h"
#include "core/security/qNTSecurity.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace ytk {
namespace {

std::string WorkHandleText(intptr_t h) {
  std::string out;
  char buf[256];
#ifdef _WIN32
  DWORD n = 0;
  while (ReadFile(reinterpret_cast<HANDLE>(h), buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  CloseHandle(reinterpret_cast<HANDLE>(h));
#else
  ssize_t n;
  while ((n = read(static_cast<int>(h), buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(static_cast<int>(h));
#endif
  return out;
}

TEST(WorkFile, ANameAlreadyThereIsNeverTaken) {
  const std::string folder = WorkFolder();
  ASSERT_FALSE(folder.empty());
  const std::string there = folder + "wf_there.tmp";
  ASSERT_TRUE(ytktest::WriteFileBytes(there, "kept"));
  EXPECT_EQ(TWorkFile::Create("wf_there.tmp"), nullptr);
  std::string body;
  EXPECT_TRUE(ytktest::ReadFileBytes(there, body));
  EXPECT_EQ(body, "kept");
  std::remove(there.c_str());
}

TEST(WorkFile, OnlyBareNamesAreMade) {
  for (const char* name : {"", ".", "..", "..\\wf_up.tmp", "../wf_up.tmp", "sub\\wf.tmp", "C:wf.tmp"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(TWorkFile::Create(name), nullptr);
  }
}

TEST(WorkFile, IsReadThroughItsHandleAndGoneWithIt) {
  std::string path;
  {
    std::unique_ptr<TWorkFile> f = TWorkFile::Create("wf_life.tmp");
    ASSERT_NE(f, nullptr);
    path = f->Path();
    EXPECT_EQ(path, WorkFolder() + "wf_life.tmp");
    ASSERT_TRUE(f->Write("0123456789", 10));
    ASSERT_TRUE(f->Seal());
    uint64_t size = 0;
    EXPECT_TRUE(f->GetSize(&size));
    EXPECT_EQ(size, 10u);
    char buf[8] = {};
    uint32_t got = 0;
    EXPECT_TRUE(f->ReadAt(6, buf, sizeof buf, &got));
    EXPECT_EQ(std::string(buf, got), "6789");
    const intptr_t h = OpenWorkFileRead(path);
    ASSERT_NE(h, -1);
    EXPECT_EQ(WorkHandleText(h), "0123456789");
    ASSERT_TRUE(f->Clear());
    ASSERT_TRUE(f->Write("ab", 2));
    ASSERT_TRUE(f->Seal());
    EXPECT_EQ(WorkHandleText(OpenWorkFileRead(path)), "ab");
  }
  EXPECT_EQ(OpenWorkFileRead(path), -1);
  EXPECT_FALSE(ytktest::FileExists(path));
}

#ifdef _WIN32
// Administrators and SYSTEM only: the token's own user, which unelevated malware shares, is not
// named, and nothing comes in from Windows\Temp, where every user may make files.
TEST(WorkFileWin, TheFolderAdmitsAdministratorsAndSystemOnly) {
  EXPECT_EQ(WorkFolderDescriptorText(), "D:P(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)");
  char windows[MAX_PATH] = {};
  ASSERT_GT(GetWindowsDirectoryA(windows, MAX_PATH), 0u);
  const std::string folder = WorkFolder();
  const std::string system = std::string(windows) + "\\Temp\\";
  EXPECT_EQ(folder.compare(0, system.size(), system), 0) << folder;
}

// Held open without delete sharing: it cannot be moved aside and replaced by a folder of links.
TEST(WorkFileWin, TheFolderCannotBeMovedAside) {
  std::string folder = WorkFolder();
  ASSERT_FALSE(folder.empty());
  folder.pop_back();
  const std::string aside = folder + "_aside";
  const BOOL moved = MoveFileA(folder.c_str(), aside.c_str());
  if (moved) MoveFileA(aside.c_str(), folder.c_str());
  EXPECT_FALSE(moved);
}
#endif

}  // namespace
}  // namespace ytk
