// The network shares manager's list.
#include "investigate/syscheck/uNetShares.h"

#include "core/report/qReportHelpers.h"
#include "core/runtime/qTranslate.h"
#include "investigate/frame/qManagerFrame.h"

namespace ytk {

// Reads shares, sessions and open files through one TCustomMSNetInfo and keeps each list sorted by
// its own key. The grids and the report work from these stored lists, so what they show is as old
// as the last RefreshList. The cell functions take a zero-based list index and answer with an
// empty text when it is out of range. Closing a session or file reads all three lists again, which
// makes indexes taken before the call stale.
void TNetSharesModel::RefreshList() {
  Net.GetShares(Shares);
  // Taken straight after GetShares, so that the status belongs to the read that filled Shares.
  SharesStatus = Net.SharesStatus();
  TCustomMSNetInfo::SortShares(Shares, ShareSort);
  Net.GetSessions(Sessions);
  TCustomMSNetInfo::SortSessions(Sessions, SessionSort);
  Net.GetOpenFiles(Files);
  TCustomMSNetInfo::SortOpenFiles(Files, FileSort);
}

std::string TNetSharesModel::SharesNote() const {
  // The status is looked at before the list, so a refusal is not reported as a machine without
  // shares.
  if (SharesStatus != 0) return TranslateFormat("$YTK6101 ($YTK6102 %s)", {std::to_string(SharesStatus)});
  return Shares.empty() ? TranslateStr("$YTK6100") : std::string();
}

int TNetSharesModel::ShareKeyOfColumn(int column) {
  // Indexed by grid column, holding the key SortShares expects. The two orders differ: a click on
  // the path, column 1, gives key 2, and one on the remark, column 2, gives key 1.
  static const int kKeys[] = {0, 2, 1, 3};
  return column >= 0 && column < 4 ? kKeys[column] : -1;
}

int TNetSharesModel::SessionKeyOfColumn(int column) {
  static const int kKeys[] = {1, 0, 2, 3, 4};
  return column >= 0 && column < 5 ? kKeys[column] : -1;
}

int TNetSharesModel::FileKeyOfColumn(int column) {
  // The keys of the open files start at 3, so column 0, the path, sorts by key 3.
  static const int kKeys[] = {3, 4, 5};
  return column >= 0 && column < 3 ? kKeys[column] : -1;
}

std::string TNetSharesModel::ShareCell(int32_t i, int column) const {
  if (i < 0 || static_cast<size_t>(i) >= Shares.size()) return {};
  const TNetShareInfo& s = Shares[i];
  switch (column) {
    case 0: return s.Name;
    case 1: return s.Path;
    case 2: return s.Remark;
    case 3: return std::to_string(s.CurrentUses);
    default: return {};
  }
}

std::string TNetSharesModel::SessionCell(int32_t i, int column) const {
  if (i < 0 || static_cast<size_t>(i) >= Sessions.size()) return {};
  const TNetSessionInfo& s = Sessions[i];
  switch (column) {
    case 0: return s.User;
    case 1: return s.Computer;
    case 2: return std::to_string(s.Opens);
    default: return {};
  }
}

std::string TNetSharesModel::FileCell(int32_t i, int column) const {
  if (i < 0 || static_cast<size_t>(i) >= Files.size()) return {};
  const TNetFileInfo& f = Files[i];
  switch (column) {
    case 0: return f.Path;
    case 1: return f.User;
    case 2: return f.ShareName;
    default: return {};
  }
}

bool TNetSharesModel::CloseSession(int32_t i) {
  bool ok = false;
  // A grid passes its row less one, so the title row arrives as -1 and is turned down here; the
  // refresh still follows.
  if (i >= 0 && static_cast<size_t>(i) < Sessions.size()) ok = Net.DeleteSession(Sessions[i]);
  RefreshList();
  return ok;
}

bool TNetSharesModel::CloseFile(int32_t i) {
  bool ok = false;
  if (i >= 0 && static_cast<size_t>(i) < Files.size()) ok = Net.CloseOpenFile(Files[i]);
  RefreshList();
  return ok;
}

void TNetSharesModel::AddToHTMLLog(std::vector<std::string>& list) const {
  list.push_back(std::string("<TABLE ") + HtmlTableAttrs + ">");
  list.push_back(std::string("<TR ") + HtmlHeaderRowAttrs + ">" + HtmlHeaderCell + "$YTK0948" + HtmlHeaderCell +
                 "$YTK0883" + HtmlHeaderCell + "$YTK0802");
  for (const TNetShareInfo& s : Shares) {
    list.push_back(std::string("<TR bgColor=") + HtmlColorSection + ">");
    // Remarks are whatever the share's creator wrote: escaped like every machine text.
    list.push_back(" <TD>" + HtmlCellText(s.Name) + "<TD>" + HtmlCellText(s.Path) + "<TD>" + HtmlCellText(s.Remark));
  }
  // An empty table says why, as the window does: a refusal is not "no shares".
  if (Shares.empty()) {
    // Built with the raw codes, unlike SharesNote(), because TranslateStrings below translates the
    // list as a whole. With status 5 the text is "$YTK6101 ($YTK6102 5)".
    const std::string note =
        SharesStatus != 0 ? "$YTK6101 ($YTK6102 " + std::to_string(SharesStatus) + ")" : std::string("$YTK6100");
    list.push_back(std::string("<TR bgColor=") + HtmlColorSection + "><TD colspan=3>" + note);
  }
  list.push_back("</TABLE>");
  TranslateStrings(&list);
}

void TNetSharesModel::AddToXMLLog(std::vector<std::string>& list) const {
  list.push_back(" <NET_SHARE>");
  // Machine text goes through XmlAttr; the use count is a plain number and is written directly.
  for (const TNetShareInfo& s : Shares)
    list.push_back("  <ITEM " + XmlAttr("Name", s.Name) + XmlAttr("Path", s.Path) + "Connections=\"" +
                   std::to_string(s.CurrentUses) + "\"  />");
  list.push_back(" </NET_SHARE>");
}

#ifndef _WIN32
// Lets callers link on other systems, where they get null for this section; the Windows build has
// its own definition beside the window.
std::unique_ptr<TReportSection> NewNetSharesReportSection() { return nullptr; }
#endif

}  // namespace ytk
