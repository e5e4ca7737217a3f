// The small dialogs' common set-up.
#include "app/shared/uSmallDialogs.h"

#include "forms/qTranslateForms.h"

namespace ytk::app {

void PrepareSmallDialog(forms::TForm& form) {
  form.SetBorderStyle(forms::TBorderStyle::Dialog);
  form.Position = forms::TFormPosition::ScreenCenter;
  form.KeyPreview = true;
  forms::TranslateForm(form);
}

}  // namespace ytk::app
