// The window half of the translation helpers: whole forms, the language font, and the
// program's own translated message box.
#pragma once

#include <cstdint>
#include <string>

#include "forms/MsgDlgLayout.h"

namespace ytk::forms {

class TForm;
struct TFont;

// Every caption, hint, item list (selection and check marks kept), column title, tab, menu item, dialog title
// and filter of the form and of the components it owns; then TranslateAppTexts.
void TranslateForm(TForm& form);
// The language's font name (when set) and character set.
void SetFormFont(TFont& font);
// The application's hint and title, the message box's button captions and titles.
void TranslateAppTexts();

// The message box of ShowMsgDlg (Forms.h) with its text translated.
int TransMessageDlg(const std::string& text, int type, uint32_t buttons, int helpContext);
void TransShowMessage(const std::string& text);

}  // namespace ytk::forms
