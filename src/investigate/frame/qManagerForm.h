// Windows only. The thin window every manager shares: a modal form with a button panel over a
// grid of the manager's list, the grid's pop-up menu, F1 help and the saved report. The list is
// the manager's model; the window reads its options into the model and draws what it holds.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/Grids.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"
#include "investigate/frame/qManagerFrame.h"

namespace ytk {

// Saves the page under the name the dialog answers (DefaultName proposed), then offers to open
// it; failures are quiet.
void SaveReportPage(forms::TSaveDialog& dialog, const std::vector<std::string>& page, const std::string& defaultName);

// Opens the registry search with a text; the program sets it at start-up (the search window
// belongs to the layer above), empty does nothing.
std::function<void(const std::string& text)>& RegistrySearchHook();
void OpenRegistrySearch(const std::string& text);
// The program's shared pictures, set at start-up (none in tests that do not set them): Buttons
// holds what the manager windows' buttons show (save 0, refresh 1, look-up 2, quarantine 3,
// enable 4, disable 5, delete 6, repair 7; without it they show short captions); the others
// hold one picture each, for the run buttons.
struct TSharedPictures {
  forms::TImageList* Buttons = nullptr;
  forms::TImageList* Start = nullptr;
  forms::TImageList* Pause = nullptr;
  forms::TImageList* Stop = nullptr;
  forms::TImageList* Cancel = nullptr;
};
TSharedPictures& SharedPictures();
// Gives Button the one picture of Picture, when there is one.
void SetRunPicture(forms::TButton* button, forms::TImageList* picture);

// A manager's saved report: head, the translated title, the table AddTable writes, end; asks
// for a file name (preset to FileName), then whether to open it. Writing fails quietly.
void SaveManagerReport(forms::TSaveDialog& dialog, const std::string& titleKey, const std::string& fileName,
                       const std::function<void(std::vector<std::string>& list)>& addTable);

// A grid filling Parent with one column per width.
forms::TDrawGrid* NewManagerGrid(forms::TControl* parent, const std::string& name, const std::vector<int>& widths);

// A manager's open function: one window at a time in Global, freed and cleared however Run
// ends. A second open while the first pumps messages is refused with false.
template <typename Form>
bool RunManagerWindow(Form*& global, const std::function<bool(Form&)>& run) {
  if (global) return false;
  struct TClear {
    Form*& g;
    ~TClear() { g = nullptr; }
  } clear{global};
  auto form = std::make_unique<Form>();
  global = form.get();
  return run(*form);
}

// The speed buttons of a panel's first row that show a caption (no picture) get the width their
// translated caption needs, and what follows them on the row moves along.
void FitCaptionButtons(forms::TControl& panel);

class TManagerForm : public forms::TForm {
 public:
  TManagerForm(const std::string& name, const std::string& caption, const std::string& helpKeyword, int width,
               int height);

  // The list the grid shows.
  virtual TManagerList& List() = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnTitle(int col) const = 0;
  virtual std::string CellText(int item, int col) const = 0;
  // Whether a column shows paths, cut in their middle so the file name stays: by default the
  // columns titled "File".
  virtual bool PathColumn(int col) const;
  // The texts of the language base a column can show whatever the machine holds (a reason, a
  // state), as (column, message key): the window fit test measures them in both languages.
  virtual std::vector<std::pair<int, std::string>> FixedCellTexts() const { return {}; }
  // Whether column 0 carries the state icon.
  virtual bool StateIcons() const { return true; }
  // Extra colour of a row (the process list's red); clDefault for none.
  virtual forms::TColor RowColour(int) const { return forms::clDefault; }
  // The buttons that follow the current item (an item that exists), after every one of
  // RowButtons was enabled.
  virtual void UpdateButtons(int item);
  virtual void AddToHTMLLog(std::vector<std::string>& list, bool onlySuspicious) = 0;
  virtual std::string ReportTitleKey() const = 0;
  virtual std::string ReportFileName() const = 0;
  // What the web-search items look up: the full file, or a manager's own text.
  virtual std::string WebSearchText(int item) { return List().File(item); }

  // The item of the grid's chosen row, or -1 (none chosen, or the empty row).
  virtual int CurrentItem() const;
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
  // The controls that act on the current row: disabled while there is none (an empty list).
  std::vector<forms::TControl*> RowButtons;

 protected:
  // Creates the buttons on the panel from left to right; a manager hides what it lacks.
  forms::TSpeedButton* AddButton(const std::string& name, const std::string& hint, const std::string& caption,
                                 int picture = -1);
  // The grid fills GridParent (the form itself when null).
  void FinishLayout(forms::TControl* gridParent = nullptr);
  // F5 anywhere in the window runs Refresh and is consumed; other keys go on to the handler set
  // before (the frame's F1 help).
  void RefreshOnF5(std::function<void()> refresh);
  virtual void DrawCell(int col, int row, const RECT& rect, int state);
  // RowButtons and UpdateButtons after the current row changed.
  void FollowCurrentRow();

 private:
  int nextLeft_ = 4;
};

}  // namespace ytk
