// The main driver front-end's information box: the program's own message box.
#include <string>

#include "forms/Forms.h"
#include "forms/MsgDlgLayout.h"

namespace ytk {

void PlatformDriverInfoBox(const std::string& text) {
  forms::ShowMsgDlg(text, forms::mtInformation, forms::mbOK, 0);
}

}  // namespace ytk
