// The measures follow the way each control draws its caption: the standard button and static
// controls as the system draws them, our own owner-drawn ones as their sources (Buttons.cpp,
// GroupBoxes.cpp) draw them.
#include "forms/CaptionFit.h"

#include <windows.h>
#include <commctrl.h>

#include <algorithm>

#include "forms/ComCtrls.h"
#include "forms/Forms.h"
#include "forms/Menus.h"
#include "forms/StdCtrls.h"

namespace ytk::forms {
namespace {

// A push button's edge and the text's margin inside it, on each side.
constexpr int kButtonEdge = 4;
// A group box's caption starts 8 pixels in and is padded by 2 on each side (GroupBoxes.cpp); the
// frame's corner needs the rest.
constexpr int kGroupCaptionRoom = 20;
// A column title's margins inside its header item (three edges on each side).
constexpr int kHeaderMargins = 12;
// The room our owner-drawn buttons keep around their text and between picture and text.
constexpr int kOwnerDrawnEdge = 6, kGlyphGap = 4;
// A status-bar part draws its text 3 pixels in from its left edge and keeps its frame at the right.
constexpr int kStatusPartMargins = 6;

struct Measure {
  HWND hwnd;
  HDC dc;
  HGDIOBJ old;
  Measure(HWND h, const TFont& font) : hwnd(h), dc(GetDC(h)), old(SelectObject(dc, FontHandle(font))) {}
  ~Measure() {
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
  }
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  // One line as DrawText lays it out (an accelerator's "&" takes no room).
  int Width(const std::string& text, bool prefix = true) const {
    RECT r{0, 0, 0, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_SINGLELINE | (prefix ? 0 : DT_NOPREFIX));
    return r.right;
  }
  // The height of the text wrapped at Width, and the widest line it makes.
  SIZE Wrapped(const std::string& text, int width) const {
    RECT r{0, 0, width, 0};
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | DT_WORDBREAK);
    return SIZE{r.right, r.bottom};
  }
};

RECT RectInParent(const TControl& c) {
  RECT r{};
  GetWindowRect(c.Handle(), &r);
  HWND parent = GetParent(c.Handle());
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

std::string PathOf(const TControl& c) {
  std::string path = c.Name().empty() ? "?" : c.Name();
  for (const TControl* p = c.Parent(); p; p = p->Parent()) path = (p->Name().empty() ? "?" : p->Name()) + "." + path;
  return path;
}

bool Shown(const TControl& c) {
  // Inactive pages are hidden by their page control, and are looked at all the same.
  for (const TControl* p = &c; p && !dynamic_cast<const TForm*>(p); p = p->Parent())
    if (!dynamic_cast<const TTabSheet*>(p) && !p->Visible()) return false;
  return true;
}

std::string Px(int needed, int room) {
  return "needs " + std::to_string(needed) + " px, has " + std::to_string(room);
}

class Checker {
 public:
  explicit Checker(std::vector<TCaptionMisfit>& out) : out_(out) {}

  void Walk(TControl& parent) {
    std::vector<TControl*> shown;
    for (TControl* c : parent.Controls())
      if (c->Handle() && Shown(*c)) shown.push_back(c);
    std::vector<RECT> ink(shown.size());
    std::vector<bool> captioned(shown.size());
    for (size_t i = 0; i < shown.size(); ++i) {
      TControl& c = *shown[i];
      ink[i] = RectInParent(c);
      captioned[i] = CheckOwnText(c, ink[i]);
      if (captioned[i] && !dynamic_cast<TTabSheet*>(&c)) CheckInsideParent(c, parent);
    }
    // A caption's text that runs into a neighbour is cut off or covered there.
    for (size_t i = 0; i < shown.size(); ++i) {
      if (!captioned[i] || dynamic_cast<TTabSheet*>(shown[i])) continue;
      for (size_t j = 0; j < shown.size(); ++j) {
        if (i == j || dynamic_cast<TTabSheet*>(shown[j]) || (captioned[j] && j < i)) continue;
        RECT both{};
        if (IntersectRect(&both, &ink[i], &ink[j]))
          Add(*shown[i], "runs into " + shown[j]->Name() + " (" + std::to_string(both.right - both.left) + " x " +
                             std::to_string(both.bottom - both.top) + " px)");
      }
    }
    for (TControl* c : shown) Walk(*c);
  }

  void Menu(TForm& form) {
    TMainMenu* menu = form.Menu();
    if (!menu || !GetMenu(form.Handle())) return;
    int pos = 0, firstTop = 0;
    for (TMenuItem* item : menu->Items()) {
      if (!item->Visible()) continue;
      RECT r{};
      if (GetMenuItemRect(form.Handle(), menu->Handle(), pos, &r)) {
        if (pos == 0) firstTop = r.top;
        else if (r.top > firstTop)
          out_.push_back({PathOf(form) + "." + item->Name(), item->Caption(),
                          "wraps the menu bar to a second line at the form's width " +
                              std::to_string(form.ClientWidth())});
      }
      ++pos;
    }
  }

 private:
  void Add(TControl& c, const std::string& problem) { out_.push_back({PathOf(c), Text(c), problem}); }
  static std::string Text(TControl& c) { return c.Caption(); }

  // Checks the control's own caption and narrows Ink (parent coordinates) to where its text is
  // drawn; false for controls that show no caption of their own.
  bool CheckOwnText(TControl& c, RECT& ink) {
    const int w = c.ClientWidth(), h = c.ClientHeight();
    const std::string text = c.Caption();
    if (auto* tabs = dynamic_cast<TPageControl*>(&c)) {
      CheckTabs(*tabs);
      return false;
    }
    if (auto* lv = dynamic_cast<TCustomListView*>(&c)) {
      CheckColumns(*lv);
      return false;
    }
    if (auto* sb = dynamic_cast<TStatusBar*>(&c)) {
      CheckPanels(*sb);
      return false;
    }
    if (dynamic_cast<TTabSheet*>(&c)) return false;
    Measure m(c.Handle(), c.Font());
    if (dynamic_cast<TLabel*>(&c)) {
      if (text.empty()) return false;
      LONG style = GetWindowLongA(c.Handle(), GWL_STYLE);
      bool prefix = !(style & SS_NOPREFIX);
      if ((style & SS_TYPEMASK) == SS_LEFTNOWORDWRAP) {
        int tw = m.Width(text, prefix);
        if (tw > w) Add(c, Px(tw, w));
        ink.right = ink.left + std::min(tw, w);
      } else {
        SIZE need = m.Wrapped(text, w);
        if (need.cy > h) Add(c, "wrapped " + std::to_string(need.cy) + " px high, has " + std::to_string(h));
        if (need.cx > w) Add(c, "a word " + Px(need.cx, w));
      }
      return true;
    }
    if (dynamic_cast<TCheckBox*>(&c) || dynamic_cast<TRadioButton*>(&c)) {
      if (text.empty()) return false;
      int need = MarkedCaptionLeft(m.dc) + m.Width(text);
      if (need > w) Add(c, Px(need, w));
      ink.right = ink.left + std::min(need, w);
      return true;
    }
    if (auto* sb = dynamic_cast<TSpeedButton*>(&c)) {
      int need = m.Width(text) + 2 * kOwnerDrawnEdge;
      if (!text.empty() && need > w) Add(*sb, Px(need, w));
      return true;
    }
    if (auto* bb = dynamic_cast<TBitBtn*>(&c)) {
      int gw = bb->GlyphWidth();
      int need = gw + (text.empty() ? 0 : m.Width(text) + (gw ? kGlyphGap : 0)) + 2 * kOwnerDrawnEdge;
      if (need > w) Add(*bb, Px(need, w));
      return true;
    }
    if (dynamic_cast<TButton*>(&c)) {
      int need = m.Width(text) + 2 * kButtonEdge;
      if (!text.empty() && need > w) Add(c, Px(need, w));
      return true;
    }
    if (dynamic_cast<TGroupBox*>(&c)) {
      if (text.empty()) return false;
      int need = m.Width(text) + kGroupCaptionRoom;
      if (need > w) Add(c, Px(need, w));
      return false;  // a container: its children lie over it
    }
    if (dynamic_cast<TPanel*>(&c)) {
      if (text.empty()) return false;
      int need = m.Width(text) + 2 * kOwnerDrawnEdge;
      if (need > w) Add(c, Px(need, w));
      return false;
    }
    return false;
  }

  void CheckTabs(TPageControl& pc) {
    HWND tabs = pc.TabsHandle();
    if (!tabs) return;
    RECT strip{};
    GetClientRect(tabs, &strip);
    int n = static_cast<int>(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n && i < pc.PageCount(); ++i) {
      RECT r{};
      if (!SendMessageA(tabs, TCM_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r))) continue;
      if (r.right > strip.right || r.top > strip.top + 2)
        out_.push_back({PathOf(*pc.Page(i)), pc.Page(i)->Caption(),
                        "its tab ends at " + std::to_string(r.right) + " px of a strip of " +
                            std::to_string(strip.right)});
    }
  }

  void CheckColumns(TCustomListView& lv) {
    Measure m(lv.Handle(), lv.Font());
    for (int i = 0; i < lv.ColumnCount(); ++i) {
      std::string title = lv.ColumnCaption(i);
      if (title.empty()) continue;
      int need = m.Width(title) + kHeaderMargins, has = lv.ColumnWidth(i);
      if (need > has)
        out_.push_back({PathOf(lv) + "[" + std::to_string(i) + "]", title, "column title " + Px(need, has)});
    }
  }

  // Each status-bar part's text against the part as the control lays it out.
  void CheckPanels(TStatusBar& sb) {
    Measure m(sb.Handle(), sb.Font());
    if (sb.SimplePanel()) {
      const std::string text = sb.SimpleText();
      const int need = m.Width(text, false) + kStatusPartMargins, has = sb.ClientWidth();
      if (!text.empty() && need > has) out_.push_back({PathOf(sb), text, "status text " + Px(need, has)});
      return;
    }
    for (int i = 0; i < sb.PanelCount(); ++i) {
      const std::string text = sb.PanelText(i);
      RECT r{};
      if (text.empty() || !SendMessageA(sb.Handle(), SB_GETRECT, i, reinterpret_cast<LPARAM>(&r))) continue;
      const int need = m.Width(text, false) + kStatusPartMargins, has = std::min<int>(r.right, sb.ClientWidth()) - r.left;
      if (need > has)
        out_.push_back({PathOf(sb) + "[" + std::to_string(i) + "]", text, "status panel " + Px(need, has)});
    }
  }

  void CheckInsideParent(TControl& c, TControl& parent) {
    RECT r = RectInParent(c);
    RECT area{};
    GetClientRect(parent.Handle(), &area);
    if (r.left < area.left || r.top < area.top || r.right > area.right || r.bottom > area.bottom)
      Add(c, "lies at " + std::to_string(r.left) + "," + std::to_string(r.top) + "-" + std::to_string(r.right) + "," +
                 std::to_string(r.bottom) + ", outside its parent's " + std::to_string(area.right) + " x " +
                 std::to_string(area.bottom));
  }

  std::vector<TCaptionMisfit>& out_;
};

}  // namespace

std::vector<TCaptionMisfit> CaptionMisfits(TForm& form) {
  std::vector<TCaptionMisfit> out;
  if (!form.Handle()) return out;
  Checker check(out);
  check.Menu(form);
  check.Walk(form);
  return out;
}

std::string DescribeMisfits(const std::vector<TCaptionMisfit>& misfits) {
  std::string s;
  for (const TCaptionMisfit& m : misfits) s += m.Control + " \"" + m.Caption + "\": " + m.Problem + "\n";
  return s;
}

}  // namespace ytk::forms
