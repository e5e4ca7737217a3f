// The filter condition control.
#include "forms/qFilterCmp.h"

#include "forms/qTranslateForms.h"

namespace ytk::forms {

namespace {
// Builds one filter row as a panel holding a switch, a condition list and one or two value edits,
// and checks what is typed there. The mode fills the condition list, and the chosen condition
// decides which edits are shown and how their text is read. User changes go through Changed, which
// validates when auto-validation is on and asks for a repaint. Validate stores two validity marks
// and a message, and the paint handler turns the marks into red zigzags below the edits. Child
// controls must exist before any layout, because Arrange uses them without checks.
constexpr int kButtonWidth = 20;
}

// GetLocaleInfoA returns 0 on failure, and then '.' is used. Just the first byte of the separator
// is kept. Validate asks again on each call, so a changed user setting takes effect at the next
// check.
char SystemDecimalSeparator() {
  char buf[8] = {};
  if (GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf) > 0 && buf[0]) return buf[0];
  return '.';
}

TFilterEdit::TFilterEdit(TControl* parent, std::string name) : TPanel(parent, std::move(name)) {
  BevelOuter = TBevel::None;
  // The qualified call clears the panel's own text. An unqualified SetCaption would run this
  // class's override, which uses FilterCaption before it is created below.
  TPanel::SetCaption("");
  SetBounds(Left(), Top(), 400, 32);
  FilterCaption = new TCheckBox(this, "FilterCaption");
  FFilterCombo = new TComboBox(this, "FFilterCombo", TComboStyle::DropDownList);
  FFilterEdit = new TEdit(this, "FFilterEdit");
  FFilterEdit1 = new TEdit(this, "FFilterEdit1");
  FDopLabel = new TLabel(this, "FDopLabel", "...");
  TFont bold = FDopLabel->Font();
  bold.Bold = true;
  FDopLabel->SetFont(bold);
  FButton1 = new TSpeedButton(this, "FButton1", "...");
  FButton2 = new TSpeedButton(this, "FButton2", "...");
  FButton1->SetFont(bold);
  FButton2->SetFont(bold);
  FButton1->SetVisible(false);
  FButton2->SetVisible(false);
  FilterCaption->OnClick = [this](TControl&) { SetFilterOn(FilterCaption->Checked()); };
  FFilterCombo->OnChange = [this](TControl&) {
    ShowEdits();
    Changed();
  };
  FFilterEdit->OnChange = [this](TControl&) { Changed(); };
  FFilterEdit1->OnChange = [this](TControl&) { Changed(); };
  FButton1->OnClick = [this](TControl&) {
    if (OnButtonClick) OnButtonClick(*this, 1);
  };
  FButton2->OnClick = [this](TControl&) {
    if (OnButtonClick) OnButtonClick(*this, 2);
  };
  // Hooked up after the children are created, since Arrange reads their sizes. The SetBounds near
  // the top of the constructor therefore cannot reach it.
  OnResize = [this](TControl&) { Arrange(); };
  SetFilterEditMode(TFilterEditMode::femNumber);
  SetFilterOn(false);
  ShowEdits();
}

std::string TFilterEdit::Tr(const std::string& text) {
  return FilterEditTranslateEvent ? FilterEditTranslateEvent(*this, text) : FilterBuiltInText(text);
}

// Items and combo entries are built together and share indexes, which TekFilterItem relies on. The
// user's choice is lost here, so a caller that wants to keep it must save the index first, as
// TranslateSelf does.
void TFilterEdit::SetFilterEditMode(TFilterEditMode mode) {
  mode_ = mode;
  items_ = FilterItemsFor(mode, itemsNull_, [this](const std::string& s) { return Tr(s); });
  std::vector<std::string> captions;
  for (const TFilterItem& i : items_) captions.push_back(i.Caption);
  FFilterCombo->SetItems(captions);
  if (!items_.empty()) {
    FFilterCombo->SetItemIndex(0);
    // With the two entries of femNumberCode, a default of 1 is taken, while 2 or a negative value
    // leaves entry 0 chosen.
    if (defaultItem_ > 0 && defaultItem_ < static_cast<int>(items_.size())) FFilterCombo->SetItemIndex(defaultItem_);
  }
}

void TFilterEdit::SetCaption(const std::string& text) {
  caption_ = text;
  FilterCaption->SetCaption(text);
}

void TFilterEdit::SetFilterCaptionWidth(int w) {
  captionWidth_ = w;
  Arrange();
}

void TFilterEdit::SetFilterComboWidth(int w) {
  comboWidth_ = w;
  Arrange();
}

// Also the checkbox's click handler, so the box and the stored flag stay equal whichever side
// starts the change. The repaint matters because ErrorMarks returns nothing while the filter is
// off.
void TFilterEdit::SetFilterOn(bool on) {
  filterOn_ = on;
  FilterCaption->SetChecked(on);
  FFilterCombo->SetEnabled(on);
  FFilterEdit->SetEnabled(on);
  FFilterEdit1->SetEnabled(on);
  FButton1->SetEnabled(on);
  FButton2->SetEnabled(on);
  Invalidate();
}

// The pointer leads into items_ and is valid until SetFilterEditMode rebuilds that list. It is
// null when nothing is chosen and in femCustom, whose list is empty.
const TFilterItem* TFilterEdit::TekFilterItem() const {
  const int i = TekFilterItemIndex();
  return i >= 0 ? &items_[static_cast<size_t>(i)] : nullptr;
}

int TFilterEdit::TekFilterItemIndex() const {
  const int i = FFilterCombo->ItemIndex();
  return i >= 0 && i < static_cast<int>(items_.size()) ? i : -1;
}

// An index outside the list is ignored and the present choice stays. Otherwise the steps match
// those of the combo's OnChange handler.
void TFilterEdit::SelectFilterItem(int index) {
  if (index < 0 || index >= static_cast<int>(items_.size())) return;
  FFilterCombo->SetItemIndex(index);
  ShowEdits();
  Changed();
}

// In hidden mode the check uses the stored strings, whatever the edits display. The hidden texts
// can be set beforehand, as setting them does not switch the mode.
std::string TFilterEdit::FilterText1() const { return hiddenMode_ ? hidden1_ : FFilterEdit->Text(); }
std::string TFilterEdit::FilterText2() const { return hiddenMode_ ? hidden2_ : FFilterEdit1->Text(); }

void TFilterEdit::SetFilterText1(const std::string& text) {
  FFilterEdit->SetText(text);
  if (autoValidate_) Validate();
  Invalidate();
}

void TFilterEdit::SetFilterText2(const std::string& text) {
  FFilterEdit1->SetText(text);
  if (autoValidate_) Validate();
  Invalidate();
}

void TFilterEdit::SetHiddenFilterText1(const std::string& text) {
  hidden1_ = text;
  if (autoValidate_) Validate();
}

void TFilterEdit::SetHiddenFilterText2(const std::string& text) {
  hidden2_ = text;
  if (autoValidate_) Validate();
}

void TFilterEdit::SetHiddenValuesMode(bool on) {
  hiddenMode_ = on;
  if (autoValidate_) Validate();
}

void TFilterEdit::SetFilterReadOnly(bool on) {
  FFilterEdit->SetReadOnly(on);
  FFilterEdit1->SetReadOnly(on);
}

void TFilterEdit::SetAutoValidate(bool on) {
  autoValidate_ = on;
  if (on) Validate();
  Invalidate();
}

void TFilterEdit::SetDefaultFilterItem(int index) {
  defaultItem_ = index;
  SetFilterEditMode(mode_);
}

void TFilterEdit::SetFilterItemsNull(bool on) {
  itemsNull_ = on;
  SetFilterEditMode(mode_);
}

void TFilterEdit::SetButtonsVisible(bool on) {
  buttons_ = on;
  ShowEdits();
}

void TFilterEdit::SetButtonsHint(const std::string& hint) {
  FButton1->SetHint(hint);
  FButton2->SetHint(hint);
}

void TFilterEdit::ShowEdits() {
  const TFilterItem* item = TekFilterItem();
  // No chosen condition, or one with the no-value bit, gives 0 and hides both edits and their
  // buttons.
  const int edits = item && !(item->ValueMode & kFilterNoValue) ? item->Edits() : 0;
  FFilterEdit->SetVisible(edits >= 1);
  FFilterEdit1->SetVisible(edits == 2);
  FDopLabel->SetVisible(edits == 2);
  FButton1->SetVisible(buttons_ && edits >= 1);
  FButton2->SetVisible(buttons_ && edits == 2);
  // Runs after the visibility changes, because Arrange picks its one-edit or two-edit layout from
  // FFilterEdit1's visibility.
  Arrange();
}

void TFilterEdit::Changed() {
  if (autoValidate_) Validate();
  Invalidate();
}

void TFilterEdit::Arrange() {
  const int comboH = FFilterCombo->Height();
  FFilterCombo->SetBounds(2 + captionWidth_, 1, comboWidth_, comboH);
  const int checkH = FilterCaption->Height() > 0 ? std::min(FilterCaption->Height(), comboH) : comboH;
  FilterCaption->SetBounds(2, 1 + comboH - checkH, captionWidth_, checkH);
  const int x = 2 + captionWidth_ + comboWidth_ + 2;
  const int editH = std::max(comboH - 1, 1);
  const int buttonW = buttons_ ? kButtonWidth : 0;
  if (FFilterEdit1->Visible()) {
    const int labelW = std::max(FDopLabel->Width(), 12);
    // Both edits get the same width. With ClientWidth() 400, the default widths, a 12-pixel label
    // and no buttons, x is 224 and w is 176 / 2 - 12 + 3 = 79. The edits then span 224 to 303 and
    // 319 to 398. The floor of 8 keeps the width positive in a narrow panel.
    const int w = std::max((ClientWidth() - x - 2 * buttonW) / 2 - labelW + 3, 8);
    FFilterEdit->SetBounds(x, 1, w, editH);
    int next = x + w;
    if (buttons_) FButton1->SetBounds(next, 1, kButtonWidth, editH), next += kButtonWidth;
    FDopLabel->SetBounds(next + 2, 3, labelW, editH);
    next += labelW + 4;
    FFilterEdit1->SetBounds(next, 1, w, editH);
    if (buttons_) FButton2->SetBounds(next + w, 1, kButtonWidth, editH);
  } else {
    // Parked at a negative left position, which ErrorMarks also treats as having no place for a
    // mark.
    FFilterEdit1->SetBounds(-1000, 1, 10, editH);
    const int w = std::max(ClientWidth() - 3 - buttonW - x, 8);
    FFilterEdit->SetBounds(x, 1, w, editH);
    if (buttons_) FButton1->SetBounds(x + w, 1, kButtonWidth, editH);
  }
  Invalidate();
}

bool TFilterEdit::Validate() {
  const TFilterCheck c = CheckFilterValues(TekFilterItem(), FilterText1(), FilterText2(), SystemDecimalSeparator());
  valid1_ = c.Valid1;
  valid2_ = c.Valid2;
  // The check returns a message key, translated here. An empty message skips the translation
  // event.
  message_ = c.Message.empty() ? "" : Tr(c.Message);
  FFilterEdit->SetHint(message_);
  FFilterEdit1->SetHint(message_);
  return c.Ok;
}

std::vector<std::vector<TFilterPoint>> TFilterEdit::ErrorMarks() const {
  std::vector<std::vector<TFilterPoint>> marks;
  if (!filterOn_) return marks;
  auto add = [&](TEdit* e, bool valid) {
    // A one-value condition that fails leaves both marks false, so the unused second edit has to
    // be skipped here.
    if (valid || !e->Visible() || e->Left() < 0) return;
    for (auto& line : FilterErrorZigzag(e->Left(), e->Top() + e->Height(), e->Width())) marks.push_back(line);
  };
  add(FFilterEdit, valid1_);
  add(FFilterEdit1, valid2_);
  return marks;
}

void TFilterEdit::TranslateSelf() {
  // The captions first went through the built-in table; now the program's translation runs.
  const int keep = FFilterCombo->ItemIndex();
  SetCaption(caption_);
  // Rebuilding the list chooses the default entry, hence the index saved above and put back below.
  // Mode and null items are unchanged, so the same index means the same condition.
  SetFilterEditMode(mode_);
  if (keep >= 0 && keep < FFilterCombo->ItemCount()) FFilterCombo->SetItemIndex(keep);
  // Runs even without auto-validation, so that the message and the hints are produced again in the
  // new language.
  Validate();
  for (TControl* c : std::initializer_list<TControl*>{FilterCaption, FFilterCombo, FFilterEdit, FFilterEdit1}) {
    TFont f = c->Font();
    SetFormFont(f);
    c->SetFont(f);
  }
}

bool TFilterEdit::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_PAINT) {
    // The panel paints first, otherwise its background would cover the zigzags. They are then
    // drawn through a separate device context from GetDC, which must be released.
    TPanel::OnMessage(msg, wp, lp, result);
    const auto marks = ErrorMarks();
    if (!marks.empty()) {
      HDC dc = GetDC(Handle());
      HPEN pen = CreatePen(PS_SOLID, 1, clRed);
      HGDIOBJ old = SelectObject(dc, pen);
      for (const auto& line : marks) {
        POINT pts[3];
        for (int i = 0; i < 3; ++i) pts[i] = {line[static_cast<size_t>(i)].X, line[static_cast<size_t>(i)].Y};
        Polyline(dc, pts, 3);
      }
      // The old pen goes back before the delete, since a GDI pen must not be deleted while
      // selected into a device context.
      SelectObject(dc, old);
      DeleteObject(pen);
      ReleaseDC(Handle(), dc);
    }
    return true;
  }
  return TPanel::OnMessage(msg, wp, lp, result);
}

}  // namespace ytk::forms
