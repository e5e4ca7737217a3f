// The network shares list over a fake network-information object: the title-to-key mapping,
// closing a session or file that is already gone, the report table and the XML section.
#include "investigate/syscheck/uNetShares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ytk {
namespace {

// Tests TNetSharesModel over a fake network source that returns prepared shares, sessions and open
// files. RefreshList copies the three lists from the source and sorts them by the chosen keys; the
// cells, the closing calls and both reports then work on those copies by row number. The fake
// counts its share readings and writes down each closing request, so a test can tell a request
// that failed from one that was not made.
class FakeNet : public TCustomMSNetInfo {
 public:
  TNetShareInfoArray shares;
  TNetSessionInfoArray sessions;
  TNetFileInfoArray files;
  bool answer = true;
  int reads = 0;
  std::vector<std::string> closed;
  void GetShares(TNetShareInfoArray& l) override {
    // Only the shares are counted, so one refresh adds one to reads.
    ++reads;
    l = shares;
  }
  void GetSessions(TNetSessionInfoArray& l) override { l = sessions; }
  bool DeleteSession(const TNetSessionInfo& s) override {
    // Noted before the answer is given, so a refused request shows up in closed too.
    closed.push_back("session " + s.Computer);
    return answer;
  }
  void GetOpenFiles(TNetFileInfoArray& l) override { l = files; }
  bool CloseOpenFile(const TNetFileInfo& f) override {
    closed.push_back("file " + std::to_string(f.Id));
    return answer;
  }
};

class NetSharesTest : public ::testing::Test {
 protected:
  NetSharesTest() : model(net) {
    // The fields are name, remark, path and number of uses. The names mix upper and lower case to
    // test the sort, and the last share has markup, a message key and an ampersand to test the
    // escaping.
    net.shares = {{"b", "zeta", "C:\\B", 2}, {"A", "Alpha", "D:\\a", 0}, {"c", "<i>$YTK0001</i>", "C:\\c&d", 5}};
    net.sessions = {{"PC2", "bob", 1, 10, 1}, {"pc1", "zed", 3, 20, 2}};
    net.files = {{7, 1, 0, "C:\\x.txt", "bob", ""}, {9, 1, 0, "C:\\a.txt", "Zed", ""}};
  }
  std::vector<std::string> ShareColumn(int col) const {
    std::vector<std::string> r;
    for (int32_t i = 0; i < static_cast<int32_t>(model.Shares.size()); ++i) r.push_back(model.ShareCell(i, col));
    return r;
  }
  FakeNet net;
  TNetSharesModel model;
};

TEST_F(NetSharesTest, TitleClicksChooseTheKeyNotThePosition) {
  struct Case {
    int column;
    std::vector<std::string> names;
  } cases[] = {
      {0, {"A", "b", "c"}},   // Name
      {1, {"b", "c", "A"}},   // Path
      {2, {"c", "A", "b"}},   // the Remark title sorts by key 1, Remark
      {3, {"A", "b", "c"}},   // CurrentUses
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    // The sort field holds a key, not a column. The key has to be set before RefreshList, which
    // does the sorting.
    model.ShareSort = static_cast<uint8_t>(TNetSharesModel::ShareKeyOfColumn(c.column));
    model.RefreshList();
    EXPECT_EQ(ShareColumn(0), c.names);
  }
  EXPECT_EQ(TNetSharesModel::ShareKeyOfColumn(2), 1);
  EXPECT_EQ(TNetSharesModel::SessionKeyOfColumn(0), 1);
  EXPECT_EQ(TNetSharesModel::FileKeyOfColumn(2), 5);
  // There is no fifth column. The -1 must be caught before a cast to uint8_t, as that would turn
  // it into 255.
  EXPECT_EQ(TNetSharesModel::ShareKeyOfColumn(4), -1);
  model.SessionSort = static_cast<uint8_t>(TNetSharesModel::SessionKeyOfColumn(0));
  model.RefreshList();
  EXPECT_EQ(model.SessionCell(0, 0), "bob");
  EXPECT_EQ(model.SessionCell(0, 1), "PC2");
  EXPECT_EQ(model.SessionCell(0, 2), "1");
  EXPECT_EQ(model.SessionCell(0, 3), "") << "the times are not shown";
  EXPECT_EQ(model.SessionCell(0, 4), "");
  EXPECT_EQ(model.SessionCell(2, 0), "") << "a row beyond the list is empty";
}

TEST_F(NetSharesTest, FailedCloseStillReadsTheListsAgain) {
  model.RefreshList();
  net.answer = false;
  // The model still has PC2 in row 0 from the refresh above, while the source no longer knows it.
  net.sessions.erase(net.sessions.begin());  // the session ended meanwhile
  const int reads = net.reads;
  EXPECT_FALSE(model.CloseSession(0));
  // The lists are read again although the request failed, and this is what removes the stale row.
  EXPECT_EQ(net.reads, reads + 1);
  EXPECT_EQ(model.Sessions.size(), 1u) << "the next read drops it";
  net.answer = true;
  EXPECT_TRUE(model.CloseFile(1));
  EXPECT_FALSE(model.CloseFile(5)) << "no file there: nothing is asked of the system";
  // The row number is translated into the record's own identity: row 1 is the file with Id 9. The
  // request for row 5 left no entry.
  EXPECT_EQ(net.closed, (std::vector<std::string>{"session PC2", "file 9"}));
}

TEST_F(NetSharesTest, ReportAndXmlCoverTheSharesOnly) {
  model.RefreshList();
  std::vector<std::string> html;
  model.AddToHTMLLog(html);
  // Each share takes two strings, the row tag and its cells. In the remark the angle brackets and
  // the dollar sign are both escaped, so it can act neither as markup nor as a message key.
  EXPECT_EQ(html, (std::vector<std::string>{
                      "<TABLE cellSpacing=1 cellPadding=2 width=\"100%\" bgColor=#ffffff border=0>",
                      "<TR BgColor=\"#0000FF\"><TD align=center><b><font color=White>$YTK0948<TD align=center><b>"
                      "<font color=White>$YTK0883<TD align=center><b><font color=White>$YTK0802",
                      "<TR bgColor=\"#ffc06d\">",
                      " <TD>A<TD>D:\\a<TD>Alpha",
                      "<TR bgColor=\"#ffc06d\">",
                      " <TD>b<TD>C:\\B<TD>zeta",
                      "<TR bgColor=\"#ffc06d\">",
                      " <TD>c<TD>C:\\c&amp;d<TD>&lt;i&gt;&#36;YTK0001&lt;/i&gt;",
                      "</TABLE>",
                  }));
  std::vector<std::string> xml;
  model.AddToXMLLog(xml);
  // The remark is not written here, and the number of uses appears as Connections.
  EXPECT_EQ(xml, (std::vector<std::string>{" <NET_SHARE>", "  <ITEM Name=\"A\" Path=\"D:\\a\" Connections=\"0\"  />",
                                           "  <ITEM Name=\"b\" Path=\"C:\\B\" Connections=\"2\"  />",
                                           "  <ITEM Name=\"c\" Path=\"C:\\c&amp;d\" Connections=\"5\"  />",
                                           " </NET_SHARE>"}));

  net.shares.clear();
  model.RefreshList();
  // AddToHTMLLog appends to the list it is given, so the earlier report has to be cleared before
  // lines are counted.
  html.clear();
  model.AddToHTMLLog(html);
  // No shares: the header row and the line that says so, as the window does.
  ASSERT_EQ(html.size(), 4u);
  EXPECT_EQ(html[2], "<TR bgColor=\"#ffc06d\"><TD colspan=3>$YTK6100");
}

}  // namespace
}  // namespace ytk
