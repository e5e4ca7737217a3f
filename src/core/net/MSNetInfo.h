// The list model of the network-shares window: shared resources, sessions of remote clients and
// files held open from the network, with the window's column sorts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ytk {

struct TNetShareInfo {
  std::string Name;
  std::string Remark;
  std::string Path;
  int32_t CurrentUses = 0;
};

struct TNetSessionInfo {
  std::string Computer;  // trimmed
  std::string User;      // trimmed
  int32_t Opens = 0;
  uint32_t Time = 0;      // seconds active
  uint32_t IdleTime = 0;  // seconds since last use
};

struct TNetFileInfo {
  uint32_t Id = 0;
  uint32_t Permissions = 0;
  uint32_t Locks = 0;
  std::string Path;
  std::string User;
  std::string ShareName;  // empty on the NT line
};

using TNetShareInfoArray = std::vector<TNetShareInfo>;
using TNetSessionInfoArray = std::vector<TNetSessionInfo>;
using TNetFileInfoArray = std::vector<TNetFileInfo>;

// Each list operation empties the caller's array first; a failed call leaves it empty.
class TCustomMSNetInfo {
 public:
  virtual ~TCustomMSNetInfo() = default;
  virtual void GetShares(TNetShareInfoArray& list) = 0;
  // The system's answer to the last GetShares: 0 when it gave the list (however short), else
  // its error code, so an empty list the system refused is not taken for a machine without
  // shares.
  virtual uint32_t SharesStatus() const { return 0; }
  virtual void GetSessions(TNetSessionInfoArray& list) = 0;
  virtual bool DeleteSession(const TNetSessionInfo& session) = 0;
  virtual void GetOpenFiles(TNetFileInfoArray& list) = 0;
  virtual bool CloseOpenFile(const TNetFileInfo& file) = 0;

  // +1 when A is greater in the column, -1 when smaller, 0 when equal or the column is unknown.
  // Share texts ignore ASCII case; session and file texts compare by bytes, case-sensitive.
  static int CompareShares(const TNetShareInfo& a, const TNetShareInfo& b, int column);
  static int CompareSessions(const TNetSessionInfo& a, const TNetSessionInfo& b, int column);
  static int CompareOpenFiles(const TNetFileInfo& a, const TNetFileInfo& b, int column);
  // Ascending by the column; an unknown column moves nothing.
  static void SortShares(TNetShareInfoArray& list, int column);
  static void SortSessions(TNetSessionInfoArray& list, int column);
  static void SortOpenFiles(TNetFileInfoArray& list, int column);

  // The client name the server expects for a session: "\\" + computer.
  static std::string SessionClientName(const TNetSessionInfo& session);
};

}  // namespace ytk
