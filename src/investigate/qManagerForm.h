// Windows only. The thin window every manager shares: a modal form with a button panel over a
// grid of the manager's list, the grid's pop-up menu, F1 help and the saved report. The list is
// the manager's model; the window reads its options into the model and draws what it holds.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/Grids.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"
#include "investigate/qManagerFrame.h"

namespace ytk {

// Saves the page under the name the dialog answers (DefaultName proposed), then offers to open
// it; failures are quiet.
void SaveReportPage(forms::TSaveDialog& dialog, const std::vector<std::string>& page, const std::string& defaultName);

// Where F1 goes (the help file's topic); tests replace it.
std::function<void(const std::string& topic)>& ManagerHelpHook();

class TManagerForm : public forms::TForm {
 public:
  TManagerForm(const std::string& name, const std::string& caption, const std::string& helpKeyword, int width,
               int height);

  // The list the grid shows.
  virtual TManagerList& List() = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnTitle(int col) const = 0;
  virtual std::string CellText(int item, int col) const = 0;
  // Whether column 0 carries the state icon.
  virtual bool StateIcons() const { return true; }
  // Extra colour of a row (the process list's red); clDefault for none.
  virtual forms::TColor RowColour(int) const { return forms::clDefault; }
  // The buttons that follow the current item (an item that exists).
  virtual void UpdateButtons(int item);
  virtual void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) = 0;
  virtual std::string ReportTitleKey() const = 0;
  virtual std::string ReportFileName() const = 0;
  // What the web-search items look up: the full file, or a manager's own text.
  virtual std::string WebSearchText(int item) { return List().File(item); }

  // The item of the grid's current row, or -1.
  int CurrentItem() const;
  // Row count after the list changed; the buttons follow the current row again.
  void ListChanged();
  // The saved report: head, title, table, end; asks for a file name, then whether to open it.
  void SaveReport();

  forms::TPanel* TopPanel;
  forms::TSpeedButton *sbSaveProcLog, *sbRefreshPr, *sbVyxRep, *sbCopyToQurantine, *sbQuarantineAll;
  forms::TSpeedButton *mbEnableItem, *mbDisableItem, *mbDeleteItem, *mbRepairItem;
  forms::TDrawGrid* Grid;
  forms::TPopupMenu* GridPopup;
  forms::TMenuItem *N3, *pmiGoogle, *pmiYandex, *pmiRambler;
  forms::TSaveDialog* SaveDialog;

 protected:
  // Creates the buttons on the panel from left to right; a manager hides what it lacks.
  forms::TSpeedButton* AddButton(const std::string& name, const std::string& hint, const std::string& caption);
  void FinishLayout();
  virtual void DrawCell(int col, int row, const RECT& rect, int state);

 private:
  int nextLeft_ = 4;
};

}  // namespace ytk
