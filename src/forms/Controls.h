// Components and controls: the thin window classes every form is built from.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ytk::forms {

class TButton;
class TForm;
class TMainMenu;
class TPopupMenu;

using TColor = COLORREF;
constexpr TColor clDefault = 0x1FFFFFFF;  // the control's system colour
constexpr TColor clBlack = RGB(0, 0, 0), clWhite = RGB(255, 255, 255), clRed = RGB(255, 0, 0);
constexpr TColor clGreen = RGB(0, 128, 0), clBlue = RGB(0, 0, 255), clNavy = RGB(0, 0, 128);
constexpr TColor clMaroon = RGB(128, 0, 0), clGray = RGB(128, 128, 128), clOlive = RGB(128, 128, 0);
constexpr TColor clPurple = RGB(128, 0, 128), clTeal = RGB(0, 128, 128), clLime = RGB(0, 255, 0);
constexpr TColor clSilver = RGB(192, 192, 192), clYellow = RGB(255, 255, 0);
TColor ColorToRGB(TColor c, int sysColorIndex);

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // 8 points at 96 dots per inch
  uint8_t Charset = DEFAULT_CHARSET;
  bool Bold = false, Italic = false, Underline = false;
  bool FixedPitch = false;  // asks the font mapper for a fixed-pitch face
  TColor Color = clDefault;
  bool operator==(const TFont&) const = default;
};
// One handle per distinct font for the life of the process.
HFONT FontHandle(const TFont& font);
// The metrics of Font as drawn on Hwnd.
TEXTMETRICA FontMetrics(HWND hwnd, const TFont& font);
// Whether the face Font gets on Hwnd advances every character by the same width.
bool IsFixedPitchFont(HWND hwnd, const TFont& font);
// The size one line of Text takes in Font on Hwnd (a blank's size for an empty text).
SIZE TextExtent(HWND hwnd, const TFont& font, const std::string& text);

// Where a WM_VSCROLL or WM_HSCROLL (the same codes for both bars) sends a view that stands at
// Pos: a line or a page either way, the thumb, the First or the Last position; the caller
// clamps. The thumb is read from the scroll bar in 32 bits: the message holds only 16.
int ScrollRequest(HWND hwnd, int bar, WPARAM wp, int pos, int line, int page, int first, int last);

// Shift state of key and mouse events.
enum TShiftBits : int { ssShift = 1, ssAlt = 2, ssCtrl = 4, ssLeft = 8, ssRight = 16, ssDouble = 32 };
int KeyShiftState();
enum TMouseButton : int { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

enum class TAlign { None, Top, Bottom, Left, Right, Client };

// The parent's edges a control keeps its distance to when the parent is resized; with neither
// left nor right (top nor bottom) it keeps its centre at the same share of the parent.
enum TAnchorKind : int { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
constexpr int kDefaultAnchors = akLeft | akTop;

struct TIdPool;

// Anything a form owns: controls, menus, dialogs, timers, image lists.
class TComponent {
 public:
  TComponent(TComponent* owner, std::string name);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  const std::string& Name() const { return name_; }
  TComponent* Owner() const { return owner_; }
  // Owned components in creation order.
  const std::vector<TComponent*>& Components() const { return components_; }
  // An owned component by name (letter case ignored), searched through owned owners too.
  TComponent* FindComponent(std::string_view name) const;
  int Tag = 0;

 private:
  std::string name_;
  TComponent* owner_;
  std::vector<TComponent*> components_;
};

template <class T>
T* FindControl(const TComponent& owner, std::string_view name) {
  return dynamic_cast<T*>(owner.FindComponent(name));
}

// A component that translates itself (composite controls built on the layer).
class ITranslatable {
 public:
  virtual ~ITranslatable() = default;
  virtual void TranslateSelf() = 0;
};

// Drawing surface of owner-drawn controls.
class TCanvas {
 public:
  explicit TCanvas(HDC dc) : dc_(dc) {}
  ~TCanvas();
  HDC Handle() const { return dc_; }
  TColor BrushColor = clWhite;
  TFont Font;
  void FillRect(const RECT& r);
  void TextOut(int x, int y, const std::string& text);
  void TextRect(const RECT& r, int x, int y, const std::string& text);
  int TextWidth(const std::string& text);
  int TextHeight(const std::string& text);
  void FrameRect(const RECT& r);

 private:
  void Select();
  HDC dc_;
  HGDIOBJ oldFont_ = nullptr;
};

// A paint drawn off screen and shown in one copy, so a view redrawn while it changes does not
// flicker: between BeginPaint and EndPaint of Hwnd, DC() is the off-screen surface of the client
// area, with the font and text colour it had selected put back at the end.
class TBufferedPaint {
 public:
  explicit TBufferedPaint(HWND hwnd);
  ~TBufferedPaint();
  TBufferedPaint(const TBufferedPaint&) = delete;
  TBufferedPaint& operator=(const TBufferedPaint&) = delete;
  HDC DC() const { return mem_; }
  const RECT& Client() const { return client_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC dc_, mem_;
  RECT client_{};
  HBITMAP bmp_;
  HGDIOBJ oldBmp_, oldFont_;
};

// Every visible control is a window of its own.
class TControl : public TComponent {
 public:
  ~TControl() override;

  HWND Handle() const { return hwnd_; }
  TControl* Parent() const { return parent_; }
  // The form the control sits on (itself for a form).
  TForm* ParentForm() const;
  // The same form as a control, for the modules below the forms.
  TControl* FormControl() const;
  const std::vector<TControl*>& Controls() const { return children_; }
  static TControl* FromHandle(HWND hwnd);

  virtual std::string Caption() const;
  virtual void SetCaption(const std::string& text);
  const std::string& Hint() const { return hint_; }
  void SetHint(const std::string& hint);
  bool Enabled() const;
  virtual void SetEnabled(bool on);
  bool Visible() const;
  void SetVisible(bool on);
  // Enabled and visible up to the form: what a user can reach.
  bool CanUserReach() const;

  virtual void SetBounds(int left, int top, int width, int height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  int ClientWidth() const;
  int ClientHeight() const;
  TAlign Align() const { return align_; }
  void SetAlign(TAlign a);
  // Lays out the aligned and anchored children again.
  void Realign();
  int Anchors() const { return anchors_; }
  // Takes the control's present bounds and its parent's size as the ones to keep to.
  void SetAnchors(int anchors);

  // Stops redrawing while a batch of changes is made (nestable); the last EndUpdate shows the
  // result in one paint. For lists, grids, trees and memos.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return updateCount_ > 0; }

  const TFont& Font() const { return font_; }
  void SetFont(const TFont& font);
  bool ParentFont() const { return parentFont_; }
  void SetParentFont(bool on);
  TColor Color = clDefault;  // background of containers and labels

  TPopupMenu* PopupMenu = nullptr;

  void SetFocus();
  bool Focused() const;
  void Invalidate();
  // The click a user makes; nothing happens unless the control can be reached.
  virtual void Click();

  std::function<void(TControl& sender)> OnClick;
  std::function<void(TControl& sender)> OnDblClick;
  std::function<void(TControl& sender, int button, int shift, int x, int y)> OnMouseDown;
  std::function<void(TControl& sender, uint16_t& key, int shift)> OnKeyDown;
  std::function<void(TControl& sender, char& key)> OnKeyPress;
  std::function<void(TControl& sender)> OnResize;

 protected:
  TControl(TControl* parent, std::string name);
  // For forms: owner and no parent.
  TControl(TComponent* owner, std::string name, std::nullptr_t noParent);
  // Inner parts of a composite control: owned by it, not by the form.
  TControl(TComponent* owner, TControl* parent, std::string name);

  // The form itself (a control is a form only once its form part exists).
  virtual TForm* AsForm() { return nullptr; }
  // The form part, which the controls reach without knowing the form: a form runs the handlers
  // of its windows so that it is not freed meanwhile, and gives the focus back to the control
  // that last had it.
  virtual bool RunHandler(const std::function<bool()>& handler) { return handler(); }
  virtual void RememberFocus(HWND /*control*/) {}
  // A form draws its bar again when the top level of its main menu changed.
  virtual void MenuBarChanged(const TMainMenu* /*menu*/) {}
  // A form's modal result, which its buttons set.
  virtual void SetModalResult(int /*result*/) {}
  // Work kept back (lines to show, a row count to tell) is done here: after the last
  // EndUpdate, at the next turn of the message loop, or when the control is read. Under Wine a
  // control redraws its scroll bars at once on each change (tens of milliseconds), so changes
  // made one by one are gathered and shown together.
  virtual void FlushPending() {}
  // Asks for FlushPending soon (after EndUpdate when updating).
  void FlushSoon();

  // A window of our own class ("YtkWindow"), with this object's procedure from WM_NCCREATE.
  void CreateOwnWindow(DWORD style, DWORD exStyle, HWND parent, HMENU menuOrId = nullptr);
  // A standard or common control, subclassed so it reaches OnMessage.
  void CreateStdWindow(const char* className, DWORD style, DWORD exStyle);
  // The control's default behaviour for a message OnMessage passed on.
  LRESULT DefaultProc(UINT msg, WPARAM wp, LPARAM lp);
  // True when handled; Result is then returned to Windows.
  virtual bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  // WM_COMMAND notification of this control, reflected from its parent.
  virtual void OnCommand(WORD /*code*/) {}
  // WM_NOTIFY of this control, reflected from its parent.
  virtual bool OnNotify(NMHDR* /*nm*/, LRESULT& /*result*/) { return false; }
  virtual void OnScroll(WORD /*code*/) {}
  virtual bool OnDrawItem(DRAWITEMSTRUCT* /*di*/) { return false; }
  // Colours for WM_CTLCOLOR*: a brush, or nullptr for the default.
  virtual HBRUSH OnCtlColor(HDC dc);
  // Where aligned children go (a panel's client area less its border).
  virtual RECT AlignRect() const;
  virtual void FontChanged();
  HBRUSH BackBrush();
  void ApplyHintTool();
  // A control id unique in the form, for windows that are not standard controls of the layer.
  UINT AcquireId();

  bool InSetup() const { return hwnd_ == nullptr; }

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK SubclassProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Dispatch(UINT msg, WPARAM wp, LPARAM lp);
  void Attach(HWND hwnd);
  void Detach();
  bool Reflect(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result);
  void PropagateFont();
  void RecordAnchorBase();
  void ApplyAnchors(const RECT& parentArea);

  HWND hwnd_ = nullptr;
  WNDPROC oldProc_ = nullptr;
  TControl* parent_ = nullptr;
  std::vector<TControl*> children_;
  std::string hint_;
  TAlign align_ = TAlign::None;
  TFont font_;
  bool parentFont_ = true;
  HBRUSH brush_ = nullptr;
  TColor brushColor_ = clDefault;
  bool visible_ = true;
  int anchors_ = kDefaultAnchors;
  RECT anchorBase_{};
  SIZE anchorParent_{};
  int updateCount_ = 0;
  bool flushTimer_ = false;
  // Ids are numbered per form and given back when the control goes: WM_COMMAND and DM_GETDEFID
  // carry them in 16 bits.
  std::shared_ptr<TIdPool> idPool_;
  UINT id_ = 0;
  friend class TButton;
  friend class TForm;
  friend class TMainMenu;
  friend void InitFormsLibrary();
};

// Shows Menu at a screen point for Sender (Menus.cpp).
void PopupMenuAt(TPopupMenu* menu, int screenX, int screenY, TControl* sender);
// True while a THourglass is alive (Application.cpp).
bool HourglassActive();

// Registers the window classes, the common controls and the rich edit library once.
void InitFormsLibrary();
// The hint tool-tip window of the form Control sits on (created on first use).
HWND HintWindowOf(const TControl* control);

}  // namespace ytk::forms
