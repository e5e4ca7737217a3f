// The open ports manager's list: the TCP and UDP endpoints with the process behind each, its
// file judged, named from the ports base, sorted by local port.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/network/qIPPorts.h"
#include "investigate/frame/qManagerFrame.h"
#include "investigate/frame/qReportSection.h"

namespace ytk {

class TOpenPortsModel {
 public:
  explicit TOpenPortsModel(TIPPorts& ports, TManagerSystem& sys = PlatformManagerSystem()) : Ports(ports), Sys(sys) {}

  // Both tables read again, each owner file resolved and judged, both sorted by local port.
  void RefreshList();
  // Grid cells (flags untranslated); a row beyond the table is empty.
  std::string TcpCell(int32_t i, int column) const;
  std::string UdpCell(int32_t i, int column) const;
  // Drawn red and bold: the flags name malware (8 and above).
  static bool Dangerous(const TIPConnection& c) { return c.PortFlags > kMaxHarmlessPortFlags; }

  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious);
  void AddToXMLLog(std::vector<std::string>& list);
  // Every owner file: the quarantine itself keeps out what it must not store.
  void QuarantineUnknown();

  TIPPorts& Ports;
  TManagerSystem& Sys;
};

// The system-check section (descriptions from the program's ports base) and the automatic
// quarantine step.
std::unique_ptr<TReportSection> NewOpenPortsReportSection();
void AutoQuarantineOpenPorts();

}  // namespace ytk

#ifdef _WIN32
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/Grids.h"
#include "forms/ExtCtrls.h"
#include "forms/StdCtrls.h"

namespace ytk {

class TNetOpenPorts : public forms::TForm {
 public:
  // PortsBase: the ports base read by Execute; empty for the program's own.
  explicit TNetOpenPorts(const std::string& portsBase = std::string());
  ~TNetOpenPorts() override;
  bool Execute();
  void LoadPortDescriptions();
  void RefreshList();
  void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) { Model.AddToHTMLLog(list, onlySuspicious); }
  void AddToXMLLog(std::vector<std::string>& list, bool) { Model.AddToXMLLog(list); }
  void QuarantineUnknown() { Model.QuarantineUnknown(); }
  void SaveReport();

  TIPPorts Ports;
  TOpenPortsModel Model{Ports};
  std::string PortsBase;
  forms::TPanel* Panel1;
  forms::TSpeedButton *mbRefresh, *mbSave;
  forms::TPageControl* PageControl1;
  forms::TTabSheet *TabSheet1, *TabSheet2;
  forms::TDrawGrid *dgTCPList, *dgUDPList;
  forms::TTimer* Timer1;
  forms::TSaveDialog* SaveDialog;

 private:
  void Draw(forms::TDrawGrid& grid, bool tcp, int col, int row, const RECT& rect);
};

extern TNetOpenPorts* NetOpenPortsForm;
bool ExecuteOpenPorts();

}  // namespace ytk
#endif
