// Column sorts of the network lists, over a fake server that serves fixed lists.
#include "core/net/MSNetInfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ytk::TCustomMSNetInfo;
using ytk::TNetFileInfo;
using ytk::TNetSessionInfo;
using ytk::TNetShareInfo;

class FakeNetInfo : public TCustomMSNetInfo {
 public:
  void GetShares(ytk::TNetShareInfoArray& list) override { list = shares; }
  void GetSessions(ytk::TNetSessionInfoArray& list) override { list = sessions; }
  bool DeleteSession(const TNetSessionInfo& s) override {
    deletedClient = SessionClientName(s);
    return true;
  }
  void GetOpenFiles(ytk::TNetFileInfoArray& list) override { list = files; }
  bool CloseOpenFile(const TNetFileInfo&) override { return false; }

  ytk::TNetShareInfoArray shares = {
      {"B", "zeta", "C:\\b", 3}, {"a", "Alpha", "c:\\A", -1}, {"c", "beta", "D:\\c", 10}};
  ytk::TNetSessionInfoArray sessions = {
      {"a", "bob", 5, 300, 7}, {"B", "Alice", -2, 100, 4000000000u}, {"C", "alice", 9, 200, 0}};
  ytk::TNetFileInfoArray files = {{3000000000u, 1, 0, "c:\\z", "bob", ""},
                                  {7, 3, 2, "C:\\a", "Bob", ""},
                                  {9, 2, 1, "c:\\b", "amy", ""}};
  std::string deletedClient;
};

template <typename Rec, typename Get>
std::vector<std::string> Column(const std::vector<Rec>& list, Get get) {
  std::vector<std::string> out;
  for (const auto& r : list) out.push_back(get(r));
  return out;
}

std::string ShareKey(const TNetShareInfo& s) { return s.Name; }
std::string SessionKey(const TNetSessionInfo& s) { return s.Computer; }
std::string FileKey(const TNetFileInfo& f) { return f.Path; }

TEST(MSNetInfoSort, SharesIgnoreAsciiCaseAndNumbersAreSigned) {
  struct Row {
    const char* name;
    int column;
    std::vector<std::string> order;  // by Name
  } rows[] = {
      {"name", 0, {"a", "B", "c"}},
      {"remark", 1, {"a", "c", "B"}},
      {"path", 2, {"a", "B", "c"}},
      {"uses signed", 3, {"a", "B", "c"}},
      {"unknown column", 4, {"B", "a", "c"}},
      {"negative column", -1, {"B", "a", "c"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeNetInfo fake;
    ytk::TNetShareInfoArray list;
    fake.GetShares(list);
    TCustomMSNetInfo::SortShares(list, row.column);
    EXPECT_EQ(Column(list, ShareKey), row.order);
  }
}

TEST(MSNetInfoSort, SessionsCompareBytesAndUnsignedTimes) {
  struct Row {
    const char* name;
    int column;
    std::vector<std::string> order;  // by Computer
  } rows[] = {
      {"computer byte order", 0, {"B", "C", "a"}},
      {"user byte order", 1, {"B", "C", "a"}},
      {"opens signed", 2, {"B", "a", "C"}},
      {"time", 3, {"B", "C", "a"}},
      {"idle unsigned", 4, {"C", "a", "B"}},
      {"unknown column", 5, {"a", "B", "C"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeNetInfo fake;
    ytk::TNetSessionInfoArray list;
    fake.GetSessions(list);
    TCustomMSNetInfo::SortSessions(list, row.column);
    EXPECT_EQ(Column(list, SessionKey), row.order);
  }
}

TEST(MSNetInfoSort, OpenFilesByEveryColumn) {
  struct Row {
    const char* name;
    int column;
    std::vector<std::string> order;  // by Path
  } rows[] = {
      {"id unsigned", 0, {"C:\\a", "c:\\b", "c:\\z"}},
      {"permissions", 1, {"c:\\z", "c:\\b", "C:\\a"}},
      {"locks", 2, {"c:\\z", "c:\\b", "C:\\a"}},
      {"path byte order", 3, {"C:\\a", "c:\\b", "c:\\z"}},
      {"user byte order", 4, {"C:\\a", "c:\\b", "c:\\z"}},
      {"share all empty", 5, {"c:\\z", "C:\\a", "c:\\b"}},
      {"unknown column", 6, {"c:\\z", "C:\\a", "c:\\b"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeNetInfo fake;
    ytk::TNetFileInfoArray list;
    fake.GetOpenFiles(list);
    TCustomMSNetInfo::SortOpenFiles(list, row.column);
    EXPECT_EQ(Column(list, FileKey), row.order);
  }
}

TEST(MSNetInfoSort, EqualKeysAndShortListsDoNotMove) {
  ytk::TNetShareInfoArray one = {{"x", "", "", 1}};
  TCustomMSNetInfo::SortShares(one, 0);
  EXPECT_EQ(one[0].Name, "x");
  ytk::TNetShareInfoArray none;
  TCustomMSNetInfo::SortShares(none, 0);
  EXPECT_TRUE(none.empty());
  // The 9x line reported -1 uses for every share; sorting by it keeps the order.
  ytk::TNetShareInfoArray same = {{"q", "", "", -1}, {"p", "", "", -1}, {"r", "", "", -1}};
  TCustomMSNetInfo::SortShares(same, 3);
  EXPECT_EQ(Column(same, ShareKey), (std::vector<std::string>{"q", "p", "r"}));
}

TEST(MSNetInfo, DeleteSessionNamesTheClientWithBackslashes) {
  FakeNetInfo fake;
  TNetSessionInfo s;
  s.Computer = "PC1";
  s.User = "bob";
  EXPECT_TRUE(fake.DeleteSession(s));
  EXPECT_EQ(fake.deletedClient, "\\\\PC1");
}

}  // namespace
