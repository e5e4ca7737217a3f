// The quarantine viewer: the dated folders of one store, what each stored file was and why it
// was stored; restore, delete, clear and pack into a password ZIP.
#pragma once

#include <string>

#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TInfectedView : public forms::TForm {
 public:
  TInfectedView();
  // Reads the store StoreName; shows the window modally when Show.
  void Execute(const std::string& storeName, const std::string& captionKey, bool show);

  forms::TListBox* lbDirList;
  forms::TPopupMenu* PopupMenu1;
  forms::TMenuItem* N1;
  forms::TBitBtn *mbDeleteFolder, *mbClearQurantine;
  forms::TSpeedButton *sbDeleteFiles, *sbCreateArchive, *sbRunAutoqurantine, *sbRunAddByList, *sbRestoreFile;
  forms::TListView* lvFiles;
  forms::TPopupMenu* PopupMenu2;
  forms::TMenuItem *N2, *N3, *N4, *N6;
  forms::TStatusBar* StatusBar;
  forms::TSaveDialog* sdSaveZip;

  const std::string& BaseFolder() const { return base_; }
  std::string GetSelectedFolder() const;
  void RefreshFolderList();
  void LoadFolderFiles(const std::string& folder);
  void LoadSelectedFolder();
  // Deletes the store's own files (.ini, .dta, .dte) and then the folder, only below the
  // program folder; true when the folder is gone.
  bool DeleteQuarantineFolder(const std::string& path);
  // Packs the checked entries (data and side file) and the info files; throws on a write error.
  void ZipCheckedFiles(const std::string& archive, const std::string& password, const std::string& infoFiles);
  void SortBy(int column);
  void mbDeleteFolderClick();
  void mbClearQurantineClick();
  void sbDeleteFilesClick();
  // Tells the user when no file is checked.
  bool AnyFileChecked() const;
  void sbRestoreFileClick();
  void sbCreateArchiveClick();

 private:
  void ShowSelection();
  std::string base_, summary_;
  int sortColumn_ = 0;
};

// Opens the store StoreName ("Quarantine" or "Infected") with the caption CaptionKey.
void ExecuteInfectedView(const std::string& storeName, const std::string& captionKey);

}  // namespace ytk::app
