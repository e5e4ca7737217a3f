// The NT network lists against the system's server service.
#include "core/net/NetAPIDef.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(NetAPIDefWin, SharesListOrExplainsWhyNot) {
  ASSERT_TRUE(ytk::BindNetApi32());
  ytk::TNTMSNetInfo info;
  ytk::TNetShareInfoArray shares = {{"stale", "", "", 0}};
  info.GetShares(shares);
  if (info.LastStatus == ERROR_NOT_SUPPORTED) {
    EXPECT_TRUE(shares.empty()) << "a failed call must empty the caller's array";
    GTEST_SKIP() << "NetShareEnum answers 50 (not supported): this system has no server service "
                    "to list shares from; listing needs real Windows";
  }
  ASSERT_EQ(info.LastStatus, 0u);
  for (const auto& s : shares) EXPECT_FALSE(s.Name.empty());
}

TEST(NetAPIDefWin, SessionsAndFilesEmptyOnFailure) {
  ytk::TNTMSNetInfo info;
  ytk::TNetSessionInfoArray sessions = {{"stale", "", 0, 0, 0}};
  info.GetSessions(sessions);
  if (info.LastStatus != 0) {
    EXPECT_TRUE(sessions.empty());
  }
  ytk::TNetFileInfoArray files = {{1, 0, 0, "stale", "", ""}};
  info.GetOpenFiles(files);
  if (info.LastStatus != 0) {
    EXPECT_TRUE(files.empty());
  }
  // Wine's NETAPI32 exports NetSessionDel as a stub that aborts the process when called.
  if (GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr) {
    GTEST_SKIP() << "NetSessionDel is not implemented under Wine; deleting needs real Windows";
  }
  ytk::TNetSessionInfo nobody;
  nobody.Computer = "YTK-NO-SUCH-PC";
  nobody.User = "nobody";
  EXPECT_FALSE(info.DeleteSession(nobody));
  EXPECT_FALSE(info.CloseOpenFile(ytk::TNetFileInfo{0xFFFFFFF0u, 0, 0, "", "", ""}));
}

}  // namespace

// A server that keeps answering "more data" past the cap: what was read stays, cut short with a
// line, so a busy server does not look idle; any other failure still empties the list.
TEST(NetAPIDefWin, ACappedListIsCutShortNotEmptied) {
  int entries[100] = {};
  struct Row {
    const char* name;
    DWORD status;
    size_t kept;
  } const rows[] = {{"more data past the cap", ERROR_MORE_DATA, 300}, {"access denied", ERROR_ACCESS_DENIED, 0}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::vector<int> list = {-1};
    int calls = 0, freed = 0;
    const DWORD status = ytk::EnumerateNetList(
        list,
        [&](LPBYTE* buf, DWORD* read, DWORD* total) {
          *buf = reinterpret_cast<LPBYTE>(entries);
          *read = 100;
          *total = 1000000;
          return ++calls < 2 || r.status == ERROR_MORE_DATA ? DWORD(ERROR_MORE_DATA) : r.status;
        },
        [&](LPBYTE, DWORD read) { list.insert(list.end(), read, 0); }, [&](LPVOID) { ++freed; }, 250);
    EXPECT_EQ(status, r.status);
    EXPECT_EQ(list.size(), r.kept);
    EXPECT_EQ(freed, calls);
  }
}
