// The open ports window.
#include <windows.h>

#include "core/runtime/qLogSystem.h"
#include "core/runtime/qTranslate.h"
#include "engine/qAVKernel.h"
#include "forms/Application.h"
#include "forms/FormHelp.h"
#include "forms/qTranslateForms.h"
#include "investigate/frame/qManagerForm.h"
#include "investigate/syscheck/uOpenPorts.h"

namespace ytk {

using namespace forms;

// Shows the TCP and UDP endpoints in two grids of one modal window and keeps them fresh while it
// is visible. Execute loads the port descriptions first and then fills the tables, so the first
// listing can already use them. The refresh button, the timer and Execute share RefreshList. The
// grids hold no text of their own: Draw takes each cell from Model and its flags from Ports, the
// tables that Model refers to.
TNetOpenPorts* NetOpenPortsForm = nullptr;

namespace {

TDrawGrid* NewGrid(TControl* parent, const std::string& name, const std::vector<int>& widths) {
  TDrawGrid* g = NewManagerGrid(parent, name, widths);
  // The selected connection is highlighted across its whole row, as in the other lists.
  g->Options |= goDrawFocusSelected | goEditing | goRowSelect;
  return g;
}

}  // namespace

TNetOpenPorts::TNetOpenPorts(const std::string& portsBase)
    : TForm(nullptr, "NetOpenPorts"),
      PortsBase(portsBase.empty() ? RemovalSettings().ProgramFolderLower + "Base\\ports.ytk" : portsBase) {
  SetCaption("$YTK0606");
  HelpKeyword = "t_openports";
  KeyPreview = true;
  SetClientSize(743, 482);
  Position = TFormPosition::ScreenCenter;
  Panel1 = new TPanel(this, "Panel1");
  Panel1->SetAlign(TAlign::Top);
  Panel1->SetBounds(0, 0, 743, 32);
  mbRefresh = new TSpeedButton(Panel1, "mbRefresh", "$YTK0544");
  mbRefresh->SetBounds(4, 3, 84, 26);
  mbRefresh->SetHint("$YTK0544");
  mbSave = new TSpeedButton(Panel1, "mbSave", "$YTK1032");
  mbSave->SetBounds(90, 3, 84, 26);
  mbSave->SetHint("$YTK1032");
  PageControl1 = new TPageControl(this, "PageControl1");
  PageControl1->SetAlign(TAlign::Client);
  TabSheet1 = new TTabSheet(PageControl1, "TabSheet1", "$YTK0784");
  TabSheet2 = new TTabSheet(PageControl1, "TabSheet2", "$YTK0786");
  // Seven widths here and four for UDP match the caption arrays in Draw, which are indexed by
  // column directly. A column added here needs a caption there.
  dgTCPList = NewGrid(TabSheet1, "dgTCPList", {98, 110, 110, 106, 286, 397, 250});
  dgUDPList = NewGrid(TabSheet2, "dgUDPList", {85, 300, 320, 475});
  Timer1 = new TTimer(this, "Timer1", 15000);
  Timer1->SetEnabled(false);
  SaveDialog = new TSaveDialog(this, "SaveDialog");
  SaveDialog->DefaultExt = "htm";
  SaveDialog->Filter = "$YTK0015";

  dgTCPList->OnDrawCell = [this](TDrawGrid& g, int col, int row, const RECT& r, int) { Draw(g, true, col, row, r); };
  dgUDPList->OnDrawCell = [this](TDrawGrid& g, int col, int row, const RECT& r, int) { Draw(g, false, col, row, r); };
  mbRefresh->OnClick = [this](TControl&) { RefreshList(); };
  mbSave->OnClick = [this](TControl&) { SaveReport(); };
  Timer1->OnTimer = [this](TTimer&) {
    try {
      RefreshList();
    } catch (...) {
      // The next tick tries again.
    }
  };
  // The refresh every 15 seconds is for the person looking at the window, not for a report.
  OnShow = [this](TForm&) { Timer1->SetEnabled(true); };
  OnHide = [this](TForm&) { Timer1->SetEnabled(false); };
  HelpOnF1(*this);
  // Runs last, because the captions, hints and filter set above are still keys and the controls
  // must exist before they can be translated.
  TranslateForm(*this);
}

// The timer's handler calls RefreshList on this form, so it is stopped before the members it uses
// go away.
TNetOpenPorts::~TNetOpenPorts() { Timer1->SetEnabled(false); }

void TNetOpenPorts::Draw(TDrawGrid& grid, bool tcp, int col, int row, const RECT& rect) {
  TCanvas* c = grid.Canvas();
  if (row == 0) {
    static const char* const kTcp[] = {"$YTK0783", "$YTK1051", "$YTK4021", "$YTK4022",
                                       "$YTK0797", "$YTK0581", "$YTK0331"};
    static const char* const kUdp[] = {"$YTK0783", "$YTK0797", "$YTK0581", "$YTK0331"};
    grid.DrawCellText(rect, TranslateStr(tcp ? kTcp[col] : kUdp[col]));
    return;
  }
  const TIPPortInfo& table = tcp ? Ports.TcpConnections : Ports.UdpConnections;
  // Row 0 is the header, so row 1 shows entry 0. With three connections row 4 gives i = 3 and
  // stays blank.
  const size_t i = static_cast<size_t>(row - 1);
  if (i >= table.size()) return;
  // Both branches set colour and weight, so a cell does not depend on what the canvas held before.
  if (TOpenPortsModel::Dangerous(table[i])) {
    c->Font.Color = clRed;
    c->Font.Bold = true;
  } else {
    c->Font.Color = clBlack;
    c->Font.Bold = false;
  }
  const std::string text = tcp ? Model.TcpCell(static_cast<int32_t>(i), col) : Model.UdpCell(static_cast<int32_t>(i), col);
  // Only the last column, the flags, comes as keys to translate. Paths and other text from the
  // system are drawn unchanged.
  grid.DrawCellText(rect, (tcp ? col == 6 : col == 3) ? TranslateStr(text) : text);
}

void TNetOpenPorts::LoadPortDescriptions() {
  try {
    Ports.LoadPortDescriptions(PortsBase);
  } catch (...) {
    // Without descriptions every row is simply unnamed.
  }
}

void TNetOpenPorts::RefreshList() {
  THourglass wait;
  // The model goes first: the row counts below are taken from the tables it has just filled.
  Model.RefreshList();
  auto rows = [](size_t n) { return GridRowCount(static_cast<int32_t>(n)); };
  dgTCPList->SetRowCount(rows(Ports.TcpConnections.size()));
  dgUDPList->SetRowCount(rows(Ports.UdpConnections.size()));
  // A refresh can change the contents and leave the row count as it was, so the repaint is asked
  // for explicitly.
  dgTCPList->Invalidate();
  dgUDPList->Invalidate();
}

// Reports the tables as they stand, without reading them again. The false asks for all entries,
// not only the suspicious ones.
void TNetOpenPorts::SaveReport() {
  SaveManagerReport(*SaveDialog, "$YTK0785", "ytk_ports.htm",
                    [this](std::vector<std::string>& list) { Model.AddToHTMLLog(list, false); });
}

bool TNetOpenPorts::Execute() {
  LoadPortDescriptions();
  RefreshList();
  return ShowModal() == mrOk;
}

bool ExecuteOpenPorts() {
  return RunManagerWindow<TNetOpenPorts>(NetOpenPortsForm, [](TNetOpenPorts& w) { return w.Execute(); });
}

}  // namespace ytk
