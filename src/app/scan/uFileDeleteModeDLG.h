// The delete-mode question asked before files are deleted.
#pragma once

#include <functional>
#include <string>

#include "engine/qUserScriptIntf.h"
#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/StdCtrls.h"

namespace ytk::app {

class TFileDeleteModeDLG : public forms::TForm {
 public:
  TFileDeleteModeDLG();
  forms::TRadioButton *rbDelete, *rbHDelete;
  forms::TCheckBox* cbQuarantine;
  forms::TBitBtn *bbOk, *bbCancel;
};

// Mode 0 cancelled, 1 delete, 2 delete and remove the registry references to the deleted files;
// QuarantineFirst is the box's state, also after a cancel (callers stop on mode 0).
void ExecuteFileDeleteMode(int& mode, bool& quarantineFirst);

// "Delete checked" of the file search and the snapshot window, whose rows are files by their
// paths: asks "$YTK0164" and the delete mode, then for each checked row quarantines the file
// first when asked (one that cannot be copied stays, with its line), deletes it through the
// removal chain (ForceDeleteFile: the name reached without a link, the object through its
// handle), and takes away the row of each file gone now, with the line "$YTK1109 <path>
// $YTK1104" through Log; a file left for the restart keeps its row. Mode 2 then has the
// registry references of every checked file cleaned up.
void DeleteCheckedFiles(forms::TListView& list, const std::function<void(const std::string&)>& log,
                        const THostCommandHandler& commands, const TSetupTextHandler& setup);

}  // namespace ytk::app
