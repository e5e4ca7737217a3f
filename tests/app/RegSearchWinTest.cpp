// The registry search window over a scratch key of HKEY_CURRENT_USER.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "ToolWindowsTestEnv.h"
#include "app/tools/uRegSearch.h"
#include "core/files/qFileIO.h"
#include "core/registry/qRegistry.h"
#include "investigate/frame/qManagerForm.h"

namespace ytk::app {
namespace {

using namespace forms;

// One fixed name, deleted before and after each test; rows elsewhere in HKCU are left out of
// every check and every deletion.
const std::string kKey = "Software\\YtkRegSearchTest";
// The key as the result list shows it, root name first; the registry calls take kKey, which is
// relative to the root.
const std::string kCaption = "HKEY_CURRENT_USER\\" + kKey;

// Creates the missing keys on the way. An empty name means the key's default value, and the bytes
// are stored as given, so text must bring its own ending zero. A failed ASSERT leaves only this
// helper, not the calling test.
void SetValue(const std::string& key, const std::string& name, DWORD type, const std::string& bytes) {
  HKEY h = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExA(h, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  RegCloseKey(h);
}
// Registry text is stored with its ending zero counted in the size: "x" becomes two bytes.
std::string Sz(const std::string& s) { return s + std::string(1, '\0'); }

// Type and raw bytes together, so that a comparison also notices REG_EXPAND_SZ coming back as
// REG_SZ.
struct Stored {
  DWORD type = 0;
  std::string bytes;
  bool operator==(const Stored&) const = default;
};
// A key that cannot be opened gives type 0 and no bytes, which the tests take as "not there".
Stored GetValue(const std::string& key, const std::string& name) {
  Stored v;
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return v;
  char buf[512];
  // Goes in as the room available and comes back as the length of the data; a value above 512
  // bytes would leave the bytes empty.
  DWORD size = sizeof buf;
  if (RegQueryValueExA(h, name.c_str(), nullptr, &v.type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS)
    v.bytes.assign(buf, size);
  RegCloseKey(h);
  return v;
}

// Gives each test the same scratch tree and a new search window. The search also walks the user's
// real keys, so the helpers count and check only rows under the scratch key; a chance hit
// elsewhere can neither shift an index nor be deleted.
class RegSearchTest : public ToolWindowsTest {
 protected:
  void SetUp() override {
    ToolWindowsTest::SetUp();
    // Clears what a run that broke off may have left.
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey.c_str());
    // A and B lack the needle in their own names but are still hits, because their path contains
    // it.
    SetValue(kKey + "\\zqNeedleKey\\A\\B", "other", REG_SZ, Sz("x"));
    const std::string vals = kKey + "\\Vals";
    // The length is given because the literal would otherwise end at its first zero byte. The
    // needle is in the name, yet the search lists no row for this DWORD value, and the deletion
    // test expects it to survive.
    SetValue(vals, "zqneedle_dword", REG_DWORD, std::string("\x01\0\0\0", 4));
    SetValue(vals, "", REG_SZ, Sz("default zqneedle"));
    SetValue(vals, "by_zqneedle_name", REG_SZ, Sz("plain \"quoted\" \\ path"));
    // Matches in name and in data, so it yields two rows for one value.
    SetValue(vals, "both_zqneedle", REG_SZ, Sz("a zqNEEDLE b"));
    SetValue(vals, "expand", REG_EXPAND_SZ, Sz("%TEMP%\\zqneedle"));
    form = std::make_unique<TRegSearchDLG>();
    form->cbSearchInHKLM->SetChecked(false);
    form->cbSearchInHKCR->SetChecked(false);
    saved = RegSearchOpenRegedit;
  }
  void TearDown() override {
    // The hook is global and a test may have put in a lambda over its own locals, so it must not
    // outlast the test.
    RegSearchOpenRegedit = saved;
    RegDeleteTreeA(HKEY_CURRENT_USER, kKey.c_str());
    ToolWindowsTest::TearDown();
  }
  // The backslash added to both sides lets the scratch key itself match but not a sibling whose
  // name merely begins the same way.
  static bool Ours(TListItem* it) { return (it->Caption() + "\\").rfind(kCaption + "\\", 0) == 0; }
  // The rows under the scratch key as caption-relative "path|name|data|kind".
  std::vector<std::string> Rows() const {
    // The kind at the end is 0 for a key, 1 for a hit in a value's name and 2 for a hit in its
    // data.
    std::vector<std::string> rows;
    for (int i = 0; i < form->lvFoundKeys->Count(); ++i) {
      TListItem* it = form->lvFoundKeys->Item(i);
      if (Ours(it))
        rows.push_back(it->Caption().substr(kCaption.size()) + "|" + it->SubItem(0) + "|" + it->SubItem(1) + "|" +
                       it->SubItem(3));
    }
    return rows;
  }
  // Checks the N first rows under the scratch key, and nothing else.
  void CheckFirst(int n) {
    for (int i = 0; i < form->lvFoundKeys->Count(); ++i) {
      TListItem* it = form->lvFoundKeys->Item(i);
      // The order of the two conditions matters: n goes down only for rows of the scratch key.
      // Rows elsewhere are unchecked, which keeps the delete button off the user's real keys.
      it->SetChecked(Ours(it) && n-- > 0);
    }
  }
  // Counts from 0 over the scratch key's rows; null when there are fewer.
  TListItem* Row(int index) const {
    for (int i = 0; i < form->lvFoundKeys->Count(); ++i)
      if (Ours(form->lvFoundKeys->Item(i)) && index-- == 0) return form->lvFoundKeys->Item(i);
    return nullptr;
  }
  void Search(const std::string& text) {
    form->edSearchTest->SetText(text);
    form->mbStartClick();
  }
  std::unique_ptr<TRegSearchDLG> form;
  TOpenRegedit saved;
};

TEST_F(RegSearchTest, HitsOfKeysNamesAndData) {
  Search("  ZQNeedle ");
  EXPECT_EQ(form->edSearchTest->Text(), "ZQNeedle") << "as typed, less the blanks";
  // Values in the order the registry lists them (by name here), under a list sorted by key.
  EXPECT_EQ(Rows(), (std::vector<std::string>{
                        "\\Vals||default zqneedle|2",
                        "\\Vals|both_zqneedle||1",
                        "\\Vals|both_zqneedle|a zqNEEDLE b|2",
                        "\\Vals|by_zqneedle_name||1",
                        "\\Vals|expand|%TEMP%\\zqneedle|2",
                        "\\zqNeedleKey|||0",
                        "\\zqNeedleKey\\A|||0",
                        "\\zqNeedleKey\\A\\B|||0",
                    }));
  const std::vector<std::string> log = form->LogMemo->Lines();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0], "$YTK0438");
  EXPECT_EQ(log[1], "$YTK0286 \"ZQNeedle\"");
  EXPECT_EQ(log[2], "-- $YTK0751 HKEY_CURRENT_USER --");
  EXPECT_EQ(log[log.size() - 2], "-- $YTK0759 --");
  const int64_t first = form->SearchedKeyCount;
  // The scratch tree alone has five keys: itself, zqNeedleKey, A, B and Vals. The rest of the
  // user's registry must add to that.
  EXPECT_GT(first, 5);
  EXPECT_EQ(log.back(), "$YTK0866: " + std::to_string(first));
  Search("zqneedle");
  EXPECT_EQ(form->SearchedKeyCount, 2 * first);  // counted over the window's searches

  // An empty text: the error box and nothing else.
  QueueModalResult(mrOk);
  Search("   ");
  // The eight rows of the search before are still there: a refused text does not clear the list.
  EXPECT_EQ(Rows().size(), 8u);

  // The editor is asked for the selected row's key and value.
  std::string shown;
  RegSearchOpenRegedit = [&](bool mayStart, const std::string& key, const std::string& value) {
    shown = (mayStart ? "start " : "") + key + "|" + value;
  };
  // Row 3 is the name hit of by_zqneedle_name, after the default value and the two rows of
  // both_zqneedle.
  Row(3)->SetSelected(true);
  form->pmOpenRegEdit->Click();
  EXPECT_EQ(shown, "start " + kCaption + "\\Vals|by_zqneedle_name");
}

TEST_F(RegSearchTest, ExportDeleteAndImportGiveBackTheValues) {
  Search("zqneedle");
  // The five value rows and zqNeedleKey; its subkeys A and A\B stay unchecked.
  CheckFirst(6);
  const std::string vals = kKey + "\\Vals";
  const std::vector<std::string> names{"", "by_zqneedle_name", "both_zqneedle", "expand"};
  std::vector<Stored> before;
  for (const std::string& n : names) before.push_back(GetValue(vals, n));
  const std::string file = dir.File("export.reg");
  QueueFileDialogAnswer(file);
  form->mbExpRegClick();
  std::string text;
  ASSERT_TRUE(ytktest::ReadFileBytes(file, text));
  // The two rows of both_zqneedle give one line. The expandable text is written as its 16 bytes,
  // 15 characters and the ending zero, and the key row gives only its heading, without its
  // subkeys.
  EXPECT_EQ(text,
            "REGEDIT4\r\n\r\n[" + kCaption + "\\Vals]\r\n@=\"default zqneedle\"\r\n" +
                "\"both_zqneedle\"=\"a zqNEEDLE b\"\r\n" + "\"by_zqneedle_name\"=\"plain \\\"quoted\\\" \\\\ path\"\r\n" +
                "\"expand\"=hex(2):25,54,45,4D,50,25,5C,7A,71,6E,65,65,64,6C,65,00\r\n\r\n[" + kCaption +
                "\\zqNeedleKey]\r\n");

  // Delete the value rows; the key row stays unchecked this time.
  CheckFirst(5);
  QueueModalResult(mrOk);
  form->mbDelKeyClick();
  // Eight rows less the five deleted leave the three key rows.
  EXPECT_EQ(Rows().size(), 3u);
  for (const std::string& n : names) EXPECT_EQ(GetValue(vals, n).type, 0u) << n;
  EXPECT_EQ(GetValue(vals, "zqneedle_dword").type, static_cast<DWORD>(REG_DWORD));
  // The backup of what went was written first, into the day's Backup work folder.
  EXPECT_TRUE(ytktest::FileExists(GetWorkFolder(removal_, kBackupFolderName, false) + "regsearch_1.reg"));

  std::string why;
  ASSERT_TRUE(ytktest::ImportWithRegedit(file, &why)) << why;
  // Types and bytes must equal those from before the deletion, which shows that the quotes,
  // backslashes and hex data survive the round trip.
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(GetValue(vals, names[i]), before[i]) << names[i];
}

TEST_F(RegSearchTest, AValueInsideADeletedKeyIsReportedGone) {
  SetValue(kKey + "\\zqdelkey", "zqdelval", REG_SZ, Sz("x"));
  Search("zqdel");
  ASSERT_EQ(Rows(), (std::vector<std::string>{"\\zqdelkey|||0", "\\zqdelkey|zqdelval||1"}));
  // Checks the key and the value in it; once the key is deleted, its value is already gone when
  // its own row comes up.
  CheckFirst(2);
  QueueModalResult(mrOk);
  form->mbDelKeyClick();
  EXPECT_EQ(Rows().size(), 0u);
  const std::vector<std::string> log = form->LogMemo->Lines();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[log.size() - 4], "-- $YTK1077 --");
  EXPECT_EQ(log[log.size() - 3], "$YTK0336 " + kCaption + "\\zqdelkey $YTK1070");
  EXPECT_EQ(log[log.size() - 2], "$YTK0336 \\" + kKey + "\\zqdelkey - $YTK0337");
  EXPECT_EQ(log.back(), "-- $YTK1076 --");
  // A cancelled question deletes nothing.
  SetValue(kKey + "\\zqdelkey", "zqdelval", REG_SZ, Sz("x"));
  // Both rows left the list with the deletion, so the key made anew has to be searched for again.
  Search("zqdel");
  CheckFirst(1);
  QueueModalResult(mrCancel);
  form->mbDelKeyClick();
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(GetValue(kKey + "\\zqdelkey", "zqdelval").type, static_cast<DWORD>(REG_SZ));
}

// A backup that cannot be written: nothing is deleted, and the log says so instead of
// "Deleting ... Done".
TEST_F(RegSearchTest, NoBackupNoDeletionAndTheLogSaysSo) {
  SetValue(kKey + "\\zqdelkey", "zqdelval", REG_SZ, Sz("x"));
  Search("zqdel");
  ASSERT_EQ(Rows().size(), 2u);
  // A file where the backup folder would be.
  ASSERT_TRUE(ForceFolders(removal_.WorkFolderRoot));
  // A plain file of that name keeps the folder from being created, so the backup has nowhere to
  // go.
  ASSERT_TRUE(ytktest::WriteFileBytes(removal_.WorkFolderRoot + std::string(kBackupFolderName), "in the way"));
  CheckFirst(2);
  QueueModalResult(mrOk);
  // Taken after the search, so that only lines the deletion adds are counted.
  const size_t before = form->LogMemo->Lines().size();
  form->mbDelKeyClick();
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_EQ(GetValue(kKey + "\\zqdelkey", "zqdelval").type, static_cast<DWORD>(REG_SZ));
  const std::vector<std::string> log = form->LogMemo->Lines();
  ASSERT_EQ(log.size(), before + 1);
  EXPECT_EQ(log.back().rfind("$YTK6218 ", 0), 0u) << log.back();
  for (size_t i = before; i < log.size(); ++i) {
    EXPECT_EQ(log[i].find("$YTK1077"), std::string::npos) << log[i];
    EXPECT_EQ(log[i].find("$YTK1076"), std::string::npos) << log[i];
  }
}

// The three titled columns fill the list: no untitled column after them.
TEST_F(RegSearchTest, TheColumnsFillTheListWidth) {
  form->Show();
  for (int width : {720, 900}) {
    SCOPED_TRACE(width);
    form->SetClientSize(width, 480);
    // Lets the window handle the messages of the resize before the widths are measured.
    Application().ProcessMessages();
    RECT client{};
    GetClientRect(form->lvFoundKeys->Handle(), &client);
    ASSERT_EQ(form->lvFoundKeys->ColumnCount(), 3);
    int sum = 0;
    for (int i = 0; i < 3; ++i) sum += form->lvFoundKeys->ColumnWidth(i);
    EXPECT_GE(sum, client.right);
    EXPECT_GE(form->lvFoundKeys->ColumnWidth(2), 160) << "the value column keeps its width";
  }
}

TEST_F(RegSearchTest, TheManagersOpenThisWindowWithTheirText) {
  // The hook is shared by the whole test program, so it is put back once the window has closed.
  const auto saved = RegistrySearchHook();
  InstallRegSearchForManagers();
  std::string shown;
  // Queued beforehand because the next call opens the window modally; the action reads the text
  // and then closes it.
  QueueModalAction([&shown](TForm& f) {
    shown = Offscreen<TRegSearchDLG>(f).edSearchTest->Text();
    f.SetModalResult(mrCancel);
  });
  OpenRegistrySearch("  C:\\Windows\\ytk test.dll ");
  RegistrySearchHook() = saved;
  EXPECT_EQ(shown, "C:\\Windows\\ytk test.dll");
}

}  // namespace
}  // namespace ytk::app
