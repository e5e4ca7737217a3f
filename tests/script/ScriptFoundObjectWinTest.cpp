// The report's cure lines act on the object the scan found: DeleteFile, QuarantineFile and
// BC_DeleteFile of a file whose folder became a link after the scan, or whose name now holds
// another file, refuse with one line and answer False; the found file still there goes. RenameFile,
// CopyFile and DeleteDirectory likewise never reach, write or move anything where a link leads.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LinkTestUtil.h"
#include "TestUtil.h"
#include "UserScriptTestUtil.h"
#include "core/files/qFileIdentity.h"
#include "engine/qAVKernel.h"
#include "engine/qVirFileList.h"

namespace ytktest {
namespace {

class ScriptFoundObjectWin : public ScriptWorkFolderTest {
 protected:
  void SetUp() override {
    ScriptWorkFolderTest::SetUp();
    savedList_ = std::move(ytk::Ctx().VirFileList);
    ytk::Ctx().VirFileList = std::make_unique<ytk::TVirFileList>();
    CreateDirectoryA((dir + "\\evil").c_str(), nullptr);
    CreateDirectoryA((dir + "\\victim").c_str(), nullptr);
    found = dir + "\\evil\\important.dll";
    victim = dir + "\\victim\\important.dll";
    WriteFileBytes(found, "MZ found");
    WriteFileBytes(victim, "MZ precious");
    // As the scan lists what it read.
    ytk::TFileIdentity id;
    ASSERT_TRUE(ytk::FileIdentityOfN(found, &id));
    ytk::Ctx().VirFileList->Add(found, "Trojan.Test", 1, 0, &id);
  }
  void TearDown() override {
    if (swapped_) RemoveLink(dir + "\\evil");
    ytk::Ctx().VirFileList = std::move(savedList_);
    ScriptWorkFolderTest::TearDown();
  }
  bool SwapFolderForLink() {
    if (!MoveFileA((dir + "\\evil").c_str(), (dir + "\\evil-aside").c_str())) return false;
    swapped_ = true;
    return PlantLink(dir + "\\evil", dir + "\\victim", true) && ReadOr(found) == "MZ precious";
  }
  static std::string ReadOr(const std::string& path) {
    std::string b;
    return ReadFileBytes(path, b) ? b : std::string("<gone>");
  }
  // The refusal lines of the run.
  std::vector<std::string> Refusals() const {
    std::vector<std::string> out;
    for (const std::string& l : log)
      if (l.rfind("$YTK78", 0) == 0 || l.rfind("$YTK842", 0) == 0) out.push_back(l);
    return out;
  }
  std::string Result(const std::string& call) { return Out("OutRes := BoolToStr(" + call + ", true)"); }
  // The folders (and folder links) in a folder, but the run's work folder.
  static std::vector<std::string> FoldersIn(const std::string& folder) {
    std::vector<std::string> out;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((folder + "\\*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    do {
      const std::string name = fd.cFileName;
      if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name != "." && name != ".." && name != "work")
        out.push_back(name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
  }

  std::string found, victim;

 private:
  std::unique_ptr<ytk::TVirFileList> savedList_;
  bool swapped_ = false;
};

TEST_F(ScriptFoundObjectWin, ACureLineThroughAFolderSwappedForALinkLeavesTheVictim) {
  if (!SwapFolderForLink()) GTEST_SKIP() << "no folder link can be made here";
  const struct {
    std::string call;
    std::string refusal;
  } rows[] = {
      {"DeleteFile('" + found + "', '32')", "$YTK7800 " + found + " $YTK7802"},
      {"QuarantineFile('" + found + "', '')", "$YTK7804 " + found + " $YTK7802"},
      {"BC_DeleteFile('" + found + "')", "$YTK7806 " + found + " $YTK7802"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    log.clear();
    EXPECT_EQ(Result(r.call), "False");
    EXPECT_EQ(Refusals(), std::vector<std::string>{r.refusal});
    EXPECT_EQ(ReadOr(victim), "MZ precious");
    EXPECT_EQ(ReadOr(dir + "\\evil-aside\\important.dll"), "MZ found");
  }
  EXPECT_TRUE(script.DeletedFiles.empty()) << "a refused name is listed for nothing that follows";
  EXPECT_TRUE(script.QuarantinedFiles.empty());
  EXPECT_TRUE(script.BcDeleteFiles.empty());
  EXPECT_EQ(GetFileAttributesA((dir + "\\work\\Quarantine").c_str()), INVALID_FILE_ATTRIBUTES);
  // A name the scan never listed, typed by the technician: never through a link either.
  log.clear();
  const std::string typed = dir + "\\evil\\other.dll";
  WriteFileBytes(dir + "\\victim\\other.dll", "MZ precious too");
  EXPECT_EQ(Result("DeleteFile('" + typed + "', '32')"), "False");
  EXPECT_EQ(Refusals(), std::vector<std::string>{"$YTK7800 " + typed + " $YTK7802"});
  EXPECT_EQ(ReadOr(dir + "\\victim\\other.dll"), "MZ precious too");
}

TEST_F(ScriptFoundObjectWin, AnotherFileAtTheFoundNameIsRefusedByIdentity) {
  ASSERT_TRUE(MoveFileA(found.c_str(), (dir + "\\evil\\moved.dll").c_str()));
  ASSERT_TRUE(WriteFileBytes(found, "MZ another"));
  EXPECT_EQ(Result("DeleteFile('" + found + "', '32')"), "False");
  EXPECT_EQ(Result("BC_DeleteFile('" + found + "')"), "False");
  EXPECT_EQ(Refusals(),
            (std::vector<std::string>{"$YTK7800 " + found + " $YTK7801", "$YTK7806 " + found + " $YTK7801"}));
  EXPECT_EQ(ReadOr(found), "MZ another");
}

TEST_F(ScriptFoundObjectWin, TheFoundFileStillThereUnderItsNameIsActedOn) {
  EXPECT_EQ(Result("QuarantineFile('" + found + "', '')"), "True");
  EXPECT_EQ(Result("DeleteFile('" + found + "', '32')"), "True");
  // Gone now: the cleaner may still be told its name, which leads through no link.
  EXPECT_EQ(Result("BC_DeleteFile('" + found + "')"), "True");
  EXPECT_TRUE(Refusals().empty());
  EXPECT_EQ(ReadOr(found), "<gone>");
  EXPECT_EQ(ReadOr(victim), "MZ precious");
  EXPECT_EQ(script.BcDeleteFiles, std::vector<std::string>{found});
}

TEST_F(ScriptFoundObjectWin, MovesCopiesAndFolderRemovalsThroughALinkTouchNothingBehindIt) {
  CreateDirectoryA((dir + "\\victim\\empty").c_str(), nullptr);
  if (!SwapFolderForLink()) GTEST_SKIP() << "no folder link can be made here";
  const std::string aside = dir + "\\evil-aside\\important.dll", intoLink = dir + "\\evil\\new.dll";
  const struct {
    std::string call;
    std::string refusal;
    std::string notWritten;
  } rows[] = {
      {"RenameFile('" + found + "', '" + dir + "\\moved.dll')", "$YTK8420 " + found + " $YTK7802", dir + "\\moved.dll"},
      {"CopyFile('" + found + "', '" + dir + "\\copied.dll')", "$YTK8421 " + found + " $YTK7802", dir + "\\copied.dll"},
      // The found file reached without a link, sent into the folder that became one.
      {"RenameFile('" + aside + "', '" + intoLink + "')", "$YTK8420 " + intoLink + " $YTK7802",
       dir + "\\victim\\new.dll"},
      {"CopyFile('" + aside + "', '" + intoLink + "')", "$YTK8421 " + intoLink + " $YTK7802",
       dir + "\\victim\\new.dll"},
      // Spelled in the long-path form: refused all the same, the line naming the plain path.
      {"RenameFile('\\\\?\\" + found + "', '" + dir + "\\moved.dll')", "$YTK8420 " + found + " $YTK7802",
       dir + "\\moved.dll"},
      {"CopyFile('" + aside + "', '\\\\?\\" + intoLink + "')", "$YTK8421 " + intoLink + " $YTK7802",
       dir + "\\victim\\new.dll"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.call);
    log.clear();
    EXPECT_EQ(Result(r.call), "False");
    EXPECT_EQ(Refusals(), std::vector<std::string>{r.refusal});
    EXPECT_EQ(ReadOr(r.notWritten), "<gone>");
    EXPECT_EQ(ReadOr(victim), "MZ precious");
    EXPECT_EQ(ReadOr(aside), "MZ found");
  }
  // A folder behind the link, and the link itself: neither goes, nor is renamed.
  const struct {
    std::string folder;
    std::string mode;
  } folders[] = {
      {dir + "\\evil\\empty", ""}, {dir + "\\evil\\empty", "W"}, {dir + "\\evil", ""}, {dir + "\\evil", "W"}};
  for (const auto& f : folders) {
    SCOPED_TRACE(f.folder + " " + f.mode);
    log.clear();
    Out("DeleteDirectory('" + f.folder + "', '" + f.mode + "')");
    EXPECT_EQ(Refusals(), std::vector<std::string>{"$YTK8422 " + f.folder + " $YTK7802"});
    EXPECT_NE(GetFileAttributesA((dir + "\\victim\\empty").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(ReadOr(found), "MZ precious") << "the link is still there";
  }
  EXPECT_EQ(FoldersIn(dir + "\\victim"), std::vector<std::string>{"empty"}) << "nothing renamed behind the link";
}

TEST_F(ScriptFoundObjectWin, AnotherFileAtTheFoundNameIsNeitherMovedNorCopied) {
  ASSERT_TRUE(MoveFileA(found.c_str(), (dir + "\\evil\\moved.dll").c_str()));
  ASSERT_TRUE(WriteFileBytes(found, "MZ another"));
  EXPECT_EQ(Result("RenameFile('" + found + "', '" + dir + "\\out.dll')"), "False");
  EXPECT_EQ(Result("CopyFile('" + found + "', '" + dir + "\\out.dll')"), "False");
  EXPECT_EQ(Refusals(),
            (std::vector<std::string>{"$YTK8420 " + found + " $YTK7801", "$YTK8421 " + found + " $YTK7801"}));
  EXPECT_EQ(ReadOr(found), "MZ another");
  EXPECT_EQ(ReadOr(dir + "\\out.dll"), "<gone>");
}

TEST_F(ScriptFoundObjectWin, PlainMovesCopiesAndFolderRemovalsStillWork) {
  // The copy keeps the attributes and the last write time, as the system's copy does.
  FILETIME old{};
  SYSTEMTIME st{2001, 2, 0, 3, 4, 5, 6, 0};
  ASSERT_TRUE(SystemTimeToFileTime(&st, &old));
  {
    HANDLE h = CreateFileA(found.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    SetFileTime(h, nullptr, nullptr, &old);
    CloseHandle(h);
  }
  ASSERT_TRUE(SetFileAttributesA(found.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  const std::string copy = dir + "\\victim\\copy.dll";
  EXPECT_EQ(Result("CopyFile('" + found + "', '" + copy + "')"), "True");
  EXPECT_EQ(ReadOr(copy), "MZ found");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExA(copy.c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &old), 0);
  // Within its folder, into another, never over an existing file; a folder renamed, then removed.
  const std::string renamed = dir + "\\evil\\renamed.dll", moved = dir + "\\victim\\moved.dll";
  EXPECT_EQ(Result("RenameFile('" + found + "', '" + renamed + "')"), "True");
  EXPECT_EQ(Result("RenameFile('" + renamed + "', '" + moved + "')"), "True");
  EXPECT_EQ(Result("RenameFile('" + moved + "', '" + victim + "')"), "False");
  EXPECT_EQ(Result("CopyFile('" + moved + "', '" + victim + "')"), "False");
  EXPECT_EQ(ReadOr(moved), "MZ found");
  EXPECT_EQ(ReadOr(victim), "MZ precious");
  EXPECT_EQ(ReadOr(found) + ReadOr(renamed), "<gone><gone>");
  EXPECT_EQ(Result("RenameFile('" + dir + "\\evil', '" + dir + "\\evil2')"), "True");
  Out("DeleteDirectory('" + dir + "\\evil2', 'W')");
  EXPECT_EQ(FoldersIn(dir), std::vector<std::string>{"victim"}) << "renamed at random, then removed";
  EXPECT_TRUE(Refusals().empty());
  SetFileAttributesA(copy.c_str(), FILE_ATTRIBUTE_NORMAL);
  SetFileAttributesA(moved.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace ytktest
