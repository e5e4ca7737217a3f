// Column compares and exchange sorts of the network lists.
#include "core/net/MSNetInfo.h"

#include <utility>

namespace ytk {

namespace {

int Sign(int v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

template <typename T>
int CompareNumbers(T a, T b) {
  return a > b ? 1 : (a < b ? -1 : 0);
}

int CompareBytes(const std::string& a, const std::string& b) { return Sign(a.compare(b)); }

std::string AsciiLower(const std::string& s) {
  std::string out = s;
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

int CompareAsciiText(const std::string& a, const std::string& b) {
  return CompareBytes(AsciiLower(a), AsciiLower(b));
}

template <typename Rec, typename Cmp>
void ExchangeSort(std::vector<Rec>& list, int column, Cmp cmp) {
  if (list.size() < 2) return;
  for (size_t i = 0; i + 1 < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      if (cmp(list[i], list[j], column) > 0) std::swap(list[i], list[j]);
    }
  }
}

}  // namespace

int TCustomMSNetInfo::CompareShares(const TNetShareInfo& a, const TNetShareInfo& b, int column) {
  switch (column) {
    case 0: return CompareAsciiText(a.Name, b.Name);
    case 1: return CompareAsciiText(a.Remark, b.Remark);
    case 2: return CompareAsciiText(a.Path, b.Path);
    case 3: return CompareNumbers(a.CurrentUses, b.CurrentUses);
    default: return 0;
  }
}

int TCustomMSNetInfo::CompareSessions(const TNetSessionInfo& a, const TNetSessionInfo& b, int column) {
  switch (column) {
    case 0: return CompareBytes(a.Computer, b.Computer);
    case 1: return CompareBytes(a.User, b.User);
    case 2: return CompareNumbers(a.Opens, b.Opens);
    case 3: return CompareNumbers(a.Time, b.Time);
    case 4: return CompareNumbers(a.IdleTime, b.IdleTime);
    default: return 0;
  }
}

int TCustomMSNetInfo::CompareOpenFiles(const TNetFileInfo& a, const TNetFileInfo& b, int column) {
  switch (column) {
    case 0: return CompareNumbers(a.Id, b.Id);
    case 1: return CompareNumbers(a.Permissions, b.Permissions);
    case 2: return CompareNumbers(a.Locks, b.Locks);
    case 3: return CompareBytes(a.Path, b.Path);
    case 4: return CompareBytes(a.User, b.User);
    case 5: return CompareBytes(a.ShareName, b.ShareName);
    default: return 0;
  }
}

void TCustomMSNetInfo::SortShares(TNetShareInfoArray& list, int column) {
  ExchangeSort(list, column, &TCustomMSNetInfo::CompareShares);
}

void TCustomMSNetInfo::SortSessions(TNetSessionInfoArray& list, int column) {
  ExchangeSort(list, column, &TCustomMSNetInfo::CompareSessions);
}

void TCustomMSNetInfo::SortOpenFiles(TNetFileInfoArray& list, int column) {
  ExchangeSort(list, column, &TCustomMSNetInfo::CompareOpenFiles);
}

std::string TCustomMSNetInfo::SessionClientName(const TNetSessionInfo& session) {
  return "\\\\" + session.Computer;
}

}  // namespace ytk
