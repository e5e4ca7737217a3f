// The rich edit of coloured lines.
#include "forms/StdCtrls.h"

#include <richedit.h>

#include <climits>

#include "forms/CtrlShared.h"

namespace ytk::forms {

// ---- rich edit

TRichEdit::TRichEdit(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow(RICHEDIT_CLASSA,
                  kVisible | WS_TABSTOP | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL | WS_HSCROLL |
                      ES_AUTOHSCROLL,
                  WS_EX_CLIENTEDGE);
  // One control line per logical line: no wrapping, so lines and their values stay paired.
  SendMessageA(Handle(), EM_SETTARGETDEVICE, 0, 1);
  SendMessageA(Handle(), EM_EXLIMITTEXT, 0, 64 * 1024 * 1024);
  SendMessageA(Handle(), EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(GetSysColor(COLOR_WINDOW)));
}

void TRichEdit::SetReadOnly(bool on) { SendMessageA(Handle(), EM_SETREADONLY, on, 0); }

namespace {
void SetSelectionColor(HWND h, TColor color) {
  CHARFORMAT2A cf{};
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR;
  if (color == clDefault) cf.dwEffects = CFE_AUTOCOLOR;
  else cf.crTextColor = color;
  SendMessageA(h, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

// The control counts positions in UTF-16 units; the texts are in the ANSI code page.
LONG CharCount(const std::string& s) {
  if (s.empty()) return 0;
  return MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
}
}  // namespace

void TRichEdit::AddLine(const std::string& text, TColor color, intptr_t value) {
  size_t start = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '\r' && text[i] != '\n') continue;
    pending_.push_back({text.substr(start, i - start), color});
    lines_.push_back({color, value});
    if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  FlushSoon();
}

void TRichEdit::Flush() const {
  if (pending_.empty()) return;
  std::vector<Pending> add;
  add.swap(pending_);
  // Hidden from drawing while it changes, so the scroll bars are drawn once, afterwards.
  bool redrawOff = !Updating();
  if (redrawOff) SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
  // All the text in one insertion at the end, then the colour of each run of lines.
  std::string block;
  for (size_t i = 0; i < add.size(); ++i) {
    if (shown_ > 0 || i > 0) block += '\r';
    block += add[i].text;
  }
  CHARRANGE end{LONG_MAX, LONG_MAX};
  SendMessageA(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&end));
  SendMessageA(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&end));
  SetSelectionColor(Handle(), add[0].color);
  SendMessageA(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(block.c_str()));
  // The first run took its colour from the insertion point.
  LONG pos = end.cpMin;
  for (size_t i = 0; i < add.size();) {
    size_t j = i;
    LONG runPos = pos;
    for (; j < add.size() && add[j].color == add[i].color; ++j)
      pos += CharCount(add[j].text) + ((shown_ > 0 || j > 0) ? 1 : 0);
    if (i > 0) {
      CHARRANGE run{runPos, pos};
      SendMessageA(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&run));
      SetSelectionColor(Handle(), add[i].color);
    }
    i = j;
  }
  shown_ += static_cast<int>(add.size());
  CHARRANGE caret{LONG_MAX, LONG_MAX};
  SendMessageA(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&caret));
  SendMessageA(Handle(), WM_VSCROLL, SB_BOTTOM, 0);
  if (redrawOff) {
    SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    // Turning redraw on makes the window visible again; a hidden log stays hidden.
    if (!Visible()) ShowWindow(Handle(), SW_HIDE);
    RedrawWindow(Handle(), nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
  }
}

void TRichEdit::Clear() {
  pending_.clear();
  SetWindowTextA(Handle(), "");
  lines_.clear();
  shown_ = 0;
}

int TRichEdit::LineCount() const { return static_cast<int>(lines_.size()); }

std::string TRichEdit::LineText(int index) const {
  if (index < 0 || index >= LineCount()) return std::string();
  Flush();
  LRESULT first = SendMessageA(Handle(), EM_LINEINDEX, index, 0);
  if (first < 0) return std::string();
  LRESULT len = SendMessageA(Handle(), EM_LINELENGTH, first, 0);
  if (len <= 0) return std::string();
  std::string buf(static_cast<size_t>(std::max<LRESULT>(len, 2)) * 2 + 2, '\0');
  *reinterpret_cast<WORD*>(buf.data()) = static_cast<WORD>(std::min<size_t>(buf.size() - 1, 0xFFFF));
  LRESULT got = SendMessageA(Handle(), EM_GETLINE, index, reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min<LRESULT>(got, static_cast<LRESULT>(buf.size())))));
  while (!buf.empty() && (buf.back() == '\r' || buf.back() == '\n')) buf.pop_back();
  return buf;
}

intptr_t TRichEdit::LineValue(int index) const {
  return index >= 0 && index < LineCount() ? lines_[index].value : 0;
}

TColor TRichEdit::LineColor(int index) const {
  return index >= 0 && index < LineCount() ? lines_[index].color : clDefault;
}

std::vector<std::string> TRichEdit::Lines() const {
  std::vector<std::string> v;
  for (int i = 0; i < LineCount(); ++i) v.push_back(LineText(i));
  return v;
}

std::string TRichEdit::Text() const {
  Flush();
  return WindowText(Handle());
}

}  // namespace ytk::forms
