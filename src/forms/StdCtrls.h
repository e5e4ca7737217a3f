// The standard controls: labels, buttons, check and radio boxes, combo boxes, edits, memo,
// rich edit, group box, panel and image.
#pragma once

#include <optional>

#include "forms/Controls.h"

namespace ytk::forms {

class TImageList;

class TLabel : public TControl {
 public:
  TLabel(TControl* parent, std::string name, const std::string& caption = "");
  void SetCaption(const std::string& text) override;
  // Grows or shrinks to the caption (single line) when on.
  bool AutoSize = true;
  void SetWordWrap(bool on);

 protected:
  void OnCommand(WORD code) override;
  void FontChanged() override;

 private:
  void FitToText();
};

// A text that acts as a link: drawn underlined in the link colour, with the hand cursor; a
// click, or Enter or the space bar while it has the focus, runs OnClick.
class TLinkLabel : public TControl {
 public:
  TLinkLabel(TControl* parent, std::string name, const std::string& caption = "");
  void SetCaption(const std::string& text) override;
  void Click() override;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void FontChanged() override;

 private:
  TFont LinkFont() const;
  void FitToText();
};

class TButton : public TControl {
 public:
  TButton(TControl* parent, std::string name, const std::string& caption = "");
  // Set on the form when clicked (modal forms end with it).
  int ModalResult = 0;
  bool Default = false;  // Enter clicks it
  bool Cancel = false;   // Escape clicks it
  // Sends the button the click a user makes; handlers run only when it can be reached.
  void Click() override;
  // What Enter or Escape does to the form's default or cancel button: its action, with the
  // focus left where it is.
  void Press();

 protected:
  TButton(TControl* parent, std::string name, DWORD style);
  void OnCommand(WORD code) override;
  virtual void DoClick();
};

enum class TBitBtnKind { Custom, OK, Cancel, Help, Yes, No, Close, Abort, Retry, Ignore, All };

// A push button with a picture left of its caption.
class TBitBtn : public TButton {
 public:
  TBitBtn(TControl* parent, std::string name, TBitBtnKind kind = TBitBtnKind::Custom, const std::string& caption = "");
  TBitBtnKind Kind() const { return kind_; }
  void SetKind(TBitBtnKind kind);
  void SetGlyph(TImageList* images, int index);
  // The width of the picture drawn left of the caption (0 without one).
  int GlyphWidth() const;

 protected:
  bool OnDrawItem(DRAWITEMSTRUCT* di) override;

 private:
  TBitBtnKind kind_ = TBitBtnKind::Custom;
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
};

// A flat tool button: picture above the caption, may stay down.
class TSpeedButton : public TButton {
 public:
  TSpeedButton(TControl* parent, std::string name, const std::string& caption = "");
  void SetGlyph(TImageList* images, int index);
  int GlyphIndex() const { return images_ ? imageIndex_ : -1; }
  bool Down() const { return down_; }
  void SetDown(bool down);
  // Buttons of one group index > 0 stay down one at a time; AllowAllUp lets the last one rise.
  int GroupIndex = 0;
  bool AllowAllUp = false;

 protected:
  void DoClick() override;
  bool OnDrawItem(DRAWITEMSTRUCT* di) override;

 private:
  TImageList* images_ = nullptr;
  int imageIndex_ = -1;
  bool down_ = false;
};

// Where the caption of a check box or radio button starts on Dc (its font selected): after the
// system's 13-pixel mark and half the width of a digit, as the system lays it out.
int MarkedCaptionLeft(HDC dc);

class TCheckBox : public TControl {
 public:
  TCheckBox(TControl* parent, std::string name, const std::string& caption = "");
  bool Checked() const;
  // Changes the mark without running OnClick.
  void SetChecked(bool on);
  void Click() override;

 protected:
  void OnCommand(WORD code) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

class TRadioButton : public TControl {
 public:
  TRadioButton(TControl* parent, std::string name, const std::string& caption = "");
  TRadioButton(TComponent* owner, TControl* parent, std::string name, const std::string& caption);
  bool Checked() const;
  void SetChecked(bool on);
  void Click() override;

 protected:
  void OnCommand(WORD code) override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void Create(const std::string& caption);
};

class TGroupBox : public TControl {
 public:
  TGroupBox(TControl* parent, std::string name, const std::string& caption = "");

 protected:
  RECT AlignRect() const override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

// A group box of radio buttons, one per item.
class TRadioGroup : public TGroupBox {
 public:
  TRadioGroup(TControl* parent, std::string name, const std::string& caption = "");
  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& items);
  int ItemIndex() const;
  void SetItemIndex(int index);
  int Columns = 1;
  // The item a user picks (same path as a click on its button).
  void ClickItem(int index);
  TRadioButton* Button(int index) const;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void Arrange();
  std::vector<TRadioButton*> buttons_;
};

enum class TComboStyle { DropDown, DropDownList };

class TComboBox : public TControl {
 public:
  TComboBox(TControl* parent, std::string name, TComboStyle style = TComboStyle::DropDownList);
  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& items);
  void AddItem(const std::string& item);
  void Clear();
  int ItemCount() const;
  int ItemIndex() const;
  void SetItemIndex(int index);
  std::string Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  // Picks an item as a user does: the selection changes and OnChange runs.
  void SelectItem(int index);
  void SetBounds(int left, int top, int width, int height) override;
  TComboStyle Style() const { return style_; }
  std::function<void(TControl& sender)> OnChange;

 protected:
  void OnCommand(WORD code) override;

 private:
  TComboStyle style_;
};

class TEdit : public TControl {
 public:
  TEdit(TControl* parent, std::string name, const std::string& text = "");
  std::string Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  void SetReadOnly(bool on);
  bool ReadOnly() const;
  void SetPasswordChar(char c);
  void SetMaxLength(int n);
  // Replaces the text as typing does (OnChange runs).
  void TypeText(const std::string& text);
  std::function<void(TControl& sender)> OnChange;

 protected:
  TEdit(TControl* parent, std::string name, DWORD style);
  void OnCommand(WORD code) override;
};

class TMemo : public TEdit {
 public:
  TMemo(TControl* parent, std::string name, bool wordWrap = true);
  // The text with every line added so far.
  std::string Caption() const override;
  void SetCaption(const std::string& text) override;
  std::vector<std::string> Lines() const;
  void SetLines(const std::vector<std::string>& lines);
  // Appends at the end, with no length limit. The lines are shown together at the next turn
  // of the message loop or EndUpdate: each change of a long edit costs the system's edit
  // control tens of milliseconds. Long logs belong in a TLogView.
  void AddLine(const std::string& line);
  void AddLines(const std::vector<std::string>& lines);
  void Clear() { SetText(""); }

 protected:
  void FlushPending() override { Flush(); }

 private:
  void Flush() const;
  void Append(const std::string& crlfLines) const;
  mutable std::string pending_;
};

// A read-only rich edit whose lines carry a colour and a value (the log view: the level).
class TRichEdit : public TControl {
 public:
  TRichEdit(TControl* parent, std::string name);
  // Appends one line (a text with line breaks becomes several lines of the same colour and
  // value) and scrolls to it; lines are shown together at the next turn of the message loop
  // or EndUpdate. Long logs belong in a TLogView.
  void AddLine(const std::string& text, TColor color = clDefault, intptr_t value = 0);
  void Clear();
  int LineCount() const;
  // The line as the control holds it.
  std::string LineText(int index) const;
  intptr_t LineValue(int index) const;
  TColor LineColor(int index) const;
  std::vector<std::string> Lines() const;
  void SetReadOnly(bool on);
  std::string Text() const;

 protected:
  void FlushPending() override { Flush(); }

 private:
  struct LineInfo {
    TColor color;
    intptr_t value;
  };
  struct Pending {
    std::string text;
    TColor color;
  };
  void Flush() const;
  std::vector<LineInfo> lines_;
  mutable std::vector<Pending> pending_;
  mutable int shown_ = 0;  // lines the control holds; the rest are pending
};

// A list of texts of which a user picks one; OnClick runs when the choice changes.
class TListBox : public TControl {
 public:
  TListBox(TControl* parent, std::string name);
  std::vector<std::string> Items() const;
  // The choice stays on the same index while there is one.
  void SetItems(const std::vector<std::string>& items);
  int AddItem(const std::string& item);
  void DeleteItem(int index);
  void Clear();
  int ItemCount() const;
  std::string Item(int index) const;
  // A new text for the item; it keeps its place, its mark and the choice.
  void SetItem(int index, const std::string& text);
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The pick a user makes: the choice changes and OnClick runs.
  void ClickItem(int index);

 protected:
  TListBox(TControl* parent, std::string name, DWORD extraStyle);
  void OnCommand(WORD code) override;
};

// A list box with a check box before every item; a click on the box, or the space bar, turns
// it and runs OnClickCheck. The mark stays with its item when others come and go.
class TCheckListBox : public TListBox {
 public:
  TCheckListBox(TControl* parent, std::string name);
  bool Checked(int index) const;
  void SetChecked(int index, bool on);
  // A user's click on the item's check box.
  void ClickCheck(int index);
  std::function<void(TControl& sender, int index)> OnClickCheck;

 protected:
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  bool OnDrawItem(DRAWITEMSTRUCT* di) override;
  void FontChanged() override;

 private:
  int BoxWidth() const;
  void Toggle(int index);
};

// An edit with a button inside its frame: the base of the spin, file-name and ellipsis edits.
class TButtonEdit : public TControl {
 public:
  std::string Caption() const override;
  void SetCaption(const std::string& text) override;
  std::string Text() const { return Caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  void SetBounds(int left, int top, int width, int height) override;
  HWND EditHandle() const { return edit_; }
  void SetReadOnly(bool on);
  std::function<void(TControl& sender)> OnChange;

 protected:
  TButtonEdit(TControl* parent, std::string name, DWORD editStyle, bool withButton, bool withUpDown);
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  void FontChanged() override;
  virtual void ButtonClicked() {}
  void Layout();
  HWND edit_ = nullptr;
  HWND button_ = nullptr;
  HWND updown_ = nullptr;
};

class TSpinEdit : public TButtonEdit {
 public:
  TSpinEdit(TControl* parent, std::string name, int minValue = 0, int maxValue = 100);
  int Value() const;
  void SetValue(int v);
  int MinValue() const { return min_; }
  int MaxValue() const { return max_; }
  void SetRange(int minValue, int maxValue);

 private:
  int min_, max_;
};

// An edit with an ellipsis button that runs OnButtonClick.
class TComboEdit : public TButtonEdit {
 public:
  TComboEdit(TControl* parent, std::string name);
  std::function<void(TControl& sender)> OnButtonClick;
  // The button a user clicks.
  void ClickButton();

 protected:
  void ButtonClicked() override;
};

enum class TBevel { None, Lowered, Raised };

class TPanel : public TControl {
 public:
  TPanel(TControl* parent, std::string name, const std::string& caption = "");
  TBevel BevelOuter = TBevel::Raised;
  void SetCaption(const std::string& text) override;

 protected:
  RECT AlignRect() const override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
};

// A picture: an icon.
class TImage : public TControl {
 public:
  TImage(TControl* parent, std::string name);
  void SetIcon(HICON icon);

 private:
  HICON icon_ = nullptr;
};

}  // namespace ytk::forms
