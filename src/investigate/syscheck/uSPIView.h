// The Winsock provider manager's list: both catalogues of the engine with the known-files
// verdict of every library, the catalogue check's findings, the XML section and quarantine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/qLSP.h"
#include "investigate/frame/qManagerFrame.h"
#include "investigate/frame/qReportSection.h"

namespace ytk {

class TSPIModel {
 public:
  explicit TSPIModel(TLSPManager& lsp, TManagerSystem& sys = PlatformManagerSystem()) : Lsp(lsp), Sys(sys) {}

  // The findings (Findings), both catalogues read again, every existing library judged.
  void RefreshList();
  // Cells of the two grids (untranslated keys in the name-space state column).
  std::string NameSpaceCell(int32_t i, int column) const;
  std::string ProtocolCell(int32_t i, int column) const;
  // Red: the library is missing.
  bool NameSpaceMissing(int32_t i) const;
  bool ProtocolMissing(int32_t i) const;

  // The commands on an entry; each reads the catalogues again. An index outside does nothing.
  bool DeleteNameSpace(int32_t i);
  bool SetNameSpaceEnabled(int32_t i, bool enabled);
  bool DeleteProtocol(int32_t i);
  // The catalogue saved as a .reg file in Folder, then every entry with a missing library
  // deleted; nothing is deleted when the backup failed.
  bool FullAutoRepair(const std::string& folder);
  void CopyNameSpaceToQuarantine(int32_t i);
  void CopyProtocolToQuarantine(int32_t i);

  // The engine's tables, check results kept.
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) { Lsp.AddToHTMLLog(list, onlySuspicious); }
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious);
  // Every library of both catalogues and of the API list that is not vouched for, missing ones
  // included.
  void QuarantineUnknown();

  TLSPManager& Lsp;
  TManagerSystem& Sys;
  std::vector<std::string> Findings;  // translated lines of the memo
  // The findings the repair can act on (an empty catalogue is not one of them).
  int32_t Repairable = 0;
};

// The system-check section and the automatic quarantine step: the machine's catalogues.
std::unique_ptr<TReportSection> NewSPIReportSection();
void AutoQuarantineSPI();

}  // namespace ytk

#ifdef _WIN32
#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/Grids.h"
#include "forms/StdCtrls.h"
#include "forms/Dialogs.h"
#include "investigate/frame/qManagerForm.h"

namespace ytk {

class TSPIView : public forms::TForm {
 public:
  TSPIView();
  bool Execute();
  void RefreshList();
  // The row buttons of both lists follow their chosen rows.
  void RowButtons();
  // The grids and the memo after the model changed.
  void Rows();
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) { Model.AddToHTMLLog(list, onlySuspicious); }
  void AddToXMLLog(std::vector<std::string>& list, bool onlySuspicious) { Model.AddToXMLLog(list, onlySuspicious); }
  void QuarantineUnknown() { Model.QuarantineUnknown(); }
  void SaveReport();

  TLSPManager Lsp;
  TSPIModel Model{Lsp};
  forms::TPanel* Panel1;
  forms::TBitBtn *sbRefresh, *mbCreateHTMLLog;
  forms::TPageControl* PageControl1;
  forms::TTabSheet *TabSheet1, *TabSheet2, *TabSheet3;
  forms::TDrawGrid *dgLSPList, *dgProtocolList;
  forms::TBitBtn *mbDeleteNameSpace, *BitBtn2, *BitBtn3, *mbQuarantine, *BitBtn7, *BitBtn5, *mbFullAutoRepair;
  forms::TMemo* mmLSPErrors;
  forms::TSaveDialog* SaveDialog;
  // Shown under a list the catalogue leaves empty.
  forms::TPanel *pnNameSpacesNote, *pnProtocolsNote;
  forms::TLabel *lbNameSpacesNote, *lbProtocolsNote;

 private:
  void Draw(forms::TDrawGrid& grid, bool nameSpaces, int col, int row, const RECT& rect);
  int CurrentRow(forms::TDrawGrid& grid, size_t count) const;
};

extern TSPIView* SPIViewForm;
void ExecuteSPIView();

}  // namespace ytk
#endif
