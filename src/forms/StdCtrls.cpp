// The standard controls.
#include "forms/StdCtrls.h"

#include <commctrl.h>
#include <richedit.h>

#include <algorithm>

#include "core/qText.h"
#include "forms/ComCtrls.h"
#include "forms/Dialogs.h"
#include "forms/Forms.h"

namespace ytk::forms {

namespace {
constexpr DWORD kVisible = WS_VISIBLE;

std::string WindowText(HWND h) {
  if (!h) return std::string();
  int n = GetWindowTextLengthA(h);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  n = GetWindowTextA(h, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(n, 0)));
  return s;
}

constexpr int kKindGlyphSize = 16;

// The standard pictures of the button kinds, drawn rather than shipped as bitmaps.
void DrawKindGlyph(HDC dc, int x, int y, TBitBtnKind kind, bool enabled) {
  auto pen = [&](TColor c, int width) {
    return CreatePen(PS_SOLID, width, enabled ? c : GetSysColor(COLOR_GRAYTEXT));
  };
  HPEN p = nullptr;
  switch (kind) {
    case TBitBtnKind::OK:
    case TBitBtnKind::Yes:
    case TBitBtnKind::All: {
      p = pen(RGB(0, 128, 0), 3);
      HGDIOBJ old = SelectObject(dc, p);
      POINT pts[] = {{x + 2, y + 8}, {x + 6, y + 12}, {x + 14, y + 3}};
      Polyline(dc, pts, 3);
      if (kind == TBitBtnKind::All) {
        POINT more[] = {{x + 6, y + 8}, {x + 8, y + 10}};
        Polyline(dc, more, 2);
      }
      SelectObject(dc, old);
      break;
    }
    case TBitBtnKind::Cancel:
    case TBitBtnKind::No:
    case TBitBtnKind::Abort:
    case TBitBtnKind::Close: {
      p = pen(RGB(192, 0, 0), 3);
      HGDIOBJ old = SelectObject(dc, p);
      MoveToEx(dc, x + 3, y + 3, nullptr);
      LineTo(dc, x + 13, y + 13);
      MoveToEx(dc, x + 13, y + 3, nullptr);
      LineTo(dc, x + 3, y + 13);
      SelectObject(dc, old);
      break;
    }
    case TBitBtnKind::Retry: {
      p = pen(RGB(0, 0, 160), 2);
      HGDIOBJ old = SelectObject(dc, p);
      Arc(dc, x + 2, y + 2, x + 14, y + 14, x + 14, y + 4, x + 8, y + 2);
      POINT head[] = {{x + 11, y + 1}, {x + 14, y + 4}, {x + 10, y + 6}};
      Polyline(dc, head, 3);
      SelectObject(dc, old);
      break;
    }
    case TBitBtnKind::Ignore: {
      p = pen(RGB(96, 96, 96), 3);
      HGDIOBJ old = SelectObject(dc, p);
      MoveToEx(dc, x + 3, y + 8, nullptr);
      LineTo(dc, x + 13, y + 8);
      SelectObject(dc, old);
      break;
    }
    case TBitBtnKind::Help: {
      SetTextColor(dc, enabled ? RGB(0, 0, 160) : GetSysColor(COLOR_GRAYTEXT));
      RECT r{x, y, x + kKindGlyphSize, y + kKindGlyphSize};
      DrawTextA(dc, "?", 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      break;
    }
    default:
      break;
  }
  if (p) DeleteObject(p);
}

void DrawButtonFace(DRAWITEMSTRUCT* di, const TFont& font, TImageList* images, int index, bool glyphAbove,
                    bool down, bool flat, TBitBtnKind kind = TBitBtnKind::Custom) {
  HDC dc = di->hDC;
  RECT rc = di->rcItem;
  bool pressed = (di->itemState & ODS_SELECTED) || down;
  bool disabled = (di->itemState & ODS_DISABLED) != 0;
  if (flat && !pressed) {
    FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &rc, BDR_RAISEDINNER, BF_RECT);
  } else {
    DrawFrameControl(dc, &rc, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  }
  char text[512];
  int n = GetWindowTextA(di->hwndItem, text, sizeof text);
  HGDIOBJ old = SelectObject(dc, FontHandle(font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  RECT tr{0, 0, 0, 0};
  DrawTextA(dc, text, n, &tr, DT_CALCRECT | DT_SINGLELINE);
  int tw = tr.right, th = tr.bottom;
  int gw = 0, gh = 0;
  bool kindGlyph = false;
  if (images && index >= 0 && index < images->Count()) {
    gw = images->Width();
    gh = images->Height();
  } else if (kind != TBitBtnKind::Custom) {
    gw = gh = kKindGlyphSize;
    kindGlyph = true;
  }
  auto drawGlyph = [&](int gx, int gy) {
    if (kindGlyph) DrawKindGlyph(dc, gx, gy, kind, !disabled);
    else images->Draw(dc, gx, gy, index, !disabled);
    SetTextColor(dc, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
  };
  int shift = pressed ? 1 : 0;
  int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
  if (glyphAbove) {
    int total = gh + (n > 0 ? th + (gh ? 2 : 0) : 0);
    int y = rc.top + (ch - total) / 2 + shift;
    if (gh) drawGlyph(rc.left + (cw - gw) / 2 + shift, y);
    RECT t{rc.left + shift, y + gh + (gh ? 2 : 0), rc.right + shift, y + total};
    DrawTextA(dc, text, n, &t, DT_CENTER | DT_SINGLELINE);
  } else {
    int total = gw + (n > 0 ? tw + (gw ? 4 : 0) : 0);
    int x = rc.left + (cw - total) / 2 + shift;
    if (gw) drawGlyph(x, rc.top + (ch - gh) / 2 + shift);
    RECT t{x + gw + (gw ? 4 : 0), rc.top + shift, x + total + 1, rc.bottom + shift};
    DrawTextA(dc, text, n, &t, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  }
  if (di->itemState & ODS_FOCUS) {
    RECT f = rc;
    InflateRect(&f, -3, -3);
    DrawFocusRect(dc, &f);
  }
  SelectObject(dc, old);
}
}  // namespace

// ---- label

TLabel::TLabel(TControl* parent, std::string name, const std::string& caption) : TControl(parent, std::move(name)) {
  CreateStdWindow("STATIC", kVisible | SS_LEFTNOWORDWRAP | SS_NOTIFY, 0);
  SetCaption(caption);
}

void TLabel::SetCaption(const std::string& text) {
  TControl::SetCaption(text);
  FitToText();
}

void TLabel::SetWordWrap(bool on) {
  LONG s = GetWindowLongA(Handle(), GWL_STYLE) & ~(SS_LEFTNOWORDWRAP | SS_LEFT);
  SetWindowLongA(Handle(), GWL_STYLE, s | (on ? SS_LEFT : SS_LEFTNOWORDWRAP));
  if (on) AutoSize = false;
  Invalidate();
}

void TLabel::FontChanged() {
  TControl::FontChanged();
  FitToText();
}

void TLabel::FitToText() {
  if (!AutoSize || !Handle()) return;
  std::string text = Caption();
  HDC dc = GetDC(Handle());
  HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &r, DT_CALCRECT | DT_SINGLELINE);
  SelectObject(dc, old);
  ReleaseDC(Handle(), dc);
  SetWindowPos(Handle(), nullptr, 0, 0, r.right, r.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TLabel::OnCommand(WORD code) {
  if (code == STN_CLICKED && OnClick) OnClick(*this);
  if (code == STN_DBLCLK && OnDblClick) OnDblClick(*this);
}

// ---- buttons

TButton::TButton(TControl* parent, std::string name, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_PUSHBUTTON | WS_TABSTOP)) {
  SetCaption(caption);
}

TButton::TButton(TControl* parent, std::string name, DWORD style) : TControl(parent, std::move(name)) {
  CreateStdWindow("BUTTON", kVisible | style, 0);
}

void TButton::Click() {
  if (!CanUserReach()) return;
  SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TButton::OnCommand(WORD code) {
  if (code == BN_CLICKED) DoClick();
}

void TButton::DoClick() {
  if (ModalResult != 0)
    if (TForm* f = ParentForm()) f->SetModalResult(ModalResult);
  if (OnClick) OnClick(*this);
}

TBitBtn::TBitBtn(TControl* parent, std::string name, TBitBtnKind kind, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_OWNERDRAW | WS_TABSTOP)) {
  SetKind(kind);
  if (!caption.empty()) SetCaption(caption);
}

void TBitBtn::SetKind(TBitBtnKind kind) {
  kind_ = kind;
  struct KindInfo {
    TBitBtnKind kind;
    const char* caption;
    int result;
  };
  static const KindInfo kKinds[] = {
      {TBitBtnKind::OK, "OK", mrOk},          {TBitBtnKind::Cancel, "Cancel", mrCancel},
      {TBitBtnKind::Help, "&Help", mrNone},   {TBitBtnKind::Yes, "&Yes", mrYes},
      {TBitBtnKind::No, "&No", mrNo},         {TBitBtnKind::Close, "&Close", mrNone},
      {TBitBtnKind::Abort, "Abort", mrAbort}, {TBitBtnKind::Retry, "&Retry", mrRetry},
      {TBitBtnKind::Ignore, "&Ignore", mrIgnore}, {TBitBtnKind::All, "&All", mrAll},
  };
  for (const KindInfo& k : kKinds) {
    if (k.kind != kind) continue;
    SetCaption(k.caption);
    ModalResult = k.result;
  }
  Default = kind == TBitBtnKind::OK || kind == TBitBtnKind::Yes;
  Cancel = kind == TBitBtnKind::Cancel || kind == TBitBtnKind::No;
}

void TBitBtn::SetGlyph(TImageList* images, int index) {
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

bool TBitBtn::OnDrawItem(DRAWITEMSTRUCT* di) {
  DrawButtonFace(di, Font(), images_, imageIndex_, false, false, false, kind_);
  return true;
}

TSpeedButton::TSpeedButton(TControl* parent, std::string name, const std::string& caption)
    : TButton(parent, std::move(name), static_cast<DWORD>(BS_OWNERDRAW)) {
  SetCaption(caption);
}

void TSpeedButton::SetGlyph(TImageList* images, int index) {
  images_ = images;
  imageIndex_ = index;
  Invalidate();
}

void TSpeedButton::SetDown(bool down) {
  if (down == down_) return;
  down_ = down;
  if (down_ && GroupIndex > 0 && Parent()) {
    for (TControl* c : Parent()->Controls()) {
      auto* sb = dynamic_cast<TSpeedButton*>(c);
      if (sb && sb != this && sb->GroupIndex == GroupIndex && sb->down_) {
        sb->down_ = false;
        sb->Invalidate();
      }
    }
  }
  Invalidate();
}

void TSpeedButton::DoClick() {
  if (GroupIndex > 0) {
    if (!down_) SetDown(true);
    else if (AllowAllUp) SetDown(false);
  }
  TButton::DoClick();
}

bool TSpeedButton::OnDrawItem(DRAWITEMSTRUCT* di) {
  DrawButtonFace(di, Font(), images_, imageIndex_, true, down_, true);
  return true;
}

// ---- check and radio boxes

TCheckBox::TCheckBox(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  CreateStdWindow("BUTTON", kVisible | BS_AUTOCHECKBOX | WS_TABSTOP, 0);
  SetCaption(caption);
}

bool TCheckBox::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }
void TCheckBox::SetChecked(bool on) { SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0); }

void TCheckBox::Click() {
  if (CanUserReach()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TCheckBox::OnCommand(WORD code) {
  if (code == BN_CLICKED && OnClick) OnClick(*this);
}

TRadioButton::TRadioButton(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  Create(caption);
}

TRadioButton::TRadioButton(TComponent* owner, TControl* parent, std::string name, const std::string& caption)
    : TControl(owner, parent, std::move(name)) {
  Create(caption);
}

void TRadioButton::Create(const std::string& caption) {
  // A radio button after any other control starts a new group of its parent.
  DWORD group = WS_GROUP;
  if (Parent()) {
    const auto& sib = Parent()->Controls();
    if (sib.size() >= 2 && dynamic_cast<TRadioButton*>(sib[sib.size() - 2])) group = 0;
  }
  CreateStdWindow("BUTTON", kVisible | BS_AUTORADIOBUTTON | WS_TABSTOP | group, 0);
  SetCaption(caption);
}

bool TRadioButton::Checked() const { return SendMessageA(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TRadioButton::SetChecked(bool on) {
  SendMessageA(Handle(), BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  if (on && Parent()) {
    for (TControl* c : Parent()->Controls()) {
      auto* r = dynamic_cast<TRadioButton*>(c);
      if (r && r != this) SendMessageA(r->Handle(), BM_SETCHECK, BST_UNCHECKED, 0);
    }
  }
}

void TRadioButton::Click() {
  if (CanUserReach()) SendMessageA(Handle(), BM_CLICK, 0, 0);
}

void TRadioButton::OnCommand(WORD code) {
  if (code == BN_CLICKED && OnClick) OnClick(*this);
}

// ---- group box and radio group

TGroupBox::TGroupBox(TControl* parent, std::string name, const std::string& caption)
    : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT, parent ? parent->Handle() : nullptr);
  SetCaption(caption);
}

RECT TGroupBox::AlignRect() const {
  RECT r = TControl::AlignRect();
  int fh = std::abs(Font().Height);
  r.left += 6;
  r.right -= 6;
  r.top += fh + 6;
  r.bottom -= 6;
  return r;
}

bool TGroupBox::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SETTEXT) {
    result = DefaultProc(msg, wp, lp);
    Invalidate();
    return true;
  }
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    RECT r;
    GetClientRect(Handle(), &r);
    HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
    std::string text = Caption();
    RECT tr{0, 0, 0, 0};
    DrawTextA(dc, text.empty() ? " " : text.c_str(), -1, &tr, DT_CALCRECT | DT_SINGLELINE);
    RECT frame = r;
    frame.top += tr.bottom / 2;
    DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
    if (!text.empty()) {
      RECT t{8, 0, 8 + tr.right + 4, tr.bottom};
      FillRect(dc, &t, BackBrush());
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(Font().Color, COLOR_BTNTEXT));
      t.left += 2;
      DrawTextA(dc, text.c_str(), -1, &t, DT_LEFT | DT_SINGLELINE);
    }
    SelectObject(dc, old);
    EndPaint(Handle(), &ps);
    result = 0;
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TRadioGroup::TRadioGroup(TControl* parent, std::string name, const std::string& caption)
    : TGroupBox(parent, std::move(name), caption) {}

std::vector<std::string> TRadioGroup::Items() const {
  std::vector<std::string> v;
  for (TRadioButton* b : buttons_) v.push_back(b->Caption());
  return v;
}

void TRadioGroup::SetItems(const std::vector<std::string>& items) {
  int keep = ItemIndex();
  while (buttons_.size() > items.size()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  for (size_t i = 0; i < items.size(); ++i) {
    if (i >= buttons_.size()) {
      auto* b = new TRadioButton(this, this, "", items[i]);
      b->OnClick = [this](TControl&) {
        if (OnClick) OnClick(*this);
      };
      buttons_.push_back(b);
    } else {
      buttons_[i]->SetCaption(items[i]);
    }
  }
  if (keep >= 0 && keep < static_cast<int>(buttons_.size())) SetItemIndex(keep);
  Arrange();
}

int TRadioGroup::ItemIndex() const {
  for (size_t i = 0; i < buttons_.size(); ++i)
    if (buttons_[i]->Checked()) return static_cast<int>(i);
  return -1;
}

void TRadioGroup::SetItemIndex(int index) {
  for (size_t i = 0; i < buttons_.size(); ++i)
    SendMessageA(buttons_[i]->Handle(), BM_SETCHECK, static_cast<int>(i) == index ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioGroup::ClickItem(int index) {
  if (index >= 0 && index < static_cast<int>(buttons_.size())) buttons_[index]->Click();
}

TRadioButton* TRadioGroup::Button(int index) const {
  return index >= 0 && index < static_cast<int>(buttons_.size()) ? buttons_[index] : nullptr;
}

void TRadioGroup::Arrange() {
  if (buttons_.empty()) return;
  RECT r = AlignRect();
  int cols = std::max(1, Columns);
  int n = static_cast<int>(buttons_.size());
  int rows = (n + cols - 1) / cols;
  int cw = (r.right - r.left) / cols;
  int rh = std::max<int>(1, (r.bottom - r.top) / rows);
  for (int i = 0; i < n; ++i) {
    int c = i / rows, row = i % rows;
    MoveWindow(buttons_[i]->Handle(), r.left + c * cw, r.top + row * rh, cw, std::min(rh, std::abs(Font().Height) + 8),
               TRUE);
  }
}

bool TRadioGroup::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_SIZE) Arrange();
  return TGroupBox::OnMessage(msg, wp, lp, result);
}

// ---- combo box

TComboBox::TComboBox(TControl* parent, std::string name, TComboStyle style)
    : TControl(parent, std::move(name)), style_(style) {
  DWORD s = style == TComboStyle::DropDownList ? CBS_DROPDOWNLIST : (CBS_DROPDOWN | CBS_AUTOHSCROLL);
  CreateStdWindow("COMBOBOX", kVisible | s | WS_VSCROLL | WS_TABSTOP, 0);
}

void TComboBox::SetBounds(int left, int top, int width, int height) {
  // The window height of a combo box includes its drop-down list.
  (void)height;
  TControl::SetBounds(left, top, width, 220);
}

std::vector<std::string> TComboBox::Items() const {
  std::vector<std::string> v;
  int n = ItemCount();
  for (int i = 0; i < n; ++i) {
    LRESULT len = SendMessageA(Handle(), CB_GETLBTEXTLEN, i, 0);
    if (len < 0) len = 0;
    std::string s(static_cast<size_t>(len) + 1, '\0');
    SendMessageA(Handle(), CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<size_t>(len));
    v.push_back(std::move(s));
  }
  return v;
}

void TComboBox::SetItems(const std::vector<std::string>& items) {
  int keep = ItemIndex();
  std::string text = style_ == TComboStyle::DropDown ? Text() : std::string();
  SendMessageA(Handle(), CB_RESETCONTENT, 0, 0);
  for (const std::string& s : items) AddItem(s);
  if (keep >= 0 && keep < static_cast<int>(items.size())) SetItemIndex(keep);
  else if (style_ == TComboStyle::DropDown) SetText(text);
}

void TComboBox::AddItem(const std::string& item) {
  SendMessageA(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
}

void TComboBox::Clear() { SendMessageA(Handle(), CB_RESETCONTENT, 0, 0); }
int TComboBox::ItemCount() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCOUNT, 0, 0)); }
int TComboBox::ItemIndex() const { return static_cast<int>(SendMessageA(Handle(), CB_GETCURSEL, 0, 0)); }
void TComboBox::SetItemIndex(int index) { SendMessageA(Handle(), CB_SETCURSEL, index, 0); }

void TComboBox::SelectItem(int index) {
  if (!CanUserReach() || index < 0 || index >= ItemCount()) return;
  SetItemIndex(index);
  HWND parent = GetParent(Handle());
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Handle()), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(Handle()));
}

void TComboBox::OnCommand(WORD code) {
  if ((code == CBN_SELCHANGE || code == CBN_EDITCHANGE) && OnChange) OnChange(*this);
}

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
                               (wordWrap ? 0 : (ES_AUTOHSCROLL | WS_HSCROLL)))) {}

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
  int len = GetWindowTextLengthA(Handle());
  SendMessageA(Handle(), EM_SETSEL, len, len);
  std::string add = (len > 0 ? "\r\n" : "") + line;
  SendMessageA(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
}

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

void TRichEdit::AddLine(const std::string& text, TColor color, intptr_t value) {
  // A text with line breaks becomes several lines of the same colour and value.
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c != '\r' && c != '\n') {
      cur += c;
      continue;
    }
    parts.push_back(cur);
    cur.clear();
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
  }
  parts.push_back(cur);
  for (const std::string& part : parts) {
    GETTEXTLENGTHEX gl{GTL_NUMCHARS, CP_ACP};
    LRESULT len = SendMessageA(Handle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&gl), 0);
    CHARRANGE cr{static_cast<LONG>(len), static_cast<LONG>(len)};
    SendMessageA(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&cr));
    CHARFORMAT2A cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    if (color == clDefault) cf.dwEffects = CFE_AUTOCOLOR;
    else cf.crTextColor = color;
    SendMessageA(Handle(), EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    std::string add = (lines_.empty() ? "" : "\r") + part;
    SendMessageA(Handle(), EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(add.c_str()));
    lines_.push_back({color, value});
  }
  SendMessageA(Handle(), WM_VSCROLL, SB_BOTTOM, 0);
}

void TRichEdit::Clear() {
  SetWindowTextA(Handle(), "");
  lines_.clear();
}

int TRichEdit::LineCount() const { return static_cast<int>(lines_.size()); }

std::string TRichEdit::LineText(int index) const {
  if (index < 0 || index >= LineCount()) return std::string();
  LRESULT first = SendMessageA(Handle(), EM_LINEINDEX, index, 0);
  if (first < 0) return std::string();
  LRESULT len = SendMessageA(Handle(), EM_LINELENGTH, first, 0);
  if (len <= 0) return std::string();
  std::string buf(static_cast<size_t>(std::max<LRESULT>(len, 2)) + 2, '\0');
  *reinterpret_cast<WORD*>(buf.data()) = static_cast<WORD>(buf.size() - 1);
  LRESULT got = SendMessageA(Handle(), EM_GETLINE, index, reinterpret_cast<LPARAM>(buf.data()));
  buf.resize(static_cast<size_t>(std::max<LRESULT>(0, std::min<LRESULT>(got, len))));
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

std::string TRichEdit::Text() const { return WindowText(Handle()); }

// ---- edits with a button

TButtonEdit::TButtonEdit(TControl* parent, std::string name, DWORD editStyle, bool withButton, bool withUpDown)
    : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible, WS_EX_CONTROLPARENT, parent ? parent->Handle() : nullptr);
  edit_ = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL | editStyle,
                          0, 0, 0, 0, Handle(), reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), nullptr);
  if (withButton)
    button_ = CreateWindowExA(0, "BUTTON", "...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, Handle(),
                              reinterpret_cast<HMENU>(2), GetModuleHandleA(nullptr), nullptr);
  if (withUpDown)
    updown_ = CreateWindowExA(0, UPDOWN_CLASSA, "",
                              WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0, 0, 0, 0,
                              Handle(), reinterpret_cast<HMENU>(3), GetModuleHandleA(nullptr), nullptr);
  if (updown_) SendMessageA(updown_, UDM_SETBUDDY, reinterpret_cast<WPARAM>(edit_), 0);
  FontChanged();
}

void TButtonEdit::FontChanged() {
  HFONT f = FontHandle(Font());
  if (edit_) SendMessageA(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
  if (button_) SendMessageA(button_, WM_SETFONT, reinterpret_cast<WPARAM>(f), TRUE);
}

std::string TButtonEdit::Caption() const { return WindowText(edit_); }
void TButtonEdit::SetCaption(const std::string& text) {
  if (edit_) SetWindowTextA(edit_, text.c_str());
}
void TButtonEdit::SetReadOnly(bool on) { SendMessageA(edit_, EM_SETREADONLY, on, 0); }

void TButtonEdit::SetBounds(int left, int top, int width, int height) {
  TControl::SetBounds(left, top, width, height);
  Layout();
}

void TButtonEdit::Layout() {
  int w = ClientWidth(), h = ClientHeight();
  int bw = button_ ? h : updown_ ? 16 : 0;
  MoveWindow(edit_, 0, 0, std::max(w - bw, 0), h, TRUE);
  if (button_) MoveWindow(button_, w - bw, 0, bw, h, TRUE);
  if (updown_) MoveWindow(updown_, w - bw, 0, bw, h, TRUE);
}

bool TButtonEdit::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_COMMAND:
      if (reinterpret_cast<HWND>(lp) == edit_ && HIWORD(wp) == EN_CHANGE) {
        if (OnChange) OnChange(*this);
        return true;
      }
      if (reinterpret_cast<HWND>(lp) == button_ && HIWORD(wp) == BN_CLICKED) {
        ButtonClicked();
        return true;
      }
      break;
    case WM_SIZE:
      Layout();
      break;
    case WM_SETFOCUS:
      ::SetFocus(edit_);
      return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TSpinEdit::TSpinEdit(TControl* parent, std::string name, int minValue, int maxValue)
    : TButtonEdit(parent, std::move(name), ES_NUMBER, false, true), min_(minValue), max_(maxValue) {
  SetRange(minValue, maxValue);
  SetValue(minValue);
}

void TSpinEdit::SetRange(int minValue, int maxValue) {
  min_ = std::min(minValue, maxValue);
  max_ = std::max(minValue, maxValue);
  SendMessageA(updown_, UDM_SETRANGE32, min_, max_);
}

int TSpinEdit::Value() const {
  int32_t v = 0;
  if (!TryStrToInt(Text(), &v)) return min_;
  return std::clamp<int>(v, min_, max_);
}

void TSpinEdit::SetValue(int v) {
  v = std::clamp(v, min_, max_);
  SendMessageA(updown_, UDM_SETPOS32, 0, v);
  SetText(std::to_string(v));
}

TComboEdit::TComboEdit(TControl* parent, std::string name) : TButtonEdit(parent, std::move(name), 0, true, false) {}

void TComboEdit::ClickButton() {
  if (CanUserReach()) SendMessageA(button_, BM_CLICK, 0, 0);
}

void TComboEdit::ButtonClicked() {
  if (OnButtonClick) OnButtonClick(*this);
}

TFilenameEdit::TFilenameEdit(TControl* parent, std::string name)
    : TButtonEdit(parent, std::move(name), 0, true, false) {}

TFilenameEdit::~TFilenameEdit() = default;

void TFilenameEdit::ClickButton() {
  if (CanUserReach()) SendMessageA(button_, BM_CLICK, 0, 0);
}

void TFilenameEdit::ButtonClicked() {
  TOpenDialog dlg(nullptr, "");
  dlg.Filter = Filter;
  dlg.Title = DialogTitle;
  dlg.DefaultExt = DefaultExt;
  dlg.FileName = Text();
  if (!dlg.Execute()) return;
  std::string name = dlg.FileName;
  bool action = true;
  if (OnAfterDialog) OnAfterDialog(*this, name, action);
  if (action) SetText(name);
}

// ---- panel and image

TPanel::TPanel(TControl* parent, std::string name, const std::string& caption) : TControl(parent, std::move(name)) {
  CreateOwnWindow(WS_CHILD | kVisible | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_CONTROLPARENT,
                  parent ? parent->Handle() : nullptr);
  SetCaption(caption);
}

void TPanel::SetCaption(const std::string& text) {
  TControl::SetCaption(text);
  Invalidate();
}

RECT TPanel::AlignRect() const {
  RECT r = TControl::AlignRect();
  if (BevelOuter != TBevel::None) InflateRect(&r, -1, -1);
  return r;
}

bool TPanel::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(Handle(), &ps);
    RECT r;
    GetClientRect(Handle(), &r);
    if (BevelOuter != TBevel::None)
      DrawEdge(dc, &r, BevelOuter == TBevel::Raised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT);
    std::string text = Caption();
    if (!text.empty()) {
      HGDIOBJ old = SelectObject(dc, FontHandle(Font()));
      SetBkMode(dc, TRANSPARENT);
      SetTextColor(dc, ColorToRGB(Font().Color, COLOR_BTNTEXT));
      DrawTextA(dc, text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      SelectObject(dc, old);
    }
    EndPaint(Handle(), &ps);
    result = 0;
    return true;
  }
  return TControl::OnMessage(msg, wp, lp, result);
}

TImage::TImage(TControl* parent, std::string name) : TControl(parent, std::move(name)) {
  CreateStdWindow("STATIC", kVisible | SS_ICON, 0);
}

void TImage::SetIcon(HICON icon) {
  icon_ = icon;
  SendMessageA(Handle(), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
}

}  // namespace ytk::forms
