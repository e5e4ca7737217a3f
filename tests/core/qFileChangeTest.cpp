// The changing calls over the in-memory file system: links on the way that others could have made
// are refused and the system's own are followed, a link at the end is changed as the link, a
// file with more names in a folder of others keeps its attributes, a copy keeps its streams, a
// folder swapped meanwhile changes nothing, and no handle stays open.
#include <gtest/gtest.h>

#include <string>

#include "core/files/qFileChange.h"
#include "core/files/qFileSystemApi.h"

namespace ytk {
namespace {

const char* ChangeCheckName(TObjectCheck c) {
  switch (c) {
    case TObjectCheck::kSame: return "same";
    case TObjectCheck::kMissing: return "missing";
    case TObjectCheck::kLinkOnPath: return "link on path";
    case TObjectCheck::kNotSame: return "not same";
    case TObjectCheck::kNotOpened: return "not opened";
    case TObjectCheck::kSharedName: return "shared name";
  }
  return "?";
}

// A machine as it stands after setup: the administrators' Windows folder and the system's
// "Documents and Settings" junction to "C:\Users" at the root; a user's own profile, where a
// junction the user made leads into the Windows folder; "C:\Mnt", a volume mounted in a folder.
class FileChange : public ::testing::Test {
 protected:
  FileChange() {
    previous_ = SetDefaultFileSystemApi(&fs);
    EXPECT_TRUE(fs.AddFolder("C:\\Windows"));
    EXPECT_TRUE(fs.AddFile("C:\\Windows\\kernel.dll", "system", kFsAttrReadOnly | kFsAttrArchive));
    EXPECT_TRUE(fs.AddFolder("C:\\Users"));
    EXPECT_TRUE(fs.AddFolder("C:\\Users\\u"));
    EXPECT_TRUE(fs.MakeUsers("C:\\Users\\u"));
    EXPECT_TRUE(fs.AddFile("C:\\Users\\u\\bad.exe", "bad"));
    EXPECT_TRUE(fs.AddLink("C:\\Documents and Settings", "C:\\Users", true));
    EXPECT_TRUE(fs.AddLink("C:\\Users\\u\\j", "C:\\Windows", true));
    EXPECT_TRUE(fs.MakeUsers("C:\\Users\\u\\j"));
    EXPECT_TRUE(fs.AddFolder("D:\\Data"));
    EXPECT_TRUE(fs.AddFile("D:\\Data\\bad.exe", "bad on D"));
    EXPECT_TRUE(fs.AddFolder("C:\\Mnt"));
    EXPECT_TRUE(fs.AddLink("C:\\Mnt\\D", "D:\\", true));
  }
  ~FileChange() override {
    EXPECT_EQ(fs.OpenHandleCount(), 0u) << "a handle stayed open";
    SetDefaultFileSystemApi(previous_);
  }
  TFileIdentity IdentityOf(const std::string& path) {
    TReached r;
    EXPECT_EQ(Reach(fs, path, TReachAsk(), &r), TObjectCheck::kSame) << path;
    return r.Id;
  }

  MemFileSystemApi fs;

 private:
  IFileSystemApi* previous_ = nullptr;
};

TEST_F(FileChange, LinksOnTheWayAreFollowedOnlyWhereOnlyAdministratorsCouldHaveMadeThem) {
  const struct {
    const char* name;
    const char* path;
    TObjectCheck want;
  } rows[] = {
      {"no link", "C:\\Users\\u\\bad.exe", TObjectCheck::kSame},
      {"the system's junction at the root", "C:\\Documents and Settings\\u\\bad.exe", TObjectCheck::kSame},
      {"a volume mounted in an administrators' folder", "C:\\Mnt\\D\\Data\\bad.exe", TObjectCheck::kSame},
      {"a junction the user made", "C:\\Users\\u\\j\\kernel.dll", TObjectCheck::kLinkOnPath},
      {"a missing name under the user's junction", "C:\\Users\\u\\j\\gone.dll", TObjectCheck::kLinkOnPath},
      {"a missing name", "C:\\Users\\u\\gone.dll", TObjectCheck::kMissing},
      {"a link at the end", "C:\\Users\\u\\j", TObjectCheck::kLinkOnPath},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    TReached reached;
    EXPECT_STREQ(ChangeCheckName(Reach(fs, r.path, TReachAsk(), &reached)), ChangeCheckName(r.want));
  }
  // Followed, it is changed where it leads: the object the user's profile holds.
  EXPECT_EQ(DeleteFileAt("C:\\Documents and Settings\\u\\bad.exe"), TObjectCheck::kSame);
  EXPECT_FALSE(fs.Exists("C:\\Users\\u\\bad.exe"));
  EXPECT_EQ(DeleteFileAt("C:\\Mnt\\D\\Data\\bad.exe", nullptr), TObjectCheck::kSame);
  EXPECT_FALSE(fs.Exists("D:\\Data\\bad.exe"));
  // Refused, nothing changes where it would lead.
  EXPECT_EQ(DeleteFileAt("C:\\Users\\u\\j\\kernel.dll"), TObjectCheck::kLinkOnPath);
  EXPECT_EQ(SetAttributesAt("C:\\Users\\u\\j\\kernel.dll", 0), TObjectCheck::kLinkOnPath);
  EXPECT_EQ(MoveAt("C:\\Users\\u\\j\\kernel.dll", "C:\\Users\\u\\k.dll"), TObjectCheck::kLinkOnPath);
  EXPECT_EQ(ForceFoldersAt("C:\\Users\\u\\j\\planted"), TObjectCheck::kLinkOnPath);
  EXPECT_TRUE(fs.Exists("C:\\Windows\\kernel.dll"));
  EXPECT_EQ(fs.AttributesOf("C:\\Windows\\kernel.dll"), kFsAttrReadOnly | kFsAttrArchive);
  EXPECT_FALSE(fs.Exists("C:\\Windows\\planted"));
}

TEST_F(FileChange, AJunctionOfAdministratorsInAFolderOthersCanEmptyIsRefused) {
  // Whoever may take entries away from the folder could have put this one in: it is no longer
  // the administrators' alone, whoever owns the link.
  ASSERT_TRUE(fs.AddFolder("C:\\Shared"));
  ASSERT_TRUE(fs.AddLink("C:\\Shared\\win", "C:\\Windows", true));
  TObjectSecurity s;
  s.Read = TObjectSecurity::TRead::kRead;
  s.HasList = true;
  s.Owner = "S-1-5-32-544";
  s.Entries.push_back({0, 0, 0x001F01FF, "S-1-5-32-544"});
  s.Entries.push_back({0, 0, 0x00000040, "S-1-5-32-545"});  // Users: delete an entry
  ASSERT_TRUE(fs.SetSecurity("C:\\Shared", s));
  EXPECT_EQ(DeleteFileAt("C:\\Shared\\win\\kernel.dll"), TObjectCheck::kLinkOnPath);
  // A root that lets every user add folders (as a drive's root does) and a junction the
  // administrators made there are followed: adding an entry replaces none.
  s.Entries.back() = {0, 0, 0x00000004 | 0x00000002, "S-1-5-11"};
  ASSERT_TRUE(fs.SetSecurity("C:\\Shared", s));
  TReached r;
  EXPECT_EQ(Reach(fs, "C:\\Shared\\win\\kernel.dll", TReachAsk(), &r), TObjectCheck::kSame);
  // An inherit-only entry applies to what lies in the folder, not to the folder.
  s.Entries.back() = {0, 0x08 | 0x02 | 0x01, 0x001F01FF, "S-1-5-11"};
  ASSERT_TRUE(fs.SetSecurity("C:\\Shared", s));
  EXPECT_EQ(Reach(fs, "C:\\Shared\\win\\kernel.dll", TReachAsk(), &r), TObjectCheck::kSame);
}

TEST_F(FileChange, AFileWithMoreNamesInAFolderOfOthersKeepsItsAttributes) {
  // The user's second name for a system file: a change of attributes or access list through
  // it would reach the system's file.
  ASSERT_TRUE(fs.AddHardLink("C:\\Users\\u\\alias.dll", "C:\\Windows\\kernel.dll"));
  EXPECT_EQ(SetAttributesAt("C:\\Users\\u\\alias.dll", 0), TObjectCheck::kSharedName);
  TReached r;
  TReachAsk whole;
  whole.WholeObject = true;
  EXPECT_EQ(Reach(fs, "C:\\Users\\u\\alias.dll", whole, &r), TObjectCheck::kSharedName);
  // Its name still goes; where the system cannot delete a read-only file as it is, the mark is
  // not taken off, and the name stays.
  fs.RefuseReadOnlyDeletion(true);
  EXPECT_EQ(DeleteFileAt("C:\\Users\\u\\alias.dll"), TObjectCheck::kNotOpened);
  EXPECT_EQ(fs.AttributesOf("C:\\Windows\\kernel.dll"), kFsAttrReadOnly | kFsAttrArchive);
  fs.RefuseReadOnlyDeletion(false);
  EXPECT_EQ(DeleteFileAt("C:\\Users\\u\\alias.dll"), TObjectCheck::kSame);
  EXPECT_FALSE(fs.Exists("C:\\Users\\u\\alias.dll"));
  EXPECT_EQ(fs.Bytes("C:\\Windows\\kernel.dll"), "system");
  EXPECT_EQ(fs.AttributesOf("C:\\Windows\\kernel.dll"), kFsAttrReadOnly | kFsAttrArchive);
  EXPECT_EQ(fs.LinksOf("C:\\Windows\\kernel.dll"), 1u);
  // Where only administrators can change the folder, more names are theirs too.
  ASSERT_TRUE(fs.AddHardLink("C:\\Windows\\second.dll", "C:\\Windows\\kernel.dll"));
  EXPECT_EQ(SetAttributesAt("C:\\Windows\\second.dll", kFsAttrArchive), TObjectCheck::kSame);
  // A file of one name in the user's folder has its read-only mark taken off to go.
  fs.RefuseReadOnlyDeletion(true);
  ASSERT_TRUE(fs.AddFile("C:\\Users\\u\\ro.exe", "x", kFsAttrReadOnly));
  EXPECT_EQ(DeleteFileAt("C:\\Users\\u\\ro.exe"), TObjectCheck::kSame);
  EXPECT_FALSE(fs.Exists("C:\\Users\\u\\ro.exe"));
}

TEST_F(FileChange, AFolderThatIsAJunctionIsRemovedAsTheJunction) {
  ASSERT_TRUE(fs.AddFolder("C:\\Users\\u\\empty"));
  ASSERT_TRUE(fs.AddLink("C:\\Users\\u\\toempty", "C:\\Users\\u\\empty", true));
  EXPECT_EQ(RemoveFolderAt("C:\\Users\\u\\j"), TObjectCheck::kSame);
  EXPECT_FALSE(fs.Exists("C:\\Users\\u\\j"));
  EXPECT_TRUE(fs.Exists("C:\\Windows\\kernel.dll"));
  EXPECT_EQ(RemoveFolderAt("C:\\Users\\u\\toempty"), TObjectCheck::kSame);
  EXPECT_TRUE(fs.Exists("C:\\Users\\u\\empty")) << "the empty folder it named stays";
  // A real folder goes when empty, and only then; first renamed when asked.
  EXPECT_EQ(RemoveFolderAt("C:\\Users"), TObjectCheck::kNotOpened);
  EXPECT_EQ(RemoveFolderAt("C:\\Users\\u\\empty", "x1y2z3"), TObjectCheck::kSame);
  EXPECT_FALSE(fs.Exists("C:\\Users\\u\\empty"));
  EXPECT_FALSE(fs.Exists("C:\\Users\\u\\x1y2z3"));
  // Where the system opens only what a link names (Wine), the link cannot be taken as itself.
  ASSERT_TRUE(fs.AddLink("C:\\Users\\u\\j", "C:\\Windows", true));
  ASSERT_TRUE(fs.AddFolder("C:\\Windows\\Empty"));
  ASSERT_TRUE(fs.AddLink("C:\\Users\\u\\toempty", "C:\\Windows\\Empty", true));
  fs.OpenLinksAsTargets(true);
  EXPECT_EQ(RemoveFolderAt("C:\\Users\\u\\toempty"), TObjectCheck::kLinkOnPath);
  EXPECT_TRUE(fs.Exists("C:\\Windows\\Empty"));
  EXPECT_EQ(DeleteFileAt("C:\\Users\\u\\j\\kernel.dll"), TObjectCheck::kLinkOnPath);
  EXPECT_TRUE(fs.Exists("C:\\Windows\\kernel.dll"));
}

TEST_F(FileChange, ACopyKeepsTheStreamsOfTheFileItChecked) {
  ASSERT_TRUE(fs.AddFile("C:\\Users\\u\\doc.txt", "body", kFsAttrHidden));
  ASSERT_TRUE(fs.AddStream("C:\\Users\\u\\doc.txt", "Zone.Identifier", "[ZoneTransfer]\r\nZoneId=3"));
  ASSERT_TRUE(fs.AddStream("C:\\Users\\u\\doc.txt", "payload", std::string(100000, 'p')));
  ASSERT_TRUE(fs.AddFolder("C:\\Store"));
  const TFileIdentity found = IdentityOf("C:\\Users\\u\\doc.txt");
  EXPECT_EQ(CopyFileAt("C:\\Users\\u\\doc.txt", "C:\\Store\\doc.txt", &found), TObjectCheck::kSame);
  EXPECT_EQ(fs.Bytes("C:\\Store\\doc.txt"), "body");
  EXPECT_EQ(fs.StreamBytes("C:\\Store\\doc.txt", "Zone.Identifier"), "[ZoneTransfer]\r\nZoneId=3");
  EXPECT_EQ(fs.StreamBytes("C:\\Store\\doc.txt", "payload"), std::string(100000, 'p'));
  EXPECT_EQ(fs.AttributesOf("C:\\Store\\doc.txt"), kFsAttrHidden | kFsAttrArchive);
  // Never over a name that is taken, and never from another file put at the name meanwhile.
  bool atTarget = false;
  EXPECT_EQ(CopyFileAt("C:\\Users\\u\\doc.txt", "C:\\Store\\doc.txt", &found, &atTarget), TObjectCheck::kNotSame);
  EXPECT_TRUE(atTarget);
  ASSERT_EQ(RenameAt("C:\\Users\\u\\doc.txt", "aside.txt"), TObjectCheck::kSame);
  ASSERT_TRUE(fs.AddFile("C:\\Users\\u\\doc.txt", "other"));
  EXPECT_EQ(CopyFileAt("C:\\Users\\u\\doc.txt", "C:\\Store\\again.txt", &found, &atTarget), TObjectCheck::kNotSame);
  EXPECT_FALSE(atTarget);
  EXPECT_FALSE(fs.Exists("C:\\Store\\again.txt"));
  // Into a folder reached through the user's junction: nothing is made there.
  EXPECT_EQ(CopyFileAt("C:\\Users\\u\\doc.txt", "C:\\Users\\u\\j\\doc.txt", nullptr, &atTarget),
            TObjectCheck::kLinkOnPath);
  EXPECT_TRUE(atTarget);
  EXPECT_FALSE(fs.Exists("C:\\Windows\\doc.txt"));
}

TEST_F(FileChange, AFolderSwappedForAJunctionMeanwhileChangesNothing) {
  // Found in the user's folder; the folder then moved aside and a junction put in its place.
  ASSERT_TRUE(fs.AddFolder("C:\\Users\\u\\app"));
  ASSERT_TRUE(fs.AddFile("C:\\Users\\u\\app\\kernel.dll", "the user's", 0));
  const TFileIdentity found = IdentityOf("C:\\Users\\u\\app\\kernel.dll");
  ASSERT_EQ(RenameAt("C:\\Users\\u\\app", "old"), TObjectCheck::kSame);
  ASSERT_TRUE(fs.AddLink("C:\\Users\\u\\app", "C:\\Windows", true));
  EXPECT_EQ(DeleteFileAt("C:\\Users\\u\\app\\kernel.dll", &found), TObjectCheck::kLinkOnPath);
  EXPECT_EQ(SetAttributesAt("C:\\Users\\u\\app\\kernel.dll", 0, &found), TObjectCheck::kLinkOnPath);
  EXPECT_EQ(RenameAt("C:\\Users\\u\\app\\kernel.dll", "kernel.bak", &found), TObjectCheck::kLinkOnPath);
  EXPECT_EQ(MoveAt("C:\\Users\\u\\app\\kernel.dll", "C:\\Users\\u\\k.dll", &found), TObjectCheck::kLinkOnPath);
  EXPECT_EQ(fs.AttributesOf("C:\\Windows\\kernel.dll"), kFsAttrReadOnly | kFsAttrArchive);
  // A real folder with another file at the name: that file is not the one found.
  ASSERT_EQ(RemoveFolderAt("C:\\Users\\u\\app"), TObjectCheck::kSame);
  ASSERT_TRUE(fs.AddFolder("C:\\Users\\u\\app"));
  ASSERT_TRUE(fs.AddFile("C:\\Users\\u\\app\\kernel.dll", "another"));
  EXPECT_EQ(DeleteFileAt("C:\\Users\\u\\app\\kernel.dll", &found), TObjectCheck::kNotSame);
  EXPECT_TRUE(fs.Exists("C:\\Users\\u\\app\\kernel.dll"));
  // The one found, by its new path.
  EXPECT_EQ(DeleteFileAt("C:\\Users\\u\\old\\kernel.dll", &found), TObjectCheck::kSame);
}

TEST_F(FileChange, AMoveGoesIntoTheFolderAsTheWalkReachesIt) {
  ASSERT_TRUE(fs.AddFolder("C:\\Users\\u\\Startup"));
  ASSERT_TRUE(fs.AddFile("C:\\Users\\u\\Startup\\run.lnk", "lnk"));
  ASSERT_TRUE(fs.AddFolder("C:\\Users\\u\\Disabled"));
  bool atTarget = false;
  EXPECT_EQ(MoveAt("C:\\Users\\u\\Startup\\run.lnk", "C:\\Users\\u\\Disabled\\run.lnk", nullptr, false, &atTarget),
            TObjectCheck::kSame);
  EXPECT_EQ(fs.Bytes("C:\\Users\\u\\Disabled\\run.lnk"), "lnk");
  // The target folder swapped for the user's junction into the Windows folder.
  ASSERT_EQ(RemoveFolderAt("C:\\Users\\u\\Startup"), TObjectCheck::kSame);
  ASSERT_TRUE(fs.AddLink("C:\\Users\\u\\Startup", "C:\\Windows", true));
  EXPECT_EQ(MoveAt("C:\\Users\\u\\Disabled\\run.lnk", "C:\\Users\\u\\Startup\\run.lnk", nullptr, false, &atTarget),
            TObjectCheck::kLinkOnPath);
  EXPECT_TRUE(atTarget);
  EXPECT_FALSE(fs.Exists("C:\\Windows\\run.lnk"));
  EXPECT_TRUE(fs.Exists("C:\\Users\\u\\Disabled\\run.lnk"));
  // Never over a name that is there, unless asked.
  ASSERT_TRUE(fs.AddFile("C:\\Users\\u\\taken.lnk", "taken"));
  EXPECT_EQ(MoveAt("C:\\Users\\u\\Disabled\\run.lnk", "C:\\Users\\u\\taken.lnk"), TObjectCheck::kNotSame);
  EXPECT_EQ(fs.Bytes("C:\\Users\\u\\taken.lnk"), "taken");
  EXPECT_EQ(MoveAt("C:\\Users\\u\\Disabled\\run.lnk", "C:\\Users\\u\\taken.lnk", nullptr, true), TObjectCheck::kSame);
  EXPECT_EQ(fs.Bytes("C:\\Users\\u\\taken.lnk"), "lnk");
}

TEST_F(FileChange, FoldersAreMadeEachInsideTheOneBefore) {
  EXPECT_EQ(ForceFoldersAt("C:\\Users\\u\\a\\b\\c"), TObjectCheck::kSame);
  EXPECT_EQ(fs.AttributesOf("C:\\Users\\u\\a\\b\\c") & kFsAttrFolder, kFsAttrFolder);
  EXPECT_EQ(ForceFoldersAt("C:\\Users\\u\\a\\b\\c"), TObjectCheck::kSame) << "there already";
  EXPECT_EQ(ForceFoldersAt("C:\\Users\\u\\bad.exe\\x"), TObjectCheck::kMissing) << "a file on the way";
  TReached made;
  EXPECT_EQ(CreateFileAt("C:\\Users\\u\\a\\new.txt", &made), TObjectCheck::kSame);
  made.Close();
  EXPECT_EQ(CreateFileAt("C:\\Users\\u\\a\\new.txt", &made), TObjectCheck::kNotSame) << "never one that is there";
}

}  // namespace
}  // namespace ytk
