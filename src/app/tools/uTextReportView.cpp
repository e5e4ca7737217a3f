// The plain text viewer.
#include "app/tools/uTextReportView.h"

#include <memory>

#include "app/shared/uSmallDialogs.h"
#include "core/runtime/qTranslate.h"

namespace ytk::app {

using namespace forms;

// Shows text lines in a read-only memo filling a modal window, which ExecuteTxtLogView creates for
// the call and frees once it closes.
TTxtLogView::TTxtLogView() : TForm(nullptr, "TxtLogView") {
  SetCaption("$YTK0863");
  SetClientSize(600, 400);
  TextMemo = new TMemo(this, "TextMemo", false);
  TextMemo->SetReadOnly(true);
  TextMemo->SetAlign(TAlign::Client);
  PrepareSmallDialog(*this);
  // Comes after PrepareSmallDialog so that the window ends up sizeable whatever border that call
  // sets.
  SetBorderStyle(TBorderStyle::Sizeable);
}

void ExecuteTxtLogView(const std::vector<std::string>& lines, const std::string& caption) {
  auto dlg = std::make_unique<TTxtLogView>();
  dlg->SetCaption(TranslateStr(caption));
  dlg->TextMemo->Clear();
  dlg->TextMemo->AddLines(lines);
  dlg->ShowModal();
}

}  // namespace ytk::app
