// The script editor, the three script lists and the troubleshooting wizard fit their captions
// in English and Russian.
#include <gtest/gtest.h>

#include "WindowFit.h"
#include "script/uRepairWizard.h"
#include "script/uRunScript.h"
#include "script/uScriptListDLG.h"

namespace ytk {
namespace {

TEST(ScriptWindowsFit, EveryCaptionFitsInBothLanguages) {
  const std::vector<ytktest::FitWindow> windows = {
      ytktest::FitWindowOf<TRunScriptDLG>("script editor"),   ytktest::FitWindowOf<TSysRepair>("system repair"),
      ytktest::FitWindowOf<TStdScriptsDLG>("standard scripts"), ytktest::FitWindowOf<TBackupScriptsDLG>("backup scripts"),
      ytktest::FitWindowOf<TRepairWizard>("wizard"),
  };
  ytktest::ExpectEveryCaptionFits(YTK_DEFAULT_DB, windows, true);
}

}  // namespace
}  // namespace ytk
