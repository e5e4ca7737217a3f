// The edit and the memo.
#include "forms/StdCtrls.h"

#include "core/text/qText.h"
#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- edits

TEdit::TEdit(TControl* parent, std::string name, const std::string& text)
    : TEdit(parent, std::move(name), static_cast<DWORD>(ES_AUTOHSCROLL)) {
  SetText(text);
}

TEdit::TEdit(TControl* parent, std::string name, DWORD style) : TControl(parent, std::move(name)) {
  CreateStdWindow("EDIT", kVisible | WS_TABSTOP | style, WS_EX_CLIENTEDGE);
}

void TEdit::SetReadOnly(bool on) { SendMessageA(Handle(), EM_SETREADONLY, on, 0); }
bool TEdit::ReadOnly() const { return (GetWindowLongA(Handle(), GWL_STYLE) & ES_READONLY) != 0; }
void TEdit::SetPasswordChar(char c) {
  SendMessageA(Handle(), EM_SETPASSWORDCHAR, static_cast<unsigned char>(c), 0);
  Invalidate();
}
void TEdit::SetMaxLength(int n) { SendMessageA(Handle(), EM_SETLIMITTEXT, n, 0); }

void TEdit::TypeText(const std::string& text) {
  if (!CanUserReach() || ReadOnly()) return;
  SetText(text);
}

void TEdit::OnCommand(WORD code) {
  if (code == EN_CHANGE && OnChange) OnChange(*this);
}

TMemo::TMemo(TControl* parent, std::string name, bool wordWrap)
    : TEdit(parent, std::move(name),
            static_cast<DWORD>(ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL |
                               (wordWrap ? 0 : (ES_AUTOHSCROLL | WS_HSCROLL)))) {
  // An edit stops taking text at 30,000 characters unless told otherwise, silently.
  SendMessageA(Handle(), EM_SETLIMITTEXT, 0, 0);
}

std::string TMemo::Caption() const {
  Flush();
  return TEdit::Caption();
}

void TMemo::SetCaption(const std::string& text) {
  pending_.clear();
  TEdit::SetCaption(text);
}

std::vector<std::string> TMemo::Lines() const {
  std::string t = Text();
  if (t.empty()) return {};
  std::vector<std::string> v = SplitText(t, "\r\n");
  if (!v.empty() && v.back().empty()) v.pop_back();
  return v;
}

void TMemo::SetLines(const std::vector<std::string>& lines) {
  std::string t;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) t += "\r\n";
    t += lines[i];
  }
  SetText(t);
}

void TMemo::AddLine(const std::string& line) {
  if (!pending_.empty()) pending_ += "\r\n";
  pending_ += line;
  FlushSoon();
}

void TMemo::AddLines(const std::vector<std::string>& lines) {
  BeginUpdate();
  for (const std::string& l : lines) AddLine(l);
  EndUpdate();
}

void TMemo::Flush() const {
  if (pending_.empty()) return;
  std::string add;
  add.swap(pending_);
  Append(add);
}

void TMemo::Append(const std::string& crlfLines) const {
  // The edit keeps its caret and selection where the user left them.
  DWORD selStart = 0, selEnd = 0;
  SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&selStart), reinterpret_cast<LPARAM>(&selEnd));
  int len = GetWindowTextLengthA(Handle());
  bool atEnd = static_cast<int>(selEnd) >= len;
  SendMessageA(Handle(), EM_SETSEL, len, len);
  std::string add = (len > 0 ? "\r\n" : "") + crlfLines;
  SendMessageA(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
  if (!atEnd) SendMessageA(Handle(), EM_SETSEL, selStart, selEnd);
  // Following the end of a long line would scroll the view sideways and hide where the lines
  // begin: a log that follows its end shows the starts of its lines.
  else if (GetWindowLongPtrA(Handle(), GWL_STYLE) & ES_AUTOHSCROLL)
    SendMessageA(Handle(), WM_HSCROLL, SB_LEFT, 0);
}

}  // namespace ytk::forms
