// The network shares manager's list: the computer's shares, the sessions other computers hold
// with it and the files they have open, each sorted by the key its grid's title chose.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/net/MSNetInfo.h"
#include "investigate/frame/qReportSection.h"

namespace ytk {

class TNetSharesModel {
 public:
  explicit TNetSharesModel(TCustomMSNetInfo& net) : Net(net) {}

  void RefreshList();
  // The sort key a click on title Column of each grid chooses; -1 for a column the grid lacks.
  static int ShareKeyOfColumn(int column);
  static int SessionKeyOfColumn(int column);
  static int FileKeyOfColumn(int column);
  // The cells of each grid (columns 3 and 4 of the sessions stay empty).
  std::string ShareCell(int32_t i, int column) const;
  std::string SessionCell(int32_t i, int column) const;
  std::string FileCell(int32_t i, int column) const;
  // Ends the session or closes the file at the index; true when the system did. The lists are
  // read again in any case.
  bool CloseSession(int32_t i);
  bool CloseFile(int32_t i);

  // What the shares page says of an empty list: that the machine shares nothing, or that the
  // system refused the list (its error code); empty while there are shares.
  std::string SharesNote() const;

  // The shares only.
  void AddToHTMLLog(std::vector<std::string>& list) const;
  void AddToXMLLog(std::vector<std::string>& list) const;

  TCustomMSNetInfo& Net;
  TNetShareInfoArray Shares;
  uint32_t SharesStatus = 0;  // the system's answer when the shares were read
  TNetSessionInfoArray Sessions;
  TNetFileInfoArray Files;
  uint8_t ShareSort = 0, SessionSort = 0, FileSort = 0;
};

// The system-check section over the machine's network information; null natively.
std::unique_ptr<TReportSection> NewNetSharesReportSection();

}  // namespace ytk

#ifdef _WIN32
#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/Grids.h"
#include "forms/ExtCtrls.h"
#include "forms/StdCtrls.h"

namespace ytk {

class TNetShares : public forms::TForm {
 public:
  // The machine's network information unless the caller gives another.
  explicit TNetShares(TCustomMSNetInfo* net = nullptr);
  ~TNetShares() override;
  void Execute();
  void RefreshList();
  void AddToHTMLLog(std::vector<std::string>& list) const { Model.AddToHTMLLog(list); }
  void AddToXMLLog(std::vector<std::string>& list) const { Model.AddToXMLLog(list); }

  std::unique_ptr<TCustomMSNetInfo> OwnNet;
  TNetSharesModel Model;
  forms::TPageControl* PageControl1;
  forms::TTabSheet *TabSheet1, *TabSheet2, *TabSheet3;
  forms::TDrawGrid *dgNetShares, *dgNetSessions, *dgNetFiles;
  forms::TButton *mbCloseSession, *mbCloaseFile;
  // Why the shares grid is empty, under it.
  forms::TPanel* pnSharesNote;
  forms::TLabel* lbSharesNote;
  forms::TBitBtn* BitBtn4;
  forms::TTimer* Timer1;

 private:
  void Rows();
  // The close buttons follow the chosen session and file.
  void RowButtons();
};

// The machine's network information (NETAPI32).
std::unique_ptr<TCustomMSNetInfo> NewPlatformNetInfo();

extern TNetShares* NetSharesForm;
void ExecuteNetShares();

}  // namespace ytk
#endif
