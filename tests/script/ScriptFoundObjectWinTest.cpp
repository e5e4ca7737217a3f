// The report's cure lines act on the object the scan found: DeleteFile, QuarantineFile and
// BC_DeleteFile of a file whose folder became a link after the scan, or whose name now holds
// another file, refuse with one line and answer False; the found file still there goes.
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
      if (l.rfind("$YTK78", 0) == 0) out.push_back(l);
    return out;
  }
  std::string Result(const std::string& call) { return Out("OutRes := BoolToStr(" + call + ", true)"); }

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

}  // namespace
}  // namespace ytktest
